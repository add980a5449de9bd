#pragma once

#include "message_model/common.h"

namespace oxa {

struct TypeReadNode {
    std::string id;
    std::string urn;

    static constexpr auto layout()
    {
        using R = TypeReadNode;
        return RecordLayout("TypeReadNode", member("id", &R::id), member("urn", &R::urn));
    }
};

struct TypeWriteNode {
    std::string id;
    std::string urn;
    std::optional<JsonValue> value;
    std::string trigger_id;
    std::string value_internal;

    static constexpr auto layout()
    {
        using R = TypeWriteNode;
        return RecordLayout("TypeWriteNode", member("id", &R::id), member("urn", &R::urn), member("value", &R::value),
                            member("trigger_id", &R::trigger_id, "triggerId"),
                            member("value_internal", &R::value_internal, "valueInternal"));
    }
};

/// A client of the service reads or writes one of the application's data points.
struct FieldNode {
    std::string action_type;
    std::optional<TypeReadNode> read;
    std::optional<TypeWriteNode> write;

    /// The id in the read node if the type is "read", else in the write node; 0 if it is missing or no number.
    std::uint32_t get_id() const;
    /// A short form for the log.
    std::string to_string() const;

    static constexpr auto layout()
    {
        using R = FieldNode;
        return RecordLayout("FieldNode", member("action_type", &R::action_type, "type"), member("read", &R::read),
                            member("write", &R::write));
    }
};

/// A whole field frame.
struct FieldData {
    FieldNode field;

    static constexpr auto layout() { return RecordLayout("FieldData", member("field", &FieldData::field)); }
};

namespace field {

/// "true" and "false" in any letter case become lower case; other texts stay.
std::string normalize_bool_text(const std::string& text);
/// What follows the last ':'; empty if there is none.
std::string id_from_urn(const std::string& urn);
std::string join_key(const std::string& first, const std::string& second);

} // namespace field

} // namespace oxa
