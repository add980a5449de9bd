#include "session.h"

#include "encryption/gatewayevents.h"
#include "encryption/homestation.h"
#include "encryption/ruvencryptionhandler.h"
#include "isessioneventfactory.h"
#include "sipagent/headers.h"
#include "tracing.h"

namespace ruv {

namespace {

/// A failed or dismissed session may live on for a while beside its successor, and must keep out of its way.
std::atomic<const Session*> latestSession = nullptr;

/// Held while a session tells the agent whom it admits, so that a session that has just been replaced cannot undo what
/// its successor said.
std::mutex admissionMutex;

} // namespace

Session::Session(const std::string& user, const std::string& password, const std::string& gatewayIp)
    : m_user(user), m_password(password), m_gatewayIp(gatewayIp), m_doRegistration(true),
      m_gatewayEvents(std::make_unique<GatewayEvents>(gatewayIp)),
      m_requestHandler(std::make_unique<RuvEncryptionHandler>(user, password, gatewayIp)), m_state(STATE_UNREGISTERED)
{
    TRACE(Info) << "create session";
    createItems();
    registerGatewayEventHandlers();
}

Session::Session(bool) : m_doRegistration(false), m_state(STATE_CONFIGURED) {}

Session::~Session()
{
    m_lifeline.cut();
    TRACE(Info) << "Session object deleting" << Trace::Value("register id", m_registerId);
    unregisterAllAndWait();

    if (const Session* self = this;
        latestSession.compare_exchange_strong(self, nullptr) && m_state != STATE_UNREGISTERED)
        unregisterUser(m_registerId);
    releaseRegistration(m_registerId);

    m_requestHandler.reset(); // Before the items that it is loading, and the members that they report through.
    TRACE(Info) << "Session object close" << Trace::Value("register id", m_registerId);
}

void Session::setEventFactory(ISessionEventFactory* factory)
{
    const std::lock_guard lock(m_eventFactoryMutex);
    m_eventFactory = factory;
}

void Session::doRegister(Callback onSuccess, FailureCallback onFailure, Callback onUpdateRegistration,
                         Callback onUpdateRegistrationTimeout)
{
    write(m_onSuccess, std::move(onSuccess));
    write(m_onFailure, std::move(onFailure));
    write(m_onUpdateRegistration, std::move(onUpdateRegistration));
    write(m_onUpdateRegistrationTimeout, std::move(onUpdateRegistrationTimeout));

    Lock lock(m_mutex);
    latestSession = this;
    m_noActiveCall = true;
    m_registrationAnswered = m_refreshAnswered = m_unregistrationSent = false;
    m_failCount = 0;

    // A re-INVITE needs no rule here: its call answers it.
    unregisterAll();
    listen({.type = sip::kCallInvite}, &Session::handleInvite);
    listen({.type = sip::kCallReleased}, &Session::onCallClosed);
    admitCallers(listOf(ITEM_HOME_STATIONS, &HomeStation::getHomeStations));

    if (!m_doRegistration) {
        m_state = STATE_REGISTERED;
        lock.unlock();
        notify(m_onSuccess);
        report(&ISessionEventFactory::startConfigure);
        report(&ISessionEventFactory::endConfigure);
        return;
    }

    releaseRegistration(m_registerId);
    const int rid = m_registerId = registerUser(m_user, m_password, m_gatewayIp);
    TRACE(Debug) << "doRegister -> prepareRegistration" << Trace::Value("register id", rid);
    listen({.type = sip::kRegistrationSuccess, .rid = rid}, &Session::onRegistrationSuccess);
    listen({.type = sip::kRegistrationFailure, .rid = rid, .name = "register_fail"}, &Session::handleFail);
    m_state = STATE_ON_REGISTRATION;
    startRegistration(rid); // If it cannot be sent, the owner's time-out reports that.
    lock.unlock();

    m_requestHandler->setRegisterId(rid);
    notify(m_onUpdateRegistrationTimeout);
}

void Session::doUnregister(Callback onUnregistered)
{
    write(m_onUnregistered, std::move(onUnregistered));

    Lock lock(m_mutex);
    if (m_state == STATE_UNREGISTERED || !m_requestHandler) {
        lock.unlock();
        TRACE(Warn) << "session already unregistered";
        notify(m_onUnregistered);
        return;
    }
    m_state = STATE_ON_UNREGISTRATION;
    m_noActiveCall = false;
    lock.unlock();
    continueUnregistration();
}

void Session::refreshRegistration()
{
    Lock lock(m_mutex);
    if (m_state == STATE_ON_UNREGISTRATION) {
        lock.unlock();
        TRACE(Info) << "repeat unregistration";
        continueUnregistration();
    } else if (m_state != STATE_CONFIGURED && m_state != STATE_CONNECTION_LOST) {
        TRACE(Debug) << "don't refresh registration" << Trace::Value("m_state", m_state);
    } else if (!m_noActiveCall) {
        TRACE(Debug) << "call exists, no refresh registration will be done";
    } else {
        m_refreshAnswered = false;
        TRACE(Debug) << "refresh registration" << Trace::Value("register id", m_registerId);
        SipBaseEventHandler::refreshRegistration(m_registerId);
        lock.unlock();
        notify(m_onUpdateRegistrationTimeout);
    }
}

void Session::handleRegistrationTimeout(int registerId)
{
    const std::lock_guard inOrder(m_connectionMutex);
    Lock lock(m_mutex);
    if (m_refreshAnswered)
        return;
    TRACE(Debug) << "get an refresh registration timeout";

    if (m_state == STATE_ON_REGISTRATION) {
        const bool unanswered = registerId == m_registerId && !std::exchange(m_registrationAnswered, true);
        m_state = STATE_REGISTRATION_TIMEOUT;
        lock.unlock();
        if (unanswered)
            notify(m_onUpdateRegistration);
        TRACE(Warn) << "registration failed: timeout";
        notify(m_onFailure, FAILURE_TIMEOUT);
    } else if (m_state == STATE_CONFIGURED || m_state == STATE_ON_UNREGISTRATION) {
        TRACE(Warn) << "gateway connection lost - signal emitted" << Trace::Value("register id", m_registerId);
        if (m_state == STATE_CONFIGURED)
            m_state = STATE_CONNECTION_LOST;
        lock.unlock();
        // Nobody expects the door to open whenever the gateway may come back.
        if (m_requestHandler)
            m_requestHandler->abandonActions();
        notify(m_onConnectionLost);
    } else if (m_state == STATE_CONNECTION_LOST) {
        TRACE(Warn) << "refresh registration failed" << Trace::Value("register id", m_registerId);
    } else {
        TRACE(Warn) << "timeout not expected for this state" << Trace::Value("state", m_state);
    }
}

void Session::lockForDismission()
{
    if (!m_requestHandler)
        return;
    m_requestHandler->lockForDismission();
    m_requestHandler->abandonActions();
}

bool Session::isLatest() const
{
    return latestSession == this;
}

void Session::admitCallers(const std::map<int, HomeStationData>& stations)
{
    const std::lock_guard lock(admissionMutex);
    if (isLatest())
        takeCallsOnlyFrom(callers(stations));
}

// Anyone on the network could ring the panel otherwise, named as it likes. Another panel of the building calls from
// its own host, which its home station's address names. The direct-IP session has no gateway.
std::optional<std::vector<std::string>> Session::callers(const std::map<int, HomeStationData>& stations) const
{
    if (!m_doRegistration)
        return std::nullopt;
    std::vector<std::string> hosts{m_gatewayIp};
    for (const auto& [id, station] : stations) {
        if (station.address.empty())
            continue;
        const sip::Address address = sip::parseAddress(station.address);
        if (const auto endpoint = address ? sip::endpointOf(address->url) : std::nullopt)
            hosts.push_back(endpoint->address);
        else
            TRACE(Warn) << "home station may not call: no IPv4 address" << Trace::Value("userId", id)
                        << Trace::Value("address", station.address);
    }
    return hosts;
}

void Session::listen(const SipEventRule& rule, void (Session::*handler)(const sip::Event&))
{
    registerForEvent(rule, m_lifeline.guard(std::bind_front(handler, this)));
}

bool Session::isOutdated(const sip::Event& event) const
{
    if (event.rid == m_registerId)
        return false;
    TRACE(Info) << "Ignore events for outdated sessions: " << Trace::Value("m_registerId", m_registerId)
                << Trace::Value("event->rid", event.rid);
    return true;
}

void Session::onRegistrationSuccess(const sip::Event& event)
{
    const std::lock_guard inOrder(m_connectionMutex);
    Lock lock(m_mutex);
    if (isOutdated(event))
        return;
    m_refreshAnswered = m_registrationAnswered = true;
    TRACE(Debug) << "get state machine" << Trace::Value("state", m_state);

    if (m_state == STATE_ON_REGISTRATION) {
        m_state = STATE_REGISTERED;
        lock.unlock();
        notify(m_onSuccess);
        notify(m_onUpdateRegistration);
    } else if (m_state == STATE_CONFIGURED) {
        TRACE(Debug) << "refresh registration successful" << Trace::Value("register id", m_registerId);
        lock.unlock();
        notify(m_onRegistrationRefreshed);
    } else if (m_state == STATE_CONNECTION_LOST) {
        TRACE(Info) << "gateway connection established - signal emitted" << Trace::Value("register id", m_registerId);
        m_state = STATE_CONFIGURED;
        lock.unlock();
        notify(m_onReconnect);
    } else if (m_state != STATE_ON_UNREGISTRATION) {
        TRACE(Warn) << "wrong event for this state" << Trace::Value("event", &event) << Trace::Value("state", m_state);
    } else if (m_unregistrationSent) {
        if (isLatest())
            removeAuthenticationInfo(m_user);
        endUnregistration(lock);
    }
}

void Session::handleFail(const sip::Event& event)
{
    Lock lock(m_mutex);
    TRACE(Debug) << "handleFail" << Trace::Value("state", m_state);
    if (isOutdated(event))
        return;
    m_registrationAnswered = true;

    if (m_state == STATE_ON_REGISTRATION) {
        const int status = event.response ? event.response->status_code : 0;
        // The agent has followed any shortest binding that a 423 named and that it could.
        if (status == sip::kForbidden || status == sip::kIntervalTooBrief) {
            TRACE(Warn) << "registration failed: refused by the gateway" << Trace::Value("status", status)
                        << Trace::Value("Min-Expires", sip::headerValue(*event.response, "min-expires"));
            failRegistration(lock, FAILURE_REFUSED);
        } else if (++m_failCount > 1) { // The first is the challenge, which the agent answers by itself.
            TRACE(Warn) << "registration failed: wrong user / password";
            failRegistration(lock, FAILURE_WRONG_CREDENTIALS);
        }
    } else if (m_state == STATE_REGISTRATION_TIMEOUT) {
        TRACE(Warn) << "registration failed: timeout";
        failRegistration(lock, FAILURE_TIMEOUT);
    } else if (m_state == STATE_ON_UNREGISTRATION && m_unregistrationSent) {
        TRACE(Debug) << "handleFail STATE_ON_UNREGISTRATION";
        endUnregistration(lock);
    }
}

void Session::failRegistration(Lock& lock, SESSION_FAILURE failure)
{
    // Only once: the failure of that REGISTER may lead here again.
    if (!std::exchange(m_unregistrationSent, true) && isLatest())
        unregisterUser(m_registerId);
    if (failure != FAILURE_TIMEOUT)
        m_state = STATE_UNREGISTERED;
    lock.unlock();
    notify(m_onFailure, failure);
}

void Session::continueUnregistration()
{
    bool endedCall = false;
    for (const Call& call : calls()) {
        if (!call->isActive())
            continue;
        endedCall = true;
        call->terminate();
        call->close();
    }
    if (endedCall || m_requestHandler->getNrOfRunningRequests() > 0) {
        TRACE(Info) << "Waits for pending requests";
        return;
    }

    Lock lock(m_mutex);
    if (m_state == STATE_ON_UNREGISTRATION) {
        TRACE(Debug) << "do unregistering";
        sendUnregistration(lock);
    }
}

void Session::sendUnregistration(Lock& lock)
{
    m_unregistrationSent = true;
    if (!isLatest() || !unregisterUser(m_registerId))
        endUnregistration(lock);
}

// The owner is told last, since it may register the next session at once.
void Session::endUnregistration(Lock& lock)
{
    m_state = STATE_UNREGISTERED;
    unregisterAll();
    releaseRegistration(m_registerId);
    lock.unlock();
    notify(m_onUnregistered);
}

void Session::onRequestEnded()
{
    // The request that has ended still counts.
    const bool wasLast = m_requestHandler->getNrOfRunningRequests() <= 1;
    Lock lock(m_mutex);
    if (m_state == STATE_ON_UNREGISTRATION && wasLast && !hasActiveCall(lock)) {
        TRACE(Info) << "all request done";
        sendUnregistration(lock);
    }
}

} // namespace ruv
