#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelo {

/// Text helpers.
class Utility {
public:
    Utility() = delete;

    /// The pieces between the delimiters. Empty pieces are kept, except one at the very end.
    static std::vector<std::string> split(const std::string& text, char delimiter);
    /// As above; an empty delimiter leaves the text in one piece.
    static std::vector<std::string> split(const std::string& text, const std::string& delimiter);

    static std::string lowerCase(std::string text);

    /// The number that makes up the whole of `text`, if it is one and fits.
    template <std::integral T>
    static std::optional<T> parseNumber(std::string_view text, int base = 10)
    {
        T number{};
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
        return error == std::errc{} && end == text.data() + text.size() ? std::optional(number) : std::nullopt;
    }

    /// The decimal number with which `text` begins, if it fits. White space and "+" may lead; the rest is ignored.
    template <std::integral T>
    static std::optional<T> scanNumber(std::string_view text)
    {
        text = skipToNumber(text);
        T number{};
        const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
        return result.ec == std::errc{} ? std::optional(number) : std::nullopt;
    }

private:
    static std::string_view skipToNumber(std::string_view text);
};

} // namespace kelo
