#pragma once

#include "result.h"

#include <charconv>
#include <concepts>
#include <string_view>

namespace oxa {

/// A whole text as a decimal number: an optional "+" (or "-" for a signed type), digits, and nothing else.
template <std::integral T>
Result<T> parse_number(std::string_view text)
{
    if (text.empty())
        return failure("empty text");
    if (text.starts_with('+') && !text.starts_with("+-"))
        text.remove_prefix(1);

    T number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc::invalid_argument || end != text.data() + text.size())
        return failure("invalid digit");
    if (error == std::errc::result_out_of_range)
        return failure(text.starts_with('-') ? "value too small" : "value too large");
    return number;
}

/// Exactly "true" or "false".
inline Result<bool> parse_bool(std::string_view text)
{
    if (text != "true" && text != "false")
        return failure("neither true nor false");
    return text == "true";
}

} // namespace oxa
