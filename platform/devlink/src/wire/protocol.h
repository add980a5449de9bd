#pragma once

#include "jsonutility.h"

#include <cstdint>
#include <optional>

/// What the service and its clients agree on.
namespace devlink {

using Json = kelo::json::Value;

/// Names a channel or a data point.
using ObjectId = std::uint32_t;

inline constexpr const char* kHost = "127.0.0.1";
inline constexpr std::uint16_t kPort = 8182;
inline constexpr const char* kPath = "/zub/api";
inline constexpr const char* kQueryId = "_app_query_id";

/// The outcome of a request. Clients retry a write on the codes 1 to 3.
enum class Code { Ok = 0, NotReady = 3, BadRequest = 400, NotFound = 404, StorageFailed = 500 };

std::string serviceUrl();

/// As `kelo::json::parse`, except that bytes that are not UTF-8 become U+FFFD instead of spoiling the document.
Json parseLeniently(const std::string& text);

/// The value that the keys lead to; null if there is none.
template <class... Keys>
const Json& at(const Json& value, const char* key, Keys... deeper)
{
    static const Json kNull;
    const Json& member = value.contains(key) ? value[key] : kNull;
    if constexpr (sizeof...(Keys) == 0)
        return member;
    else
        return at(member, deeper...);
}

/// The string that the keys lead to; empty if there is none.
template <class... Keys>
std::string textAt(const Json& value, Keys... keys)
{
    return kelo::json::text(at(value, keys...));
}

/// An id, given as a string of digits or as a number.
std::optional<ObjectId> toId(const Json& value);

} // namespace devlink
