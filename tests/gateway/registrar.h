#pragma once

#include "gateway/building.h"
#include "gateway/sip_endpoint.h"

namespace test::gateway {

/// Knows the building's one user and checks its digest credentials.
class Registrar {
public:
    Registrar(SipEndpoint& sip, const Building& building, const Faults& faults);

    void handleRegister(const SipMessage& request);
    /// Whether the request proves the password; if not, it has been answered with a challenge.
    bool authenticate(const SipMessage& request);

    bool isRegistered() const { return Clock::now() < m_expiry; }
    /// Refreshes included.
    int registrationCount() const { return m_registrationCount; }

    /// Forgets the registration and the nonce.
    void restart();

private:
    SipEndpoint& m_sip;
    const Building& m_building;
    const Faults& m_faults;
    std::string m_nonce = uniqueToken();
    Clock::time_point m_expiry;
    int m_registrationCount = 0;
};

} // namespace test::gateway
