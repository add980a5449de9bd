#include "service/request.h"

#include <fmt/core.h>

namespace devlink {

namespace {

void expect(bool holds, const char* key, const char* kind)
{
    if (!holds)
        throw Refusal(Code::BadRequest, fmt::format("\"{}\" must be {}", key, kind));
}

} // namespace

Fields::Fields(const Json& object, const char* name) : m_object(object)
{
    expect(object.is_object(), name, "an object");
}

std::string Fields::text(const char* key) const
{
    expect(at(m_object, key).is_string(), key, "a string");
    return textAt(m_object, key);
}

bool Fields::flag(const char* key) const
{
    const Json& value = at(m_object, key);
    const auto word = value.is_boolean() ? value.dump() : kelo::json::text(value);
    expect(value.is_null() || word == "true" || word == "false", key, "true or false");
    return word == "true";
}

ObjectId Fields::id() const
{
    const ObjectId id = toId(at(m_object, "id")).value_or(0);
    expect(id != 0, "id", "a number from 1 to 4294967295");
    return id;
}

std::vector<Fields> Fields::list(const char* key) const
{
    const Json& array = at(m_object, key);
    expect(array.is_null() || array.is_array(), key, "an array");
    std::vector<Fields> elements;
    for (const Json& element : array) {
        expect(element.is_object(), key, "an array of objects");
        elements.emplace_back(element, key);
    }
    return elements;
}

} // namespace devlink
