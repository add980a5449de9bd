#include "sip/sipbaseeventhandler.h"

#include "sip/siphandler.h"
#include "tracing.h"

#include <typeinfo>

namespace ruv {

SipBaseEventHandler::SipBaseEventHandler()
{
    SipHandler::instance();
}

SipBaseEventHandler::~SipBaseEventHandler()
{
    SipHandler::instance().unregisterForObject(this);
    SipHandler::instance().awaitCallbackOf(this);
}

void SipBaseEventHandler::registerForEvent(const SipEventRule& rule, SipCallback callback)
{
    TRACE(Debug) << "registerForEvent:" << typeid(this).name();
    SipHandler::instance().registerForEvent(rule, std::move(callback), this);
}

void SipBaseEventHandler::unregisterForEvent(const SipEventRule& rule)
{
    TRACE(Debug) << "unregisterForEvent:" << typeid(this).name();
    SipHandler::instance().unregisterForEvent(rule, this);
}

void SipBaseEventHandler::unregisterAll()
{
    TRACE(Debug) << "unregisterAll:" << typeid(this).name();
    SipHandler::instance().unregisterForObject(this);
}

void SipBaseEventHandler::unregisterAllAndWait()
{
    unregisterAll();
    SipHandler::instance().awaitCallbackOf(this);
}

int SipBaseEventHandler::registerUser(const std::string& user, const std::string& password, const std::string& gateway)
{
    return SipHandler::instance().registerUser(user, password, gateway);
}

int SipBaseEventHandler::startRegistration(int rid)
{
    return SipHandler::instance().startRegistration(rid);
}

bool SipBaseEventHandler::refreshRegistration(int rid)
{
    return SipHandler::instance().refreshRegistration(rid);
}

bool SipBaseEventHandler::unregisterUser(int rid)
{
    return SipHandler::instance().unregisterUser(rid);
}

void SipBaseEventHandler::releaseRegistration(int rid)
{
    SipHandler::instance().releaseRegistration(rid);
}

void SipBaseEventHandler::removeAuthenticationInfo(const std::string& user)
{
    SipHandler::instance().removeAuthenticationInfo(user);
}

int SipBaseEventHandler::sendMessage(const std::string& user, const std::string& gateway, const std::string& body)
{
    return SipHandler::instance().sendMessage(user, gateway, body);
}

int SipBaseEventHandler::answerMessage(int tid, int status)
{
    return SipHandler::instance().answerMessage(tid, status);
}

int SipBaseEventHandler::createCall(const std::string& user, const std::string& from, const std::string& to,
                                    const std::string& localIp, sip::Sdp& localSdp,
                                    const std::function<void(int)>& onCallId)
{
    return SipHandler::instance().createCall(user, from, to, localIp, localSdp, onCallId);
}

sip::Message SipBaseEventHandler::buildCallAnswer(int tid, int status)
{
    return SipHandler::instance().buildCallAnswer(tid, status);
}

int SipBaseEventHandler::sendCallAnswer(int tid, int status, sip::Message answer)
{
    return SipHandler::instance().sendCallAnswer(tid, status, std::move(answer));
}

int SipBaseEventHandler::refuseOffer(int tid, const OfferRefusal& refusal)
{
    return SipHandler::instance().refuseOffer(tid, refusal);
}

int SipBaseEventHandler::sendAck(int did)
{
    return SipHandler::instance().sendAck(did);
}

int SipBaseEventHandler::terminateCall(int cid, int did)
{
    return SipHandler::instance().terminateCall(cid, did);
}

int SipBaseEventHandler::answerSubscription(int tid, int status)
{
    return SipHandler::instance().answerSubscription(tid, status);
}

int SipBaseEventHandler::refreshSubscription(int did, const std::string& event, const std::string& accept,
                                             std::chrono::seconds expires)
{
    return SipHandler::instance().refreshSubscription(did, event, accept, expires);
}

void SipBaseEventHandler::takeCallsOnlyFrom(const std::optional<std::vector<std::string>>& hosts)
{
    SipHandler::instance().takeCallsOnlyFrom(hosts);
}

std::string SipBaseEventHandler::getLocalIp()
{
    return SipHandler::instance().getLocalIp();
}

void SipBaseEventHandler::setLocalIp(const std::string& address)
{
    SipHandler::instance().setLocalIp(address);
}

} // namespace ruv
