#include "message_model/inbound_message.h"

#include "message_model/json_document.h"
#include "parse.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <utility>

namespace oxa {

namespace {

using Json = nlohmann::json;

template <class T>
constexpr bool kIsOptional = false;
template <class T>
constexpr bool kIsOptional<std::optional<T>> = true;

void expect(bool holds, const Json& value, std::string_view expectation)
{
    if (!holds)
        throw ReadError(fmt::format("invalid type: {}, expected {}", value.type_name(), expectation));
}

template <std::integral T>
bool is_integer(const Json& value)
{
    if (value.is_number_unsigned())
        return std::in_range<T>(value.get<std::uint64_t>());
    return value.is_number_integer() && std::in_range<T>(value.get<std::int64_t>());
}

template <class Coding>
std::string read_text(const Json& value)
{
    if constexpr (std::same_as<Coding, TypesToString>) {
        if (is_integer<std::uint32_t>(value))
            return std::to_string(value.get<std::uint32_t>());
        if (!value.is_string())
            throw ReadError("data did not match any variant of untagged enum TypesToString");
    }
    expect(value.is_string(), value, "a string");
    return value.get<std::string>();
}

template <class T>
T checked(const Result<T>& parsed)
{
    if (!parsed)
        throw ReadError(parsed.error());
    return *parsed;
}

template <HasLayout Record>
Record read_record(const Json& value);

template <class T, class Coding = void>
T read(const Json& value)
{
    if constexpr (kIsOptional<T>) {
        if (value.is_null() && !std::same_as<Coding, TypesToString>)
            return std::nullopt;
        return read<typename T::value_type, Coding>(value);
    } else if constexpr (std::same_as<T, std::string>) {
        return read_text<Coding>(value);
    } else if constexpr (std::same_as<T, bool>) {
        return checked(parse_bool(read_text<Coding>(value)));
    } else if constexpr (!std::is_void_v<Coding>) {
        return checked(parse_number<T>(read_text<Coding>(value)));
    } else if constexpr (std::integral<T>) {
        expect(is_integer<T>(value), value, "a 32-bit integer");
        return value.get<T>();
    } else if constexpr (std::same_as<T, JsonValue>) {
        return JsonValue(value);
    } else if constexpr (HasLayout<T>) {
        return read_record<T>(value);
    } else {
        expect(value.is_array(), value, "a sequence");
        T list;
        for (const Json& item : value)
            list.push_back(read<typename T::value_type>(item));
        return list;
    }
}

/// A record is an object, or an array of all its fields in order.
void check_shape(const Json& value, std::string_view name, std::size_t size)
{
    expect(value.is_structured(), value, fmt::format("struct {}", name));
    if (value.is_array() && value.size() != size)
        throw ReadError(fmt::format("invalid length {}, expected struct {} with {} element{}", value.size(), name, size,
                                    size == 1 ? "" : "s"));
}

const Json* find_member(const Json& object, std::string_view key, bool optional)
{
    const auto found = object.find(key);
    if (found == object.end()) {
        if (!optional)
            throw ReadError(fmt::format("missing field `{}`", key));
        return nullptr;
    }
    if (found->is_discarded())
        throw ReadError(fmt::format("duplicate field `{}`", key));
    return &*found;
}

template <HasLayout Record>
Record read_record(const Json& value)
{
    constexpr auto layout = Record::layout();
    check_shape(value, layout.name, layout.kSize);

    Record record;
    std::size_t index = 0;
    layout.for_each([&]<class T, class Coding>(const Member<Record, T, Coding>& each) {
        if (const Json* found = value.is_array() ? &value[index++] : find_member(value, each.key, kIsOptional<T>))
            record.*each.field = read<T, Coding>(*found);
    });
    return record;
}

InboundMessage read_frame(const std::string& text)
{
    const Json frame = parse_document(text, Duplicates::TakeLast);
    const auto has = [&frame](const char* key) { return frame.contains(key) && !frame[key].is_null(); };

    if (has("event"))
        return read<EventData>(parse_document(text, Duplicates::Mark)).event;
    if (has("field"))
        return read<FieldData>(frame).field;
    if (has("response"))
        return read<ResponseData>(frame).response;
    throw ReadError("ZubMessages::from_str - Invalid message string");
}

} // namespace

Result<InboundMessage, ZubMessageError> ZubMessages::from_str(const std::string& text)
{
    try {
        return read_frame(text);
    } catch (const ReadError& error) {
        return failure(ZubMessageError{error.what()});
    }
}

} // namespace oxa
