#include "gateway/crypto.h"

#include "chandle.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <span>

namespace test::gateway {

namespace {

const unsigned char* in(std::string_view bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

unsigned char* out(std::string& bytes)
{
    return reinterpret_cast<unsigned char*>(bytes.data());
}

std::string aes(std::string key, std::string_view bytes, bool enciphering)
{
    key.resize(16);
    const kelo::CHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free> context(EVP_CIPHER_CTX_new());
    EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, in(key), nullptr, enciphering);
    EVP_CIPHER_CTX_set_padding(context.get(), 0);

    std::string result(bytes.size(), '\0');
    int size = 0;
    EVP_CipherUpdate(context.get(), out(result), &size, in(bytes), static_cast<int>(bytes.size()));
    return result;
}

} // namespace

std::string toHex(std::string_view bytes)
{
    return fmt::format("{:02X}", fmt::join(std::span(in(bytes), bytes.size()), ""));
}

std::string fromHex(std::string_view digits)
{
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    if (digits.size() % 2 != 0 || digits.find_first_not_of(kDigits) != std::string_view::npos)
        return {};
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes += static_cast<char>(kDigits.find(digits[i]) * 16 + kDigits.find(digits[i + 1]));
    return bytes;
}

std::string md5(std::string_view bytes)
{
    unsigned char digest[16];
    EVP_Digest(bytes.data(), bytes.size(), digest, nullptr, EVP_md5(), nullptr);
    return fmt::format("{:02x}", fmt::join(digest, ""));
}

std::string randomBytes(std::size_t count)
{
    std::string bytes(count, '\0');
    RAND_bytes(out(bytes), static_cast<int>(count));
    return bytes;
}

std::string encipher(std::string key, std::string_view bytes)
{
    return aes(std::move(key), bytes, true);
}

std::string decipher(std::string key, std::string_view bytes)
{
    return aes(std::move(key), bytes, false);
}

} // namespace test::gateway
