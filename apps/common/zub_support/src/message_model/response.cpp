#include "message_model/response.h"

#include "logging.h"
#include "message_model/field.h"
#include "parse.h"

#include <algorithm>

namespace oxa {

namespace {

constexpr std::string_view kLogTarget = "oxa_zub_support::message_model::response";

} // namespace

template <>
std::optional<std::string> ObjectResponseNode::get_parameter(const Condition& condition) const
{
    if (!parameters)
        return std::nullopt;
    const auto found = std::ranges::find_if(*parameters, condition);
    if (found == parameters->end())
        return std::nullopt;
    return field::normalize_bool_text(found->value);
}

template <>
std::optional<std::int32_t> ObjectResponseNode::get_parameter(const Condition& condition) const
{
    const auto text = get_parameter<std::string>(condition);
    if (!text)
        return std::nullopt;
    const auto number = parse_number<std::int32_t>(*text);
    if (number)
        return *number;
    LOG(Error, "ObjectResponseNode::get_parameter - {}: {}", number.error(), quote(*text));
    return std::nullopt;
}

} // namespace oxa
