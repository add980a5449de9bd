#include "session.h"

#include "encryption/bellbutton.h"
#include "encryption/doorstation.h"
#include "encryption/homestation.h"
#include "ipv4.h"
#include "isessioneventfactory.h"
#include "sip/sdp.h"
#include "sipagent/message.h"
#include "sipagent/osip.h"
#include "tracing.h"

#include <fmt/format.h>

#include <algorithm>
#include <future>

namespace ruv {

using namespace std::chrono_literals;

namespace {

using Listener = ISessionEventFactory;

constexpr auto kHomeStationReloadTime = 4s;
/// For a door station with a camera, while no camera is known.
constexpr int kDefaultGatewayCamera = 1;

/// The entry with the lowest id that has the name, or null.
template <class Map>
const typename Map::value_type* findNamed(const Map& entries, const std::string& name)
{
    const auto found = std::ranges::find_if(entries, [&](const auto& entry) { return entry.second.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

} // namespace

Session::Call Session::recallGateway()
{
    TRACE(Debug) << "new call";
    const Call call = enter(callThroughGateway("RI", read(m_currentGatewayCamera)));
    if (hasListener())
        report(&Listener::cameraChange, call->getCameraIndex());
    return call;
}

Session::Call Session::callDoor(int doorId)
{
    TRACE(Debug) << "door call" << Trace::Value("doorId", doorId);
    const auto stations = listOf(ITEM_DOOR_STATIONS, &DoorStation::getDoorStations);
    const auto station = stations.find(doorId);
    if (station == stations.end()) {
        TRACE(Warn) << "Doorstation doesn't exist!!" << Trace::Value("doorId", doorId);
        return nullptr;
    }

    const int cameraId = station->second.kind == 0 ? 0 : gatewayCameraAt(1).value_or(kDefaultGatewayCamera);
    write(m_currentGatewayCamera, cameraId);
    return enter(callThroughGateway(fmt::format("TR-{}", doorId), cameraId));
}

Session::Call Session::callDoorByName(const std::string& name)
{
    const auto stations = listOf(ITEM_DOOR_STATIONS, &DoorStation::getDoorStations);
    const auto* station = findNamed(stations, name);
    return station ? callDoor(station->first) : nullptr;
}

Session::Call Session::callCam(int cameraIndex)
{
    TRACE(Debug) << "cam call" << Trace::Value("camId", cameraIndex);
    const auto cameraId = gatewayCameraAt(cameraIndex);
    if (!cameraId) {
        TRACE(Warn) << "out of index" << Trace::Value("camId", cameraIndex);
        return nullptr;
    }
    const Call call = callThroughGateway(fmt::format("CC-{}", *cameraId), *cameraId);
    report(&Listener::cameraChange, cameraIndex);
    return call;
}

Session::Call Session::callInternal(int homeStationId)
{
    // Another panel's address may have changed. A channel that drops the request breaks the promise, and ends the wait.
    if (IRequest* item = findItem(ITEM_HOME_STATIONS)) {
        auto promise = std::make_shared<std::promise<void>>();
        const std::future<void> updated = promise->get_future();
        request(item, [promise = std::move(promise)](bool) {
            TRACE(Warn) << "Internal call list updated";
            promise->set_value();
        });
        updated.wait_for(kHomeStationReloadTime);
    }

    const auto stations = listOf(ITEM_HOME_STATIONS, &HomeStation::getHomeStations);
    const auto station = stations.find(homeStationId);
    if (station == stations.end()) {
        TRACE(Debug) << "No homestation with this id." << Trace::Value("userId", homeStationId);
        return nullptr;
    }
    if (station->second.address.empty()) {
        TRACE(Debug) << "Call to analog home station" << Trace::Value("userId", homeStationId);
        return enter(callThroughGateway(fmt::format("IC-{}", homeStationId), 0));
    }
    TRACE(Debug) << "Call to another RUVC." << Trace::Value("userId", homeStationId);
    const std::string from = fmt::format(R"("RUVC|CAM=0|M=1|{0}|{1}" <sip:{0}@{1}>)", m_user, getLocalIp());
    return enter(BaseCall::outgoing(m_user, from, station->second.address, 0, callHooks()));
}

Session::Call Session::callInternalByName(const std::string& name)
{
    const auto stations = listOf(ITEM_HOME_STATIONS, &HomeStation::getHomeStations);
    const auto* station = findNamed(stations, name);
    return station ? callInternal(station->first) : nullptr;
}

void Session::addCall(int callId, Call call)
{
    if (!call)
        return;
    const Lock lock(m_mutex);
    keep(lock, callId, call);
}

/// The replaced call is handed back in `call`, to go after the lock.
void Session::keep(const Lock&, int callId, Call& call)
{
    // A call that was refused at once may have been released already, and nothing would take it out again.
    if (call->isActive()) {
        m_noActiveCall = false;
        std::swap(m_calls[callId], call);
    }
}

// Under the lock that enters the call, so that an unregistration ends every call that it does not refuse.
bool Session::admit(Call call)
{
    const Lock lock(m_mutex);
    if (m_state == STATE_ON_UNREGISTRATION)
        return false;
    keep(lock, call->getCallId(), call);
    return true;
}

BaseCall::Hooks Session::callHooks()
{
    return {
        .keyframeCallback = m_lifeline.guard([this] { requestKeyframe(); }),
        .onClosed = m_lifeline.guard([this] { onCallFinished(); }),
        .cameraIndexMapper = m_lifeline.guard([this](int cameraId) { return mapCameraIndex(cameraId); }),
    };
}

Session::Call Session::callThroughGateway(const std::string& target, int cameraId)
{
    const auto at = [&](const std::string& host) { return fmt::format("sip:{}@{}", target, host); };
    return BaseCall::outgoing(m_user, at(getLocalIp()), at(m_gatewayIp), cameraId, callHooks());
}

Session::Call Session::enter(Call call)
{
    addCall(call->getCallId(), call);
    return call;
}

void Session::handleInvite(const sip::Event& event)
{
    if (!isLatest())
        return;
    TRACE(Debug) << "new invite";
    if (event.request)
        learnLocalIp(*event.request);
    // Before anything rings: the caller learns what we take, and the user never picks up a call that cannot talk.
    // Nobody talks in a floor call, so its offer does not matter.
    const CallerInfo caller = BaseCall::callerOf(event);
    RemoteDescription offer = event.request ? RemoteDescription::fromRequest(*event.request) : RemoteDescription();
    if (offer.refusal() && caller.callType != CALLER_FLOOR) {
        refuseOffer(event.tid, *offer.refusal());
        return;
    }

    const Call call = BaseCall::incoming(event, caller, std::move(offer), m_user, callHooks());
    TRACE(Debug) << "call type" << Trace::Value("tmpEvent->getCallType()", call->getCallType());
    if (call->getCallType() == CALLER_FLOOR) {
        // There is nobody to talk to: releasing the call declines it.
        report(&Listener::floorCall, call->getButtonName(), call->getMelody());
        return;
    }

    // Nobody is left to take it, and the unregistration would wait for it: releasing the call declines it.
    if (!admit(call)) {
        TRACE(Info) << "call refused during the unregistration";
        return;
    }
    if (!call->isActive()) {
        TRACE(Debug) << "call is not active";
        return;
    }
    notify(m_onIncomingCall, call);
    if (hasListener())
        announce(call);
    else
        TRACE(Warn) << "no event factory registered";
}

void Session::learnLocalIp(const osip_message& invite)
{
    const std::string toHost(sip::view(invite.to->url->host));
    if (getLocalIp() != kelo::kLoopbackAddress || toHost.empty() || toHost == kelo::kLoopbackAddress)
        return;
    TRACE(Error) << Trace::Value("toHost", toHost);
    setLocalIp(toHost);
}

void Session::announce(const Call& call)
{
    const int callType = call->getCallType();
    if (callType == CALLER_INTERNAL) {
        report(&Listener::incomingInternalCall, call);
    } else if (callType == CALLER_PANEL) {
        findMelody(*call);
        report(&Listener::incomingMelodyCall, call);
    } else {
        if (callType != CALLER_DOOR_STATION)
            TRACE(Warn) << "unknown call";
        report(&Listener::incomingButtonCall, call);
    }

    const int cameraIndex = call->getCameraIndex();
    if (cameraIndex != 0)
        TRACE(Debug) << "camera changed" << Trace::Value("camId", cameraIndex);
    write(m_currentGatewayCamera, gatewayCameraAt(cameraIndex).value_or(0));
    report(&Listener::cameraChange, cameraIndex);
}

// Another panel calls under its SIP user. A bell button bears either that name or the name of its home station.
void Session::findMelody(IBaseCall& call)
{
    const auto buttons = listOf(ITEM_BELL_BUTTONS, &BellButton::getButtons);
    if (const auto* button = findNamed(buttons, call.getName())) {
        TRACE(Debug) << "found melody !!!" << Trace::Value("nMelody", button->second.melody);
        call.setMelody(button->second.melody);
        return;
    }

    const std::string prefix = "<sip:" + call.getName() + "@";
    for (const auto& [id, station] : listOf(ITEM_HOME_STATIONS, &HomeStation::getHomeStations)) {
        if (const auto* button = station.address.starts_with(prefix) ? findNamed(buttons, station.name) : nullptr) {
            TRACE(Debug) << "found second level melody !!!" << Trace::Value("nMelody", button->second.melody);
            call.setMelody(button->second.melody);
            call.setButtonName(station.name);
        }
    }
}

void Session::onCallClosed(const sip::Event& event)
{
    Lock lock(m_mutex);
    const auto entry = m_calls.extract(event.cid);
    lock.unlock();

    if (entry)
        entry.mapped()->close();
    else
        TRACE(Warn) << "closing call not found" << Trace::Value("id", event.cid);
    onCallFinished();
}

void Session::onCallFinished()
{
    Lock lock(m_mutex);
    if (hasActiveCall(lock))
        return;
    m_noActiveCall = true;
    if (m_state == STATE_ON_UNREGISTRATION) {
        lock.unlock();
        continueUnregistration();
    }
}

std::vector<Session::Call> Session::calls()
{
    std::vector<Call> all;
    const Lock lock(m_mutex);
    for (const auto& [id, call] : m_calls)
        all.push_back(call);
    return all;
}

bool Session::hasActiveCall(const Lock&) const
{
    return std::ranges::any_of(m_calls, [](const auto& entry) { return entry.second->isActive(); });
}

} // namespace ruv
