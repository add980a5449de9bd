#include "wire/protocol.h"

#include "utility.h"

#include <fmt/core.h>

namespace devlink {

std::string serviceUrl()
{
    return fmt::format("ws://{}:{}{}", kHost, kPort, kPath);
}

Json parseLeniently(const std::string& text)
{
    if (Json document = kelo::json::parse(text); !document.is_discarded())
        return document;

    // Writing the whole text as one JSON string replaces the offending bytes.
    return kelo::json::parse(kelo::json::text(kelo::json::parse(kelo::json::write(text))));
}

std::optional<ObjectId> toId(const Json& value)
{
    return kelo::Utility::parseNumber<ObjectId>(value.is_number() ? value.dump() : kelo::json::text(value));
}

} // namespace devlink
