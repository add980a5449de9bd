#include "client/tls_config.h"

#include "logging.h"

#include <openssl/ssl.h>

#include <stdexcept>

namespace oxa {

namespace {

constexpr std::string_view kLogTarget = "oxa_ws_connection::client::ws_connection";

std::shared_ptr<SSL_CTX> make_context()
{
    std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!context || !SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION))
        throw std::runtime_error("cannot create the TLS client configuration");
    return context;
}

} // namespace

TlsConfig::TlsConfig() : m_context(make_context())
{
    SSL_CTX_set_verify(context(), SSL_VERIFY_PEER, nullptr);
    if (!SSL_CTX_set_default_verify_paths(context()) ||
        !X509_VERIFY_PARAM_set1_host(SSL_CTX_get0_param(context()), kTlsServerName, 0))
        throw std::runtime_error("cannot set up the verification of TLS certificates");
}

TlsConfig::TlsConfig(NoCertificateVerification) : m_context(make_context())
{
    SSL_CTX_set_verify(context(), SSL_VERIFY_NONE, nullptr);
    LOG(Warn, "NoCertificateVerification - Every server certificate is accepted");
}

} // namespace oxa
