#include "utility.h"

#include <algorithm>
#include <cctype>

namespace kelo {

std::vector<std::string> Utility::split(const std::string& text, char delimiter)
{
    return split(text, std::string(1, delimiter));
}

std::vector<std::string> Utility::split(const std::string& text, const std::string& delimiter)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    if (!delimiter.empty()) {
        for (std::size_t end; (end = text.find(delimiter, start)) != std::string::npos; start = end + delimiter.size())
            pieces.push_back(text.substr(start, end - start));
    }
    if (start != text.size())
        pieces.push_back(text.substr(start));
    return pieces;
}

std::string Utility::lowerCase(std::string text)
{
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string_view Utility::skipToNumber(std::string_view text)
{
    text.remove_prefix(std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size()));
    if (text.starts_with('+') && !text.starts_with("+-"))
        text.remove_prefix(1);
    return text;
}

} // namespace kelo
