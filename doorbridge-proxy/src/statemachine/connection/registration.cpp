// The connection machine's actions that make, register, refresh and end the gateway session.

#include "statemachine/connection/connection.h"

#include "idoorbridgefactory.h"
#include "isession.h"
#include "sip/siphandler.h"
#include "statemachine/gui_buttons/gui_button_events.h"
#include "statemachine/root_events.h"
#include "statemachine/test_flags.h"
#include "tracing.h"

#include <array>

namespace ruv::connection::state {

using namespace std::chrono_literals;

namespace {

constexpr auto kRefreshDelay = REGISTRATION_EXPIRES / 3;
constexpr auto kRefreshTimeout = REGISTRATION_EXPIRES / 12;
constexpr auto kRetryDelay = 5000ms;
constexpr auto kUnregistrationDelay = 1000ms;
constexpr int kMostRefreshesWhileNotReady = 3;

int reasonOf(SESSION_FAILURE failure)
{
    constexpr std::array reasons{kRegistrationTimedOut, kLoginRejected, kRegistrationForbidden, kRegistrationFailed};
    const auto index = static_cast<std::size_t>(failure);
    return index < reasons.size() ? reasons[index] : kNoFailure;
}

} // namespace

void Connection::doRuvRegistration()
{
    TRACE(Debug) << "doRuvRegistration: ";
    if (m_ipAddress.empty())
        TRACE(Debug) << "no ip set";
    if (m_user.empty())
        TRACE(Debug) << "no user set";
    if (m_password.empty())
        TRACE(Debug) << "no password set";
    if (!hasLogin() && !directIpCall) {
        dispatchEvent(event::Failed(kLoginIncomplete));
        return;
    }

    TRACE(Info) << "registration with" << Trace::Value("user", m_user) << Trace::Value("ip", m_ipAddress);
    releaseSession();
    m_session = directIpCall ? createSession(true) : createSession(m_user, m_password, m_ipAddress);
    m_thisSession.open(*this);
    registerSession();
}

/// The session calls back on its own threads, so whatever needs a member is handed to the dispatcher first.
void Connection::registerSession()
{
    const EventSender sender = m_thisSession.sender();
    const auto onDispatcher = [this, sender](void (Connection::*member)()) {
        return [this, sender, member] { sender.post([this, member] { (this->*member)(); }); };
    };

    m_sessionEvents->serve(sender);
    m_session->setEventFactory(m_sessionEvents.get());
    m_session->setOnConnectionLost([sender] { sender.dispatchEvent(event::ConnectionLost{}); });
    m_session->setOnReconnect([sender] { sender.dispatchEvent(event::Reconnect{}); });
    m_session->setOnForwardingsChanged([sender] { sender.dispatchEvent(event::ForwardingsChanged{}); });
    m_session->setOnRegistrationRefreshed(onDispatcher(&Connection::checkReadyAfterRefresh));
    m_session->doRegister([this, sender] { sender.dispatchEventFrom([this] { return event::Success(m_session); }); },
                          [sender](SESSION_FAILURE failure) { sender.dispatchEvent(event::Failed(reasonOf(failure))); },
                          onDispatcher(&Connection::scheduleRefresh),
                          onDispatcher(&Connection::scheduleRefreshTimeout));
}

void Connection::requestRegisterChannels()
{
    dispatchEvent(ruv::event::EnableRegisterChannels{});
}

void Connection::enterReady()
{
    if (m_session)
        m_thisSession.localEvent(event::Success(m_session));
}

void Connection::scheduleRefresh()
{
    m_thisSession.dispatchEventDelayed(
        event::UpdateRegistration(m_session, m_session->getRegisterId(), ++m_updateRegistrationSeq), kRefreshDelay);
}

void Connection::scheduleRefreshTimeout()
{
    m_thisSession.dispatchEventDelayed(
        event::UpdateRegistrationTimeout(m_session, m_session->getRegisterId(), ++m_updateTimeoutSeq), kRefreshTimeout);
}

bool Connection::isCurrent(const event::RegistrationTimer& timer, std::uint64_t newestSequence) const
{
    return m_session && timer.m_registerId == m_session->getRegisterId() && timer.m_sequence >= newestSequence;
}

/// No refresh is sent while the gateway's configuration loads.
void Connection::doUpdateProlongation()
{
    if (!m_session)
        return;
    const int registerId = m_session->getRegisterId();
    TRACE(Debug) << "doUpdateProlongation: " << Trace::Value("tid", registerId);
    TRACE(Info) << "doUpdateProlongation: ";
    m_thisSession.dispatchEventDelayed(event::UpdateRegistration(m_session, registerId, m_updateRegistrationSeq),
                                       kRefreshDelay);
}

void Connection::updateRegistration(const event::UpdateRegistration& timer)
{
    TRACE(Debug) << "updateRegistration: ";
    if (!isCurrent(timer, m_updateRegistrationSeq))
        return;
    m_session->refreshRegistration();
    scheduleRefresh();
}

void Connection::onUpdateRegistrationTimeout(const event::UpdateRegistrationTimeout& timer)
{
    if (!isCurrent(timer, m_updateTimeoutSeq))
        return;
    TRACE(Debug) << "onUpdateRegistrationTimeout: ";
    m_session->handleRegistrationTimeout(timer.m_registerId);
}

void Connection::onConnectionFailed(const event::Failed& failure)
{
    if (failure.m_reason == kRegistrationTimedOut)
        dispatchEventDelayed(event::DoRegistration{}, kRetryDelay);
    if (failure.m_reason == m_lastFailureReason)
        return;
    TRACE(Debug) << "connection failed" << Trace::Value("event.m_reason", failure.m_reason);
    publish(CONNECTION_STATUS_DATAPOINT, failure.m_reason);
    m_lastFailureReason = failure.m_reason;
}

void Connection::publishResult(int result)
{
    publish(CONNECTION_STATUS_DATAPOINT, result);
    m_lastFailureReason = kNoFailure;
}

void Connection::onReconnect()
{
    publishResult(kNoFailure);
    if (m_session)
        m_session->loadAllConfigurations();
}

void Connection::doUnregister()
{
    if (m_session) {
        m_session->doUnregister([this, sender = m_anySession.sender()] {
            sender.dispatchEventDelayed(event::UnregistrationDone{}, kUnregistrationDelay);
            sender.post([this] { publishResult(kUnregistered); });
        });
    }
    dispatchEvent(guiButton::event::ToogleDoorOff{});
}

void Connection::doneUnregister()
{
    dismissSession();
    if (m_lastConnectionRequest != "1")
        return;
    m_lastConnectionRequest.clear();
    TRACE(Debug) << "doneUnregister: new registration requested in the meantime ";
    localEvent(event::StartConfiguration{});
}

void Connection::dismissSession()
{
    if (m_session)
        m_session->lockForDismission();
    releaseSession();
}

void Connection::dismissLostSession()
{
    dismissSession();
    dispatchEventDelayed(event::UnregistrationDone{}, kUnregistrationDelay);
}

/// Queued events and the ready machine may keep the session a little longer, but nothing more is heard of it.
void Connection::releaseSession()
{
    m_thisSession.close();
    if (m_session)
        m_session->setEventFactory(nullptr);
    m_session.reset();
}

void Connection::onNotReadyYetActive()
{
    m_notReadyYetActive = true;
    m_refreshesWhileNotReady = 0;
}

void Connection::onNotReadyYetGone()
{
    m_notReadyYetActive = false;
    m_refreshesWhileNotReady = 0;
}

void Connection::checkReadyAfterRefresh()
{
    m_refreshesWhileNotReady = m_notReadyYetActive ? m_refreshesWhileNotReady + 1 : 0;
    if (m_refreshesWhileNotReady <= kMostRefreshesWhileNotReady)
        return;
    TRACE(Debug) << "!!!!!something is wrong. Registration is ok but Ready was not triggered, so do it now !!!!";
    m_refreshesWhileNotReady = 0;
    enterReady();
    // The ready machine has missed the configuration, and rings nothing until it has heard of the melodies.
    m_session->loadAllConfigurations();
}

} // namespace ruv::connection::state
