#pragma once

#include <memory>

struct ssl_ctx_st;

namespace oxa {

/// The name under which the service is addressed and verified, whatever its address.
inline constexpr const char* kTlsServerName = "localhost";

/// Accepts every server certificate, for a service whose certificate cannot be verified. The handshake's signature is
/// still checked against it.
struct NoCertificateVerification {};

/// TLS 1.2 and 1.3 without a client certificate. Copies share one OpenSSL context. The constructors throw if OpenSSL
/// cannot make it.
class TlsConfig {
public:
    /// Verifies chain, validity and name against OpenSSL's trust store, which `SSL_CERT_FILE` can replace.
    TlsConfig();
    /// Logs a warning.
    explicit TlsConfig(NoCertificateVerification);

    ssl_ctx_st* context() const { return m_context.get(); }

private:
    std::shared_ptr<ssl_ctx_st> m_context;
};

} // namespace oxa
