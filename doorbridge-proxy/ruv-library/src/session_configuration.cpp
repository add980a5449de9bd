#include "session.h"

#include "encryption/action.h"
#include "encryption/actualcamera.h"
#include "encryption/bellbutton.h"
#include "encryption/camera.h"
#include "encryption/doorautomaticstate.h"
#include "encryption/doorstation.h"
#include "encryption/favoritkey.h"
#include "encryption/forwarding.h"
#include "encryption/gatewayevents.h"
#include "encryption/homestation.h"
#include "encryption/last_floor_call.h"
#include "encryption/ringtone.h"
#include "encryption/ruvencryptionhandler.h"
#include "isessioneventfactory.h"
#include "tracing.h"

#include <fmt/format.h>

#include <algorithm>

namespace ruv {

using namespace std::chrono_literals;

namespace {

using Listener = ISessionEventFactory;

constexpr auto kConfigurationDelay = 1000ms;

constexpr int kCommandButtonMelody = 1;
constexpr int kCommandForwarding = 5;
constexpr int kCommandText = 8;

constexpr int kActionById = 3;
constexpr int kActionSwitchCamera = 5;

constexpr int kNoMelody = -1;

} // namespace

void Session::loadAllConfigurations()
{
    if (!m_requestHandler)
        return;
    command(kCommandText, "os: mac");
    const auto start = m_lifeline.guard([this] {
        report(&Listener::startConfigure);
        requestAllItems();
    });
    write(m_configurationTimer, kelo::TimeHelper::instance().addDelay(kConfigurationDelay, start));
    onGatewayEvent(GATEWAY_EVENT_CONFIG_CHANGED, [this] { onConfigurationChanged(); });
}

void Session::requestConfiguration(int key)
{
    if (IRequest* item = findItem(key)) {
        request(item);
    } else {
        TRACE(Warn) << "request not configured" << Trace::Value("register id", getRegisterId())
                    << Trace::Value("config", key);
    }
}

void Session::doAction(int actionType, Completion onDone, int id)
{
    TRACE(Debug) << "do Action" << Trace::Value("action", actionType) << Trace::Value("id", id);
    action(actionType, id, std::move(onDone));
}

void Session::doActionByName(const std::string& name, Completion onDone)
{
    const auto actions = listOf(ITEM_ACTIONS, &Action::getActions);
    if (const auto named = std::ranges::find(actions, name, &ActionData::name); named != actions.end())
        action(kActionById, named->id, std::move(onDone));
    else if (onDone)
        onDone(false);
}

void Session::switchCamera(int cameraIndex)
{
    const auto camera = gatewayCameraAt(cameraIndex);
    if (!camera) {
        TRACE(Warn) << "out of index" << Trace::Value("cameraId", cameraIndex);
        return;
    }
    TRACE(Debug) << "switch" << Trace::Value("cameraId", cameraIndex)
                 << Trace::Value("m_cameraIndexMap[cameraId-1]", *camera);
    action(kActionSwitchCamera, *camera);
}

void Session::setButtonMelody(int buttonId, int melody)
{
    const auto buttons = listOf(ITEM_BELL_BUTTONS, &BellButton::getButtons);
    const auto found = buttons.find(buttonId);
    if (found == buttons.end()) {
        TRACE(Warn) << "Bell button id doesn't exist" << Trace::Value("id", buttonId);
        return;
    }

    const Button& button = found->second;
    const int address = button.callType != 0 ? button.callNumber : button.id;
    command(kCommandButtonMelody, fmt::format("{}-{}-{}", address, melody, button.callType), [this](bool) {
        TRACE(Debug) << "Set Button melody finished.";
        requestConfiguration(ITEM_BELL_BUTTONS);
    });
}

void Session::setButtonForwarding(int bid, int fid, int active)
{
    command(kCommandForwarding, fmt::format("{}-{}-{}", bid, active, fid),
            [](bool) { TRACE(Debug) << "Set forwarding finished."; });
}

bool Session::getGatewayStatusFlag()
{
    return m_gatewayEvents && m_gatewayEvents->getStatusFlag();
}

void Session::createItems()
{
    const auto reportTo = [this](auto operation, auto... leading) {
        return [=, this](const auto&... values) { this->report(operation, leading..., values...); };
    };
    m_requests[ITEM_FUNCTION_KEY_1] = std::make_unique<FavoritKey>(1, reportTo(&Listener::functionKeyUpdate, 1));
    m_requests[ITEM_FUNCTION_KEY_2] = std::make_unique<FavoritKey>(2, reportTo(&Listener::functionKeyUpdate, 2));
    m_requests[ITEM_DOOR_AUTOMATIC_STATE] =
        std::make_unique<DoorAutomaticState>(reportTo(&Listener::doorOpenerAutomatic));
    m_requests[ITEM_DOOR_STATIONS] = std::make_unique<DoorStation>(reportTo(&Listener::newDoorStationElement));
    m_requests[ITEM_HOME_STATIONS] = std::make_unique<HomeStation>(reportTo(&Listener::newHomeStationElement),
                                                                   std::bind_front(&Session::admitCallers, this));
    m_requests[ITEM_ACTIONS] = std::make_unique<Action>(reportTo(&Listener::newActionElement));
    m_requests[ITEM_ACTUAL_CAMERA] = std::make_unique<ActualCamera>();
    m_requests[ITEM_RING_TONES] = std::make_unique<RingTone>([this](const RingTone::List& melodies) {
        report([&](Listener& listener) {
            TRACE(Debug) << "ringtones " << Trace::Value("list.size()", melodies.size());
            listener.ringtonesChanged(melodies);
        });
    });
    m_requests[ITEM_BELL_BUTTONS] = std::make_unique<BellButton>(reportTo(&Listener::newButtonElement));
    m_requests[ITEM_CAMERAS] = std::make_unique<Camera>(std::bind_front(&Session::onCamera, this));
    m_lastFloorCall = std::make_unique<LastFloorCall>(
        [this](const std::string& name) { report(&Listener::floorCall, name, kNoMelody); });
    m_requests[ITEM_FORWARDINGS] = std::make_unique<Forwardings>(std::bind_front(&Session::onForwarding, this));
}

void Session::registerGatewayEventHandlers()
{
    onGatewayEvent(GATEWAY_EVENT_RESET_TIMER, [this] {
        TRACE(Info) << "reset timer";
        for (const Call& call : calls())
            call->resetTimeout();
    });
    onGatewayEvent(GATEWAY_EVENT_RING_TONES_CHANGED, [this] {
        TRACE(Info) << "update ring tone";
        requestConfiguration(ITEM_RING_TONES);
    });
    onGatewayEvent(GATEWAY_EVENT_FLOOR_CALL, [this] {
        TRACE(Info) << "Floor Call";
        request(m_lastFloorCall.get());
    });
    onGatewayEvent(GATEWAY_EVENT_CAMERA_CHANGED, [this] { onCameraChanged(); });
    onGatewayEvent(GATEWAY_EVENT_PLAY_RINGTONE, [this] {
        TRACE(Info) << "Play ringtone";
        report(&Listener::playRingtone);
    });
    onGatewayEvent(GATEWAY_EVENT_FORWARDINGS_CHANGED, [this] {
        TRACE(Info) << "Forwardings changed";
        notify(m_onForwardingsChanged);
        requestConfiguration(ITEM_FORWARDINGS);
    });
}

void Session::onGatewayEvent(int type, std::function<void()> handler)
{
    m_gatewayEvents->registerEventHandler(type, m_lifeline.guard([this, handler](GatewayEvents*) {
        if (isLatest())
            handler();
    }));
}

void Session::onConfigurationChanged()
{
    TRACE(Info) << "configChangedEvent" << Trace::Value("register id", getRegisterId());
    report(&Listener::startConfigure);
    report(&Listener::getConfigurationFailed, false);
    notify(m_onConfigChanged, 0);
    requestAllItems();
}

void Session::onCameraChanged()
{
    const int gatewayCameraId = m_gatewayEvents->getActualCamera();
    const int cameraIndex = hasListener() ? mapCameraIndex(gatewayCameraId) : 0;
    if (cameraIndex == 0)
        return;
    TRACE(Debug) << "camera changed" << Trace::Value("gwCamId", gatewayCameraId) << Trace::Value("camId", cameraIndex);
    report(&Listener::cameraChange, cameraIndex);
}

void Session::onCamera(int gatewayCameraId, const std::string& name)
{
    if (!hasListener())
        return;
    // Two loads in a row report every camera twice.
    if (const Lock lock(m_mutex); std::ranges::count(m_cameraIndexMap, gatewayCameraId) == 0)
        m_cameraIndexMap.push_back(gatewayCameraId);
    if (const int cameraIndex = mapCameraIndex(gatewayCameraId))
        report(&Listener::newCameraElement, cameraIndex, name);
}

// A forwarding names a bell button, and a function key may name the forwarding. Items whose first attempt failed are
// loaded again behind the forwardings, so during a load these wait until every item is in.
void Session::onForwarding(int id, const Forwarding& forwarding)
{
    if (const Lock lock(m_mutex); m_outstandingItems > 0) {
        m_heldForwardings.emplace_back(id, forwarding);
        return;
    }
    report(&Listener::newDoorCallForwardingElement, id, forwarding);
}

void Session::requestAllItems()
{
    {
        const Lock lock(m_mutex);
        m_cameraIndexMap.clear();
        m_outstandingItems += m_requests.size();
    }
    for (const auto& [key, item] : m_requests)
        request(item.get(), [this](bool result) { checkConfigurationRequest(result); });
}

void Session::checkConfigurationRequest(bool result)
{
    TRACE(Info) << "checkConfigurationRequest " << Trace::Value("bResult", result);
    Lock lock(m_mutex);
    const bool complete = --m_outstandingItems == 0;
    const auto forwardings = complete ? std::exchange(m_heldForwardings, {}) : decltype(m_heldForwardings)();
    if (m_state != STATE_REGISTERED && m_state != STATE_CONFIGURED)
        return;
    if (complete)
        m_state = STATE_CONFIGURED;
    lock.unlock();

    if (complete) {
        for (const auto& [id, forwarding] : forwardings)
            report(&Listener::newDoorCallForwardingElement, id, forwarding);
        report(&Listener::endConfigure);
    } else {
        TRACE(Info) << Trace::Value("m_requestHandler->getNrOfRunningRequests()",
                                    m_requestHandler->getNrOfRunningRequests());
    }
    if (!result)
        report(&Listener::getConfigurationFailed, true);
}

// Every request gets a completion, since any of them may be the one that an unregistration waits for.
Session::Completion Session::accounted(Completion completion)
{
    return m_lifeline.guard([this, completion = std::move(completion)](bool result) {
        if (completion)
            completion(result);
        onRequestEnded();
    });
}

void Session::request(IRequest* item, Completion completion)
{
    m_requestHandler->processRequest(item, 0, accounted(std::move(completion)));
}

void Session::command(int number, const std::string& text, Completion completion)
{
    if (m_requestHandler)
        m_requestHandler->processCommand(number, text, accounted(std::move(completion)));
    else if (completion)
        completion(false);
}

void Session::action(int actionType, int id, Completion completion)
{
    if (m_requestHandler && getState() != STATE_CONNECTION_LOST)
        m_requestHandler->processAction(actionType, id, accounted(std::move(completion)));
    else if (completion)
        completion(false);
}

void Session::requestKeyframe()
{
    command(kCommandText, "video: setKeyframe");
}

int Session::mapCameraIndex(int gatewayCameraId)
{
    const Lock lock(m_mutex);
    if (const auto found = std::ranges::find(m_cameraIndexMap, gatewayCameraId); found != m_cameraIndexMap.end())
        return static_cast<int>(found - m_cameraIndexMap.begin()) + 1;
    TRACE(Warn) << "mapped camera index not found." << Trace::Value("gwCamId", static_cast<unsigned>(gatewayCameraId));
    return 0;
}

std::optional<int> Session::gatewayCameraAt(int cameraIndex)
{
    const Lock lock(m_mutex);
    if (cameraIndex < 1 || cameraIndex > std::ssize(m_cameraIndexMap))
        return std::nullopt;
    return m_cameraIndexMap[cameraIndex - 1];
}

IRequest* Session::findItem(int key) const
{
    const auto found = m_requests.find(key);
    return found == m_requests.end() ? nullptr : found->second.get();
}

} // namespace ruv
