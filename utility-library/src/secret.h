#pragma once

#include <string>
#include <string_view>

/// Keeps the gateway password out of trace lines.
namespace kelo::secret {

inline constexpr std::string_view kKey = "Password";
inline constexpr std::string_view kMask = "***";

/// What to print for a text that belongs to `key`: its value, or the answer to a request about it.
inline std::string mask(std::string_view key, std::string_view text)
{
    return std::string(key == kKey ? kMask : text);
}

/// What to print for a request, answer or configuration that may list the key among others.
inline std::string maskDocument(std::string_view text)
{
    return std::string(text.find(kKey) != std::string_view::npos ? kMask : text);
}

} // namespace kelo::secret
