#include "sip/sdp_versions.h"

#include <charconv>
#include <optional>

namespace ruv {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

/// A description split at its origin line, "o=<user> <session id> <version> <network> <address type> <address>".
struct Origin {
    std::size_t begin = 0; ///< of the line
    std::size_t end = 0;   ///< of the line, before its line end
    std::string head;      ///< up to the version
    std::uint64_t version = 0;
    std::string tail; ///< after the version
};

std::optional<Origin> originOf(const std::string& text)
{
    Origin origin;
    if (!text.starts_with("o=")) {
        const std::size_t found = text.find("\r\no=");
        if (found == std::string::npos)
            return std::nullopt;
        origin.begin = found + kLineEnd.size();
    }
    origin.end = std::min(text.find(kLineEnd, origin.begin), text.size());
    const std::string_view line = std::string_view(text).substr(origin.begin, origin.end - origin.begin);

    const std::size_t user = line.find(' ');
    const std::size_t session = user == line.npos ? line.npos : line.find(' ', user + 1);
    if (session == line.npos)
        return std::nullopt;
    const char* version = line.data() + session + 1;
    const auto [rest, fault] = std::from_chars(version, line.data() + line.size(), origin.version);
    if (fault != std::errc() || rest == line.data() + line.size() || *rest != ' ')
        return std::nullopt;
    origin.head = line.substr(0, session + 1);
    origin.tail = line.substr(static_cast<std::size_t>(rest - line.data()));
    return origin;
}

} // namespace

std::string SdpVersions::stamp(const std::string& description)
{
    const auto origin = originOf(description);
    if (!origin)
        return description;
    std::string content = description;
    content.erase(origin->begin, origin->end - origin->begin);

    if (!m_started) {
        m_started = true;
        m_origin = origin->head;
        m_address = origin->tail;
        m_version = origin->version;
        m_content = std::move(content);
        return description;
    }
    if (content != m_content) {
        ++m_version;
        m_content = std::move(content);
    }
    std::string stamped = description;
    stamped.replace(origin->begin, origin->end - origin->begin, m_origin + std::to_string(m_version) + m_address);
    return stamped;
}

} // namespace ruv
