#pragma once

#include <optional>
#include <string_view>

namespace ruv {

/// The two hexadecimal digits at `position` of a MESSAGE body, if it is that long. The digits are not checked, and
/// only capitals give 10 to 15.
inline std::optional<int> pairAt(std::string_view text, std::size_t position)
{
    if (text.size() < position + 2)
        return std::nullopt;
    const auto value = [](unsigned char digit) { return digit <= '9' ? digit - '0' : digit - 'A' + 10; };
    return value(text[position]) << 4 | value(text[position + 1]);
}

} // namespace ruv
