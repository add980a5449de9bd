#include "gateway/registrar.h"

#include "gateway/crypto.h"

#include <fmt/format.h>

namespace test::gateway {

namespace {

constexpr const char* kRealm = "building";
constexpr int kDefaultExpirySeconds = 3600;

} // namespace

Registrar::Registrar(SipEndpoint& sip, const Building& building, const Faults& faults)
    : m_sip(sip), m_building(building), m_faults(faults)
{
}

void Registrar::handleRegister(const SipMessage& request)
{
    if (m_faults.registrationRefusal != 0)
        return m_sip.respond(request, m_faults.registrationRefusal);
    if (!authenticate(request))
        return;

    const int seconds = request.expiresSeconds.value_or(kDefaultExpirySeconds);
    if (seconds != 0 && seconds < m_faults.minimumExpiry) {
        const bool named = !m_faults.minimumExpiryUnnamed;
        return m_sip.respond(request, 423,
                             {.headers = named ? fmt::format("Min-Expires: {}\r\n", m_faults.minimumExpiry) : ""});
    }
    m_expiry = Clock::now() + std::chrono::seconds(seconds);
    if (seconds == 0)
        return m_sip.respond(request, 200);
    ++m_registrationCount;
    m_sip.respond(request, 200, {.headers = fmt::format("Contact: <{}>;expires={}\r\n", request.contactUri, seconds)});
}

bool Registrar::authenticate(const SipMessage& request)
{
    auto given = request.credentials;
    const std::string protection = m_faults.plainDigest ? "" : fmt::format("{}:{}:auth:", given["nc"], given["cnonce"]);
    const std::string expected =
        md5(fmt::format("{}:{}:{}{}", md5(fmt::format("{}:{}:{}", m_building.user, kRealm, m_building.password)),
                        given["nonce"], protection, md5(request.method + ":" + request.uri)));
    const bool knowsPassword = given["username"] == m_building.user && given["response"] == expected;
    if (knowsPassword && given["nonce"] == m_nonce)
        return true;

    m_sip.respond(request, 401,
                  {.headers = fmt::format("WWW-Authenticate: Digest realm=\"{}\", nonce=\"{}\", algorithm=MD5{}{}\r\n",
                                          kRealm, m_nonce, m_faults.plainDigest ? "" : ", qop=\"auth\"",
                                          knowsPassword ? ", stale=true" : "")});
    return false;
}

void Registrar::restart()
{
    m_nonce = uniqueToken();
    m_expiry = {};
}

} // namespace test::gateway
