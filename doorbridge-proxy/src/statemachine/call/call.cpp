#include "statemachine/call/call.h"

#include "device_config.h"
#include "ipv4.h"
#include "isession.h"
#include "plex/dsc/dsc_events.h"
#include "settings.h"
#include "statemachine/incomingcall/incomingcall.h"
#include "statemachine/outgoingcall/outgoingcall.h"
#include "statemachine/outgoingcall/outgoingcall_events.h"
#include "statemachine/pipeline/pipeline_events.h"
#include "statemachine/ringtone/ringtone_events.h"
#include "statemachine/root_events.h"
#include "tracing.h"
#include "utility.h"
#include "zubchannels/datapoints.h"

#include <fmt/format.h>

#include <limits>

namespace ruv::call::state {

using namespace std::chrono_literals;
using kelo::plex::StateImpl;
namespace dsc = kelo::dsc::event;

struct Idle : StateImpl<Idle> {};
struct PreparingOutgoingCall : StateImpl<PreparingOutgoingCall> {};

struct IgnoreCall : StateImpl<IgnoreCall> {};

namespace {

constexpr auto kReplayDelay = 100ms;
constexpr auto kAddressRepairDelay = 5000ms;
constexpr int kMelodyOfButton = -1;
constexpr int kDefaultMelody = 1;

constexpr const char* kFloorCallConfigurationRequest =
    R"({"command":"GetConfiguration","object":{"urn":"urn:zub:chn::FloorCall"}})";

template <class Invitation>
bool isStillCalling(const std::optional<Invitation>& invitation)
{
    return invitation && invitation->call && invitation->call->isActive();
}

} // namespace

void Call::setup()
{
    using namespace event;
    using connection::event::NewButtonElement, connection::event::StartConfigure;
    using incomingcall::state::IncomingCall, outgoingcall::state::OutgoingCall;
    using pipeline::event::Released, ruv::event::ProjectChanged;

    addInitialState(Idle{});
    addInitialState(IgnoreCall{});

    // clang-format off
    addTransition(Idle{},         IncomingButtonCall{},   IncomingCall{});
    addTransition(Idle{},         IncomingInternalCall{}, IncomingCall{});
    addTransition(IncomingCall{}, Released{},             Idle{},         action(&Call::onCallReleased));
    addTransition(IncomingCall{}, CameraCall{},           IncomingCall{}, action(&Call::rejectRequest));
    addTransition(IncomingCall{}, ReCall{},               IncomingCall{}, action(&Call::rejectRequest));
    addTransition(IncomingCall{}, DoorStationCall{},      IncomingCall{}, action(&Call::keepDoorStationCall));
    addTransition(IncomingCall{}, CameraChangeGWAction{}, IncomingCall{}, action(&Call::switchGatewayCamera));
    addTransition(OutgoingCall{}, DoorStationCall{},      OutgoingCall{}, action(&Call::keepDoorStationCall));
    addTransition(OutgoingCall{}, ReCall{},               OutgoingCall{}, action(&Call::keepReCall));
    addTransition(OutgoingCall{}, CameraChangeGWAction{}, OutgoingCall{}, action(&Call::switchGatewayCamera));
    addTransition(OutgoingCall{}, HomeStationCall{},      OutgoingCall{}, action(&Call::keepHomeStationCall));

    addTransition(Idle{},                  CameraCall{},         PreparingOutgoingCall{}, action(&Call::startCameraCall));
    addTransition(Idle{},                  DoorStationCall{},    PreparingOutgoingCall{}, action(&Call::startDoorStationCall));
    addTransition(Idle{},                  HomeStationCall{},    PreparingOutgoingCall{}, action(&Call::startHomeStationCall));
    addTransition(Idle{},                  ReCall{},             PreparingOutgoingCall{}, action(&Call::startRecall));
    addTransition(PreparingOutgoingCall{}, CreateOutgoingCall{}, OutgoingCall{});
    addTransition(OutgoingCall{},          Released{},           Idle{},                  action(&Call::onCallReleased));

    addTransition(IncomingCall{},          IncomingButtonCall{},   IncomingCall{},          action(&Call::keepIncomingButtonCall));
    addTransition(PreparingOutgoingCall{}, IncomingButtonCall{},   PreparingOutgoingCall{}, action(&Call::keepIncomingButtonCall));
    addTransition(OutgoingCall{},          IncomingButtonCall{},   OutgoingCall{},          action(&Call::keepIncomingButtonCall));
    addTransition(IncomingCall{},          IncomingInternalCall{}, IncomingCall{},          action(&Call::keepIncomingInternalCall));
    addTransition(PreparingOutgoingCall{}, IncomingInternalCall{}, PreparingOutgoingCall{}, action(&Call::keepIncomingInternalCall));
    addTransition(OutgoingCall{},          IncomingInternalCall{}, OutgoingCall{},          action(&Call::keepIncomingInternalCall));
    deferEvent(OutgoingCall{}, CameraCall{}, false);

    addTransition(IgnoreCall{}, FloorCall{},            IgnoreCall{}, action(&Call::playFloorCallRingtone));
    addTransition(IgnoreCall{}, StartConfigure{},       IgnoreCall{}, action(&Call::clearButtons));
    addTransition(IgnoreCall{}, NewButtonElement{},     IgnoreCall{}, action(&Call::addButton));
    addTransition(IgnoreCall{}, IncomingButtonCall{},   IgnoreCall{}, action(&Call::recordLastCall));
    addTransition(IgnoreCall{}, IncomingInternalCall{}, IgnoreCall{}, action(&Call::recordLastCall));
    addTransition(IgnoreCall{}, DoorStationCall{},      IgnoreCall{}, action(&Call::recordLastCall));
    addTransition(IgnoreCall{}, HomeStationCall{},      IgnoreCall{}, action(&Call::recordLastCall));
    addTransition(IgnoreCall{}, ProjectChanged{},       IgnoreCall{}, action(&Call::projectChanged));
    // clang-format on
}

void Call::onEntry(const kelo::plex::Event& entry)
{
    m_session = kelo::plex::eventCast<connection::event::Success>(entry).m_session;
    m_thisEntry.open(*this);

    loadTimeout(keys::CAMERA_CALL_TIMEOUT, m_cameraCallTimeout);
    loadTimeout(keys::DOOR_CALL_TIMEOUT, m_doorCallTimeout);
    loadTimeout(keys::INTERNAL_CALL_TIMEOUT, m_internalCallTimeout);
    publishFloorCallSetting(keys::JRO_FLOOR_CALL_NAME);
    publishFloorCallSetting(keys::JRO_FLOOR_CALL_MELODY);
}

void Call::onExit(const kelo::plex::Event&)
{
    m_thisEntry.close();
    discardDeferredEvents();
    dropKeptRequests();
    m_session.reset();
}

void Call::loadTimeout(const std::string& key, std::chrono::milliseconds& timeout)
{
    dispatchEvent(dsc::GetAppValue(APP_NAME, key, [&timeout](const std::string& value, const auto&) {
        const int seconds = kelo::Utility::scanNumber<int>(value).value_or(-1);
        if (seconds >= 0 && seconds <= std::numeric_limits<int>::max() / 1000)
            timeout = std::chrono::seconds(seconds);
    }));
}

void Call::publishFloorCallSetting(const std::string& key)
{
    dispatchEvent(dsc::GetAppValue(APP_NAME, key, [this, key](const std::string& value, const auto&) {
        if (!value.empty())
            dispatchEvent(dsc::SetParameter(FLOOR_BUTTON_CHANNEL, "Common", key, value));
    }));
}

void Call::projectChanged()
{
    for (const std::string& key : {keys::JRO_FLOOR_CALL_NAME, keys::JRO_FLOOR_CALL_MELODY}) {
        dispatchEvent(dsc::StartRequest(
            fmt::format(R"({{"command":"DeleteAppValue","appName":"{}","key":"{}"}})", APP_NAME, key)));
    }
    dispatchEvent(dsc::StartRequest(kFloorCallConfigurationRequest, [this](const std::string& answer, const auto&) {
        storeFloorCallSettings(answer);
    }));
}

void Call::storeFloorCallSettings(const std::string& configuration)
{
    for (const auto& [key, value] : readChannelParameters(configuration))
        dispatchEvent(dsc::SetAppValue(APP_NAME, key, value));
}

void Call::startCameraCall(const event::CameraCall& request)
{
    placeOnceAddressIsKnown(prepareCall(m_session->callCam(request.camera), CallType::Camera, m_cameraCallTimeout));
}

void Call::startDoorStationCall(const event::DoorStationCall& request)
{
    auto call = request.name.empty() ? m_session->callDoor(request.id) : m_session->callDoorByName(request.name);
    placeOnceAddressIsKnown(prepareCall(std::move(call), CallType::DoorStation, m_doorCallTimeout));
}

void Call::startHomeStationCall(const event::HomeStationCall& request)
{
    auto call =
        request.name.empty() ? m_session->callInternal(request.id) : m_session->callInternalByName(request.name);
    m_thisEntry.dispatchEvent(prepareCall(std::move(call), CallType::HomeStation, m_internalCallTimeout));
}

void Call::startRecall()
{
    const auto creation = m_lastCallType == CallType::HomeStation
                              ? prepareCall(recallHomeStation(), CallType::HomeStation, m_internalCallTimeout)
                              : prepareCall(recallDoorStation(), CallType::Recall, m_doorCallTimeout);
    const bool nobodyToCall = !creation.call && creation.callType == CallType::Recall;
    if (nobodyToCall)
        dispatchEvent(event::HangUp{});
    // Also without a call: the outgoing call machine's error road is the only way back to idle.
    m_thisEntry.dispatchEvent(creation);
    if (!nobodyToCall)
        dispatchEvent(event::ReCallType(m_lastCallType));
}

std::shared_ptr<IBaseCall> Call::recallDoorStation()
{
    if (m_lastCallType != CallType::DoorStation)
        return nullptr;
    auto call = m_lastName.empty() ? nullptr : m_session->callDoorByName(m_lastName);
    if (!call && m_lastId > 0)
        call = m_session->callDoor(m_lastId);
    return call ? call : m_session->recallGateway();
}

std::shared_ptr<IBaseCall> Call::recallHomeStation()
{
    auto call = m_lastName.empty() ? nullptr : m_session->callInternalByName(m_lastName);
    return !call && m_lastId > 0 ? m_session->callInternal(m_lastId) : call;
}

event::CreateOutgoingCall Call::prepareCall(std::shared_ptr<IBaseCall> call, CallType type,
                                            std::chrono::milliseconds timeout)
{
    if (call)
        call->setTimeout(timeout);
    return event::CreateOutgoingCall(std::move(call), m_session, type != CallType::Camera, type);
}

/// The SIP stack reports the loopback address while it knows no other.
void Call::placeOnceAddressIsKnown(const event::CreateOutgoingCall& creation)
{
    if (m_session->getLocalIp() != kelo::kLoopbackAddress) {
        m_thisEntry.dispatchEvent(creation);
        return;
    }
    repairCurrentNetworkIpAddress();
    m_thisEntry.dispatchEventDelayed(creation, kAddressRepairDelay);
}

void Call::repairCurrentNetworkIpAddress()
{
    dispatchEvent(requestLocalIpAddress([this](const std::string& address) {
        if (!m_session || address.empty() || address == kelo::kLoopbackAddress)
            return;
        TRACE(Debug) << "Set new local Ip Address: " << address;
        m_session->setLocalIp(address);
    }));
}

void Call::keepIncomingButtonCall(const event::IncomingButtonCall& invitation)
{
    m_pendingIncomingButtonCall = invitation;
}

void Call::keepIncomingInternalCall(const event::IncomingInternalCall& invitation)
{
    m_pendingIncomingInternalCall = invitation;
}

void Call::keepDoorStationCall(const event::DoorStationCall& request)
{
    m_pendingDoorStationCall = request;
    dispatchEvent(event::HangUp{});
}

void Call::keepHomeStationCall(const event::HomeStationCall& request)
{
    m_pendingHomeStationCall = request;
    dispatchEvent(event::HangUp{});
}

void Call::keepReCall(const event::ReCall& request)
{
    m_pendingReCall = request;
    dispatchEvent(event::HangUp{});
}

void Call::rejectRequest()
{
    dispatchEvent(outgoingcall::event::Rejected{});
}

void Call::switchGatewayCamera(const event::CameraChangeGWAction& request)
{
    m_session->switchCamera(request.camera);
}

/// The other machines have heard of a kept invitation already; a kept request they hear as if it were new. An
/// invitation whose caller has given up meanwhile counts as never kept.
void Call::onCallReleased()
{
    if (isStillCalling(m_pendingIncomingButtonCall))
        m_thisEntry.localEvent(*m_pendingIncomingButtonCall);
    else if (isStillCalling(m_pendingIncomingInternalCall))
        m_thisEntry.localEvent(*m_pendingIncomingInternalCall);
    else if (m_pendingReCall)
        m_thisEntry.dispatchEventDelayed(*m_pendingReCall, kReplayDelay);
    else if (m_pendingDoorStationCall)
        m_thisEntry.dispatchEventDelayed(*m_pendingDoorStationCall, kReplayDelay);
    else if (m_pendingHomeStationCall)
        m_thisEntry.dispatchEventDelayed(*m_pendingHomeStationCall, kReplayDelay);
    dropKeptRequests();
}

void Call::dropKeptRequests()
{
    m_pendingIncomingButtonCall.reset();
    m_pendingIncomingInternalCall.reset();
    m_pendingReCall.reset();
    m_pendingDoorStationCall.reset();
    m_pendingHomeStationCall.reset();
}

void Call::recordLastCall(const kelo::plex::Event& cause)
{
    m_lastCallType = CallType::None;
    m_lastName.clear();
    m_lastId = 0;

    if (const auto* toDoor = dynamic_cast<const event::DoorStationCall*>(&cause)) {
        recordStation(CallType::DoorStation, *toDoor);
    } else if (const auto* toHome = dynamic_cast<const event::HomeStationCall*>(&cause)) {
        recordStation(CallType::HomeStation, *toHome);
    } else if (const auto* fromDoor = dynamic_cast<const event::IncomingButtonCall*>(&cause)) {
        m_lastCallType = CallType::DoorStation;
        m_lastName = fromDoor->call->getStationName();
    } else if (const auto& call = kelo::plex::eventCast<event::IncomingInternalCall>(cause).call;
               call->getCallType() == CALLER_PANEL) {
        m_lastCallType = CallType::HomeStation;
        m_lastName = call->getName();
    } else {
        // This caller cannot be called back, which the call button learns from the refused recall.
        dispatchEvent(event::ReCall(false));
    }
}

void Call::recordStation(CallType type, const event::StationCallEvent& request)
{
    m_lastCallType = type;
    m_lastName = request.name;
    m_lastId = request.name.empty() ? request.id : 0;
}

void Call::playFloorCallRingtone(const event::FloorCall& floorCall)
{
    const int melody = floorCall.melody == kMelodyOfButton ? melodyOfButton(floorCall.name) : floorCall.melody;
    dispatchEvent(ringtone::event::Play(melody, false));
}

int Call::melodyOfButton(const std::string& name) const
{
    for (const auto& [key, button] : m_buttons) {
        if (button.name == name)
            return button.melody;
    }
    TRACE(Warn) << "button not found for " << name;
    return kDefaultMelody;
}

void Call::addButton(const connection::event::NewButtonElement& element)
{
    const Button& button = element.m_button;
    m_buttons[button.callType != 0 ? button.callNumber : button.id] = button;
}

} // namespace ruv::call::state
