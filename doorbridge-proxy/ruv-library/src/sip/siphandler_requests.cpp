#include "sip/siphandler.h"

#include "sip/sdp.h"
#include "sipagent/agent.h"
#include "sipagent/osip.h"
#include "tracing.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace ruv {

using namespace std::chrono_literals;

namespace {

constexpr auto kMessageExpiry = 120s;

/// With the escapes that the user part needs.
std::string sipUri(const std::string& user, const std::string& host, int port)
{
    osip_uri_t* created = nullptr;
    if (osip_uri_init(&created) != OSIP_SUCCESS)
        return {};
    const kelo::CHandle<osip_uri_t, osip_uri_free> uri(created);
    osip_uri_set_username(created, sip::duplicate(user));
    osip_uri_set_host(created, sip::duplicate(host));
    osip_uri_set_port(created, sip::duplicate(std::to_string(port)));
    return sip::written(osip_uri_to_str, created);
}

} // namespace

int SipHandler::registerUser(const std::string& user, const std::string& password, const std::string& gateway)
{
    const sip::OsipText displayName(osip_enquote(user.c_str()));
    const std::string from = std::string(sip::view(displayName.get())) + " <" + sipUri(user, gateway, m_port) + ">";
    const std::string registrar = "sip:" + gateway;
    TRACE(Verbose) << Trace::Value("register", from) << Trace::Value("to", registrar);

    m_context->setCredentials(user, password);
    return m_context->addRegistration(from, registrar, {{"Supported", "100rel"}, {"Supported", "path"}});
}

int SipHandler::startRegistration(int rid)
{
    TRACE(Debug) << "start registration";
    if (rid < 0)
        return rid;
    const int result = m_context->sendRegister(rid, REGISTRATION_EXPIRES);
    if (result < 0)
        m_context->releaseRegistration(rid);
    return result;
}

bool SipHandler::refreshRegistration(int rid)
{
    return m_context->sendRegister(rid, REGISTRATION_EXPIRES) == OSIP_SUCCESS;
}

bool SipHandler::unregisterUser(int rid)
{
    return m_context->sendRegister(rid, 0s) == OSIP_SUCCESS;
}

void SipHandler::releaseRegistration(int rid)
{
    m_context->releaseRegistration(rid);
}

void SipHandler::removeAuthenticationInfo(const std::string& user)
{
    m_context->removeCredentials(user);
}

int SipHandler::sendMessage(const std::string& user, const std::string& gateway, const std::string& body)
{
    constexpr const char* kType = "MESSAGE";
    const std::string from = sipUri(user, sip::guessLocalIp(), m_port);
    const std::string to = sipUri(user, gateway, m_port);
    sip::Message request = m_context->buildRequest(kType, from, to);
    if (!request) {
        TRACE(Error) << "failed to build request" << osip_strerror(OSIP_SYNTAXERROR);
        return 0;
    }
    sip::addHeader(*request, "Expires", std::to_string(kMessageExpiry.count()));
    sip::setBody(*request, "text/plain", body);

    const int tid = m_context->sendMessage(std::move(request));
    TRACE(Debug) << "Message send" << Trace::Value("from", from) << Trace::Value("to", to)
                 << Trace::Value("type", kType) << Trace::Value("tid", tid);
    return tid;
}

int SipHandler::answerMessage(int tid, int status)
{
    return m_context->answerRequest(tid, status);
}

int SipHandler::createCall(const std::string& user, const std::string& from, const std::string& to,
                           const std::string& localIp, sip::Sdp& localSdp, const std::function<void(int)>& onCallId)
{
    sip::Message invite = m_context->buildRequest("INVITE", from, to);
    if (!invite) {
        TRACE(Warn) << "could not build call invite" << Trace::Value("to", to) << Trace::Value("from", from);
        return -1;
    }
    const std::string offer = sdpOffer(user, localIp);
    TRACE(Debug) << "create call" << Trace::Value("invite->from", sip::written(osip_from_to_str, invite->from))
                 << Trace::Value("to", to) << Trace::Value("user", user) << Trace::Value("buf", offer);
    sip::addHeader(*invite, "Subject", "talk");
    sip::setBody(*invite, kSdpType, offer);
    localSdp = sip::parseSdp(offer);

    const int cid = m_context->sendInvite(std::move(invite), onCallId);
    if (cid < 1)
        TRACE(Warn) << "call invite failed";
    else
        TRACE(Debug) << "send invite success";
    return cid;
}

sip::Message SipHandler::buildCallAnswer(int tid, int status)
{
    return m_context->buildCallAnswer(tid, status);
}

int SipHandler::sendCallAnswer(int tid, int status, sip::Message answer)
{
    return m_context->sendCallAnswer(tid, answer ? std::move(answer) : buildCallAnswer(tid, status));
}

int SipHandler::refuseOffer(int tid, const OfferRefusal& refusal)
{
    const int status = refusal.status;
    TRACE(Info) << "offer refused" << Trace::Value("status", status) << Trace::Value("reason", refusal.reason);
    sip::Message response = buildCallAnswer(tid, status);
    if (response && status == sip::kUnsupportedMediaType)
        sip::addHeader(*response, "Accept", kSdpType);
    if (response && status == sip::kNotAcceptableHere)
        sip::addHeader(*response, "Warning",
                       fmt::format("{} {} \"{}\"", refusal.warning, getLocalIp(),
                                   refusal.warning == kIncompatibleNetworkAddressFormats
                                       ? "Incompatible network address formats"
                                       : "Incompatible media format"));
    return sendCallAnswer(tid, status, std::move(response));
}

int SipHandler::sendAck(int did)
{
    return m_context->sendAck(did);
}

int SipHandler::terminateCall(int cid, int did)
{
    const int result = m_context->terminateCall(cid);
    if (result < 0) {
        TRACE(Error) << "Failed to terminate the call" << Trace::Value("cid", cid) << Trace::Value("did", did)
                     << Trace::Value("i", result);
    }
    return result;
}

int SipHandler::answerSubscription(int tid, int status)
{
    return m_context->answerRequest(tid, status);
}

int SipHandler::refreshSubscription(int did, const std::string& event, const std::string& accept,
                                    std::chrono::seconds expires)
{
    const sip::Headers headers{{"Accept", accept}, {"Event", event}, {"Expires", std::to_string(expires.count())}};
    return std::min(m_context->sendInDialog(did, "SUBSCRIBE", headers), 0);
}

void SipHandler::takeCallsOnlyFrom(const std::optional<std::vector<std::string>>& hosts)
{
    TRACE(Info) << "calls are taken from"
                << Trace::Value("hosts", hosts ? fmt::format("{}", fmt::join(*hosts, " ")) : "any host");
    m_context->takeNewRequestsOnlyFrom(hosts);
}

std::string SipHandler::getLocalIp()
{
    const std::lock_guard lock(m_localIPMutex);
    return m_localIP;
}

void SipHandler::setLocalIp(const std::string& address)
{
    if (!sip::isIpv4Address(address))
        return;
    const std::lock_guard lock(m_localIPMutex);
    m_localIP = address;
}

} // namespace ruv
