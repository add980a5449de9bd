#include "message_model/field.h"

#include "parse.h"

#include <fmt/core.h>
#include <strings.h>

namespace oxa {

std::uint32_t FieldNode::get_id() const
{
    const auto id_of = [](const auto& node) { return node ? parse_number<std::uint32_t>(node->id).value_or(0) : 0; };
    return action_type == "read" ? id_of(read) : id_of(write);
}

std::string FieldNode::to_string() const
{
    const auto with = [this](const auto& node) {
        return fmt::format("type: {} - {}, {}", action_type, node.id, node.urn);
    };
    if (write)
        return with(*write);
    return read ? with(*read) : action_type;
}

std::string field::normalize_bool_text(const std::string& text)
{
    for (const std::string word : {"true", "false"}) {
        if (text.size() == word.size() && strcasecmp(text.c_str(), word.c_str()) == 0)
            return word;
    }
    return text;
}

std::string field::id_from_urn(const std::string& urn)
{
    const auto colon = urn.rfind(':');
    return colon == std::string::npos ? "" : urn.substr(colon + 1);
}

std::string field::join_key(const std::string& first, const std::string& second)
{
    return first + ":" + second;
}

} // namespace oxa
