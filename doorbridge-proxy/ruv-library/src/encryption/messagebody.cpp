#include "encryption/messagebody.h"

#include "sip/hexpair.h"

#include <fmt/format.h>

#include <algorithm>

namespace ruv {

namespace {

constexpr std::size_t kEventTextOffsetBytes = 5;
constexpr std::size_t kMaxEventTextBytes = 127;

/// The first `limit` bytes that `text` spells. A last digit without its partner is ignored.
std::string decodeHex(std::string_view text, std::size_t limit)
{
    std::string bytes(std::min(text.size() / 2, limit), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(*pairAt(text, 2 * i));
    return bytes;
}

} // namespace

std::optional<ConfigMessageBody> ConfigMessageBody::parse(std::string_view text)
{
    ConfigMessageBody body;
    const std::string bytes = decodeHex(text, 1 + body.block.size());
    if (bytes.empty())
        return std::nullopt;
    body.state = static_cast<std::uint8_t>(bytes[0]);
    std::copy(bytes.begin() + 1, bytes.end(), body.block.begin());
    return body;
}

std::string ConfigMessageBody::toText() const
{
    return fmt::format("{:02X}{:02X}", state, fmt::join(block, ""));
}

std::optional<GatewayEventBody> GatewayEventBody::parse(std::string_view text)
{
    const std::string bytes = decodeHex(text, kEventTextOffsetBytes + kMaxEventTextBytes);
    if (bytes.size() < 2)
        return std::nullopt;
    return GatewayEventBody{static_cast<std::uint8_t>(bytes[1]),
                            bytes.substr(std::min(bytes.size(), kEventTextOffsetBytes))};
}

} // namespace ruv
