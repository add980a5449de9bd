#pragma once

#include "wire/protocol.h"

#include <stdexcept>
#include <vector>

namespace devlink {

/// Ends a request with an error; `what` is the hint for the client.
struct Refusal : std::runtime_error {
    Refusal(Code code, const std::string& hint) : std::runtime_error(hint), code(code) {}

    Code code;
};

/// A view of one object of a request. Whatever is missing or of the wrong kind throws a `Refusal` that names it.
class Fields {
public:
    Fields(const Json& object, const char* name);

    bool has(const char* key) const { return !at(m_object, key).is_null(); }

    std::string text(const char* key) const;
    std::string text(const char* key, const std::string& ifMissing) const { return has(key) ? text(key) : ifMissing; }
    /// A boolean, bare or in quotes; false if missing.
    bool flag(const char* key) const;
    /// Not 0.
    ObjectId id() const;
    Fields object(const char* key) const { return {at(m_object, key), key}; }
    /// An array of objects; empty if missing.
    std::vector<Fields> list(const char* key) const;

private:
    const Json& m_object;
};

} // namespace devlink
