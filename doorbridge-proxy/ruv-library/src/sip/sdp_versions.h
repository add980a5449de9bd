#pragma once

#include <cstdint>
#include <string>

namespace ruv {

/// The descriptions that we send within one dialog, as RFC 3264 has them: each keeps the origin of the first, its user,
/// session id and address, and the version rises by one whenever anything else changes. Not thread-safe.
class SdpVersions {
public:
    /// The description as it is to go out: the first one as it is.
    std::string stamp(const std::string& description);

private:
    bool m_started = false;
    std::string m_origin;  ///< "o=" with the user and the session id, and a space
    std::string m_address; ///< what follows the version: a space, the network and address types, the address
    std::uint64_t m_version = 0;
    std::string m_content; ///< the latest description without its origin line
};

} // namespace ruv
