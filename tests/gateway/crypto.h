#pragma once

#include <string>
#include <string_view>

/// Bytes travel in strings.
namespace test::gateway {

/// Upper-case digits.
std::string toHex(std::string_view bytes);
/// Empty unless all of it is pairs of upper-case digits.
std::string fromHex(std::string_view digits);

/// Lower-case digits.
std::string md5(std::string_view bytes);
std::string randomBytes(std::size_t count);

/// AES-128 in ECB mode over whole blocks. The key is cut, or filled with zeros, to 16 bytes.
std::string encipher(std::string key, std::string_view bytes);
std::string decipher(std::string key, std::string_view bytes);

} // namespace test::gateway
