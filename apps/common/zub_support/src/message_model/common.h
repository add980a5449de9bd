#pragma once

#include "debug_form.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// What the records of inbound frames share.
namespace oxa {

/// Coding: a JSON string, or a JSON integer from 0 to 4294967295, taken in its text form. Null is an error even where
/// the member is optional.
struct TypesToString;

/// Coding: a boolean or a number, written as a JSON string.
struct TextCoded;

/// Any JSON value. Copies share it.
class JsonValue {
public:
    explicit JsonValue(const nlohmann::json& value);

    const nlohmann::json& get() const { return *m_value; }
    std::string debug_form() const;

private:
    std::shared_ptr<const nlohmann::json> m_value;
};

/// Why an inbound frame could not be read.
struct ZubMessageError {
    std::string text;

    std::string debug_form() const { return "Deserialize(" + quote(text) + ")"; }
};

struct ErrorNode {
    std::string code;
    std::string hint;
    std::string text;

    static constexpr auto layout()
    {
        using R = ErrorNode;
        return RecordLayout("ErrorNode", member<TypesToString>("code", &R::code), member("hint", &R::hint),
                            member("text", &R::text));
    }
};

struct VersionNode {
    std::string major;
    std::string minor;
    std::string text;

    static constexpr auto layout()
    {
        using R = VersionNode;
        return RecordLayout("VersionNode", member<TypesToString>("major", &R::major),
                            member<TypesToString>("minor", &R::minor), member("text", &R::text));
    }
};

} // namespace oxa
