#pragma once

#include <nlohmann/json_fwd.hpp>

#include <stdexcept>
#include <string>

namespace oxa {

struct ReadError : std::runtime_error {
    using runtime_error::runtime_error;
};

/// What becomes of a member that an object holds more than once.
enum class Duplicates {
    TakeLast,
    Mark, ///< its value `is_discarded()`, so that only a reader that wants the member need refuse it
};

/// Throws `ReadError` unless `text` is one JSON value, nested at most 127 levels deep.
nlohmann::json parse_document(const std::string& text, Duplicates duplicates);

/// Without white space, and with the members in byte order. Bytes that are not UTF-8 become U+FFFD.
std::string compact_text(const nlohmann::json& value);

} // namespace oxa
