#include "jsonutility.h"

namespace kelo::json {

namespace {

// Copying and writing a value recurse, so unbounded nesting would overflow the stack.
constexpr int kMaxDepth = 128;

} // namespace

Value& member(Value& value, const std::string& key)
{
    return value.is_null() || value.is_object() ? value[key] : value;
}

Value& element(Value& value, std::size_t index)
{
    return value.is_null() || value.is_array() ? value[index] : value;
}

Value parse(std::string_view text)
{
    bool tooDeep = false;
    const auto limitDepth = [&tooDeep](int depth, Value::parse_event_t, Value&) {
        tooDeep = tooDeep || depth > kMaxDepth;
        return !tooDeep;
    };
    Value document = Value::parse(text, limitDepth, false);
    return tooDeep ? Value(Value::value_t::discarded) : document;
}

std::string write(const Value& value)
{
    return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

std::string text(const Value& value)
{
    return value.is_string() ? value.get<std::string>() : std::string();
}

} // namespace kelo::json
