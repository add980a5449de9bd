#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

/// JSON access that never throws.
namespace kelo::json {

using Value = nlohmann::json;

/// The member `key`, made null if missing. A null `value` becomes an object; any other non-object is returned itself.
Value& member(Value& value, const std::string& key);

/// The element `index`, padded with nulls. A null `value` becomes an array; any other non-array is returned itself.
Value& element(Value& value, std::size_t index);

/// The document in `text`; a value for which `is_discarded()` holds if it is not JSON or is nested absurdly deep.
Value parse(std::string_view text);

/// Compact text with sorted members. Bytes that are not UTF-8 become U+FFFD.
std::string write(const Value& value);

/// The text of a string value; empty for any other kind.
std::string text(const Value& value);

} // namespace kelo::json
