#pragma once

#include <optional>
#include <string>

namespace ruv {

/// The text of a home-station answer: "name", "prefix|name" or "prefix|name|address".
struct StationText {
    std::optional<std::string> prefix;
    std::string name;
    std::string address;
    bool flag = true; ///< false for "prefix|name"

    /// Nothing for an empty text. Of more than three pieces, the first is the name.
    static std::optional<StationText> parse(const std::string& text);
};

} // namespace ruv
