#include "message_model/json_document.h"

#include "message_model/common.h"

#include <nlohmann/json.hpp>

#include <deque>

namespace oxa {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kMaxDepth = 127;

/// Builds the document as the library would, except for the depth and the duplicates.
class Builder final : public Json::json_sax_t {
public:
    Builder(Json& document, Duplicates duplicates) : m_duplicates(duplicates), m_next(&document) {}

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t&) override { return add(nullptr); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override
    {
        Json& object = *m_open.back();
        const bool repeated = object.contains(name);
        m_next = &object[name];
        if (repeated && m_duplicates == Duplicates::Mark) {
            *m_next = Json(Json::value_t::discarded);
            m_next = &m_set_aside.emplace_back();
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const Json::exception& error) override
    {
        throw ReadError(error.what());
    }

private:
    bool add(Json value)
    {
        if (!m_open.empty() && m_open.back()->is_array())
            m_next = &m_open.back()->emplace_back();
        *m_next = std::move(value);
        return true;
    }

    bool open(Json container)
    {
        if (m_open.size() == kMaxDepth)
            throw ReadError("recursion limit exceeded");
        add(std::move(container));
        m_open.push_back(m_next);
        return true;
    }

    bool close()
    {
        m_open.pop_back();
        return true;
    }

    Duplicates m_duplicates;
    Json* m_next; ///< where the next value goes, unless an array is open
    std::vector<Json*> m_open;
    std::deque<Json> m_set_aside;
};

} // namespace

Json parse_document(const std::string& text, Duplicates duplicates)
{
    // The library would take it for the end of the text, and ignore the rest.
    if (text.find('\0') != std::string::npos)
        throw ReadError("unexpected NUL character");

    Json document;
    Builder builder(document, duplicates);
    Json::sax_parse(text, &builder);
    return document;
}

std::string compact_text(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

JsonValue::JsonValue(const Json& value) : m_value(std::make_shared<Json>(value)) {}

std::string JsonValue::debug_form() const
{
    return compact_text(get());
}

} // namespace oxa
