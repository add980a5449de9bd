#include "gateway/simulated_gateway.h"

#include "gateway/crypto.h"
#include "utility.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace test::gateway {

namespace {

constexpr int kFirstMediaPort = 20000;
constexpr std::size_t kMediaPortSets = 1000;
constexpr std::size_t kCallsWithOpenPorts = 16;
/// The second contact of a forked call listens above all the calls' own ports.
constexpr int kForkedPortOffset = 4 * kMediaPortSets;
constexpr std::size_t kShownLogEntries = 60;

template <class Entry, class Key, class Value>
const Entry* find(const std::vector<Entry>& entries, Key Entry::*key, const Value& value)
{
    const auto entry = std::ranges::find(entries, value, key);
    return entry == entries.end() ? nullptr : &*entry;
}

template <class Entry>
Entry named(const std::vector<Entry>& entries, const std::string& name)
{
    if (const Entry* entry = find(entries, &Entry::name, name))
        return *entry;
    throw std::invalid_argument("the building has no " + name);
}

/// The number in a URI such as "sip:TR-11@...".
std::optional<int> numberAfter(std::string_view prefix, std::string_view uri)
{
    return uri.starts_with(prefix) ? kelo::Utility::scanNumber<int>(uri.substr(prefix.size())) : std::nullopt;
}

} // namespace

SimulatedGateway::SimulatedGateway(Building building)
    : m_building(std::move(building)),
      m_sip(m_loop, m_network, m_faults, [this](const SipMessage& request) { handleRequest(request); }),
      m_registrar(m_sip, m_building, m_faults),
      m_channel(m_sip, m_building, m_faults, [this](const Request& request) { carryOut(request); }),
      m_events(m_sip, m_building), m_melodies(m_loop, m_network, m_building, m_faults),
      m_discovery(m_loop, m_network, m_faults)
{
    m_loop.start();
}

SimulatedGateway::~SimulatedGateway()
{
    m_loop.stop();
    if (testing::Test::HasFailure() || std::uncaught_exceptions() > 0)
        showLog();
}

Building SimulatedGateway::building()
{
    return m_loop.locked([this] { return m_building; });
}

void SimulatedGateway::change(const std::function<void(Building&)>& edit)
{
    m_loop.locked([&] { edit(m_building); });
}

void SimulatedGateway::announce(Event event)
{
    m_loop.locked([&] { queueEvent(event); });
}

bool SimulatedGateway::isRegistered()
{
    return m_loop.locked([this] { return m_registrar.isRegistered(); });
}

void SimulatedGateway::awaitRegistrations(int count, Patience patience)
{
    const auto registered = [&] { return m_registrar.registrationCount() >= count; };
    m_loop.await(fmt::format("registration number {}", count), registered, patience);
}

void SimulatedGateway::awaitUnregistered(Patience patience)
{
    const auto unregistered = [this] { return !m_registrar.isRegistered(); };
    m_loop.await("the panel to unregister", unregistered, patience);
}

Call SimulatedGateway::ring(const std::string& button)
{
    return ringOffering(button, {});
}

Call SimulatedGateway::ringOffering(const std::string& button, const Content& offer, Offering offering)
{
    std::optional<Clip> clip;
    const std::string display = m_loop.locked([&] {
        const int melody = named(m_building.bellButtons, button).melody;
        const DoorStation* station = find(m_building.doorStations, &DoorStation::name, button);
        const int cameraId = station ? station->cameraId : 0;
        m_recallClip = clip = clipOf(cameraId);
        return fmt::format("TR|CAMID={0}|CAM={1:d}|M={2}|{3}|{3}|", cameraId, cameraId != 0, melody, button);
    });
    return place(display, clip, offer, offering);
}

Call SimulatedGateway::ringFromInside(const std::string& station)
{
    const Building now = building();
    if (const std::string address = named(now.homeStations, station).sipAddress; !address.empty()) {
        const std::size_t user = address.find(':') + 1;
        return ringAs(
            fmt::format("RUVC|CAM=0|M=1|{}|{}", address.substr(user, address.find('@') - user), kGatewayAddress));
    }
    return ringAs(fmt::format("IR|CAM=0|M={0}|{1}|{1}|", named(now.bellButtons, station).melody, station));
}

Call SimulatedGateway::ringFloor(const std::string& button, const Content& offer)
{
    return place(fmt::format("ER|M={}|Floor|{}|", named(building().bellButtons, button).melody, button), {}, offer);
}

void SimulatedGateway::announceFloorCall(const std::string& button)
{
    change([&](Building& building) { building.lastFloorCall = button; });
    announce(Event::FloorCall);
}

Call SimulatedGateway::ringAs(const std::string& display, std::optional<Clip> clip)
{
    return place(display, clip);
}

void SimulatedGateway::setPickup(Pickup pickup)
{
    m_loop.locked([&] { m_pickup = pickup; });
}

void SimulatedGateway::setAnswerDelay(Patience delay)
{
    m_loop.locked([&] { m_answerDelay = delay; });
}

void SimulatedGateway::setAnswerShape(AnswerShape shape)
{
    m_loop.locked([&] { m_answerShape = shape; });
}

void SimulatedGateway::setPayloadTypes(PayloadTypes payloadTypes)
{
    m_loop.locked([&] { m_payloadTypes = payloadTypes; });
}

void SimulatedGateway::setAudioAddress(const std::string& address)
{
    m_loop.locked([&] { m_audioAddress = address; });
}

void SimulatedGateway::setOfferShape(OfferShape shape)
{
    m_loop.locked([&] { m_offerShape = shape; });
}

Call SimulatedGateway::awaitCall(Patience patience)
{
    const auto called = [this] { return !m_unclaimedCalls.empty(); };
    m_loop.await("the panel to call", called, patience);
    return nextCall().value();
}

std::optional<Call> SimulatedGateway::nextCall()
{
    return m_loop.locked([this]() -> std::optional<Call> {
        if (m_unclaimedCalls.empty())
            return std::nullopt;
        const Call call(m_loop, *m_unclaimedCalls.front());
        m_unclaimedCalls.pop_front();
        return call;
    });
}

std::vector<Request> SimulatedGateway::requests(Request::Type type, std::optional<int> code)
{
    return m_loop.locked([&] { return matching(type, code); });
}

Request SimulatedGateway::awaitRequest(Request::Type type, int code, std::size_t count, Patience patience)
{
    const char* kind = type == Request::Get ? "list" : type == Request::Action ? "action" : "command";
    const auto arrived = [&] { return matching(type, code).size() >= count; };
    m_loop.await(fmt::format("request number {} for {} {}", count, kind, code), arrived, patience);
    return requests(type, code).at(count - 1);
}

std::vector<std::string> SimulatedGateway::channelKeys()
{
    return m_loop.locked([this] { return m_channel.keys(); });
}

void SimulatedGateway::awaitIdle(Patience patience)
{
    const auto idle = [this] { return m_channel.isIdle() && m_events.isEmpty(); };
    m_loop.await("the channel to come to rest", idle, patience);
}

std::vector<SipMessage> SimulatedGateway::sipLog()
{
    return m_loop.locked([this] { return m_sip.log(); });
}

std::vector<SipMessage> SimulatedGateway::received(const std::string& method)
{
    std::vector<SipMessage> requests;
    m_loop.locked([&] {
        std::ranges::copy_if(m_sip.log(), std::back_inserter(requests), [&](const SipMessage& message) {
            return message.fromPanel && message.isRequest(method) && !message.repeated;
        });
    });
    return requests;
}

std::vector<HttpRequest> SimulatedGateway::httpLog()
{
    return m_loop.locked([this] { return m_melodies.log(); });
}

void SimulatedGateway::setFaults(Faults faults)
{
    m_loop.locked([&] {
        m_faults = std::move(faults);
        m_sip.reseed();
    });
}

void SimulatedGateway::setMelodyFaults(MelodyFaults faults)
{
    m_loop.locked([&] { m_melodies.setFaults(std::move(faults)); });
}

void SimulatedGateway::setDiscoveryReplies(std::vector<std::string> replies)
{
    m_loop.locked([&] { m_discovery.setReplies(std::move(replies)); });
}

void SimulatedGateway::restart()
{
    m_loop.locked([this] {
        m_registrar.restart();
        m_channel.abandonExchange();
        m_events.clear();
        m_sip.forgetTransactions();
        for (Dialog& dialog : m_dialogs)
            dialog.forget();
    });
}

void SimulatedGateway::sendMessage(const std::string& body)
{
    m_loop.locked([&] { m_events.push(body); });
    const auto answered = [this] { return m_events.isEmpty(); };
    m_loop.await("an answer to its MESSAGE", answered, kPatience);
}

int SimulatedGateway::sendMessageFromOtherHost(const std::string& body)
{
    const UdpSocket socket = m_network.openUdp({kOtherHostAddress, kSipPort});
    socket.send(requestText("MESSAGE", addressPanel(building().user, "gateway"), 1,
                            {.type = "text/plain", .body = body}, "", kOtherHostAddress),
                {kPanelAddress, kSipPort});

    std::optional<Datagram> response;
    if (!eventually([&] { return (response = socket.receive()).has_value(); }))
        throw std::runtime_error("the other host waited in vain for an answer to its MESSAGE");
    return SipMessage::parse(response->bytes).value().status;
}

int SimulatedGateway::ringFromOtherHost(const std::string& display, const Content& offer)
{
    const UdpSocket socket = m_network.openUdp({kOtherHostAddress, kSipPort});
    const Addressing addressing = addressPanel(building().user, "gateway", display);
    Content content{fmt::format("Contact: <sip:other@{}:{}>\r\n", kOtherHostAddress, kSipPort), offer.type, offer.body};
    if (offer.type.empty() && offer.body.empty()) {
        content.type = "application/sdp";
        content.body = fmt::format("v=0\r\no=other 1 1 IN IP4 {0}\r\ns=call\r\nc=IN IP4 {0}\r\nt=0 0\r\n"
                                   "m=audio 30000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n",
                                   kOtherHostAddress);
    }
    const SipMessage invite =
        SipMessage::parse(requestText("INVITE", addressing, 1, content, "", kOtherHostAddress)).value();
    const Peer panel{kPanelAddress, kSipPort};
    socket.send(invite.text, panel);

    std::optional<SipMessage> response;
    const auto answered = [&] {
        const auto datagram = socket.receive();
        if (datagram)
            response = SipMessage::parse(datagram->bytes);
        return response && response->status > 100;
    };
    if (!eventually(answered))
        throw std::runtime_error("the other host waited in vain for an answer to its INVITE");
    if (response->status >= 200)
        socket.send(requestText("ACK", {addressing.uri, addressing.from, response->to, addressing.callId}, 1, {},
                                invite.branch, kOtherHostAddress),
                    panel);
    else
        socket.send(requestText("CANCEL", addressing, 1, {}, invite.branch, kOtherHostAddress), panel);
    return response->status;
}

void SimulatedGateway::sendDatagram(const std::string& bytes)
{
    m_loop.locked([&] { m_sip.send(bytes); });
}

Call SimulatedGateway::place(const std::string& display, std::optional<Clip> clip, const Content& offer,
                             Offering offering)
{
    const bool given = !offer.headers.empty() || !offer.type.empty() || !offer.body.empty();
    return m_loop.locked([&] {
        Dialog& dialog = addDialog(clip);
        dialog.place(addressPanel(m_building.user, "gateway", display), m_offerShape,
                     given ? std::optional(offer) : std::nullopt, offering);
        return Call(m_loop, dialog);
    });
}

void SimulatedGateway::handleRequest(const SipMessage& request)
{
    for (Dialog& dialog : m_dialogs) {
        if (dialog.progress().invite.callId == request.callId)
            return dialog.handleRequest(request);
    }

    if (request.method == "REGISTER") {
        m_registrar.handleRegister(request);
    } else if (request.method == "MESSAGE" || request.method == "INVITE") {
        if (m_faults.challengesEverything && !m_registrar.authenticate(request))
            return;
        if (request.method == "INVITE")
            return takeCall(request);
        m_sip.respond(request, 200);
        m_channel.handleBody(request.body);
    } else if (request.method != "ACK") {
        m_sip.respond(request, 481);
    }
}

void SimulatedGateway::takeCall(const SipMessage& invite)
{
    std::optional<Clip> clip;
    if (const auto doorId = numberAfter("sip:TR-", invite.uri)) {
        if (const DoorStation* station = find(m_building.doorStations, &DoorStation::id, *doorId))
            m_recallClip = clip = clipOf(station->cameraId);
    } else if (const auto cameraId = numberAfter("sip:CC-", invite.uri)) {
        clip = clipOf(*cameraId);
    } else if (invite.uri.starts_with("sip:RI@")) {
        clip = m_recallClip;
    }

    const bool forked = m_answerShape == AnswerShape::Forked || m_answerShape == AnswerShape::ForkedBothAnswer ||
                        m_answerShape == AnswerShape::ForkedAnswerAfterHangUp;
    Dialog& dialog = addDialog(clip, forked);
    const bool answersLater = m_pickup == Pickup::Answers && m_answerDelay > Patience::zero();
    dialog.take(invite, answersLater ? Pickup::Rings : m_pickup, m_answerShape);
    if (answersLater)
        m_loop.after(m_answerDelay, [&dialog] { dialog.answer(); });
    m_unclaimedCalls.push_back(&dialog);
}

Dialog& SimulatedGateway::addDialog(std::optional<Clip> clip, bool forked)
{
    const std::size_t count = m_dialogs.size();
    if (count >= kCallsWithOpenPorts)
        m_dialogs[count - kCallsWithOpenPorts].closeMedia();
    const int audioPort = kFirstMediaPort + 4 * static_cast<int>(count % kMediaPortSets);
    const auto media = [this](int port, PayloadTypes payloadTypes, const std::string& address) {
        return std::make_unique<Media>(m_loop, m_network, m_faults, port, payloadTypes, address);
    };
    PayloadTypes otherLaw = m_payloadTypes;
    otherLaw.audio = m_payloadTypes.audio == kPcma ? kPcmu : kPcma;
    return m_dialogs.emplace_back(m_sip, media(audioPort, m_payloadTypes, m_audioAddress), clip,
                                  forked ? media(audioPort + kForkedPortOffset, otherLaw, kGatewayAddress) : nullptr);
}

std::optional<Clip> SimulatedGateway::clipOf(int cameraId) const
{
    const Camera* camera = find(m_building.cameras, &Camera::id, cameraId);
    return camera ? std::optional(camera->clip) : std::nullopt;
}

void SimulatedGateway::carryOut(const Request& request)
{
    if (request.type == Request::Command)
        return carryOutCommand(request);

    if (const auto clip = clipOf(request.parameter); clip && request.code == kSwitchCamera) {
        m_building.currentCameraId = request.parameter;
        for (Dialog& dialog : m_dialogs)
            dialog.showVideo(*clip);
        queueEvent(Event::CameraChanged);
    }
}

void SimulatedGateway::carryOutCommand(const Request& command)
{
    if (command.code == kPanelInfo && command.text == "video: setKeyframe") {
        for (Dialog& dialog : m_dialogs)
            dialog.media().sendKeyFrame();
    }

    std::vector<int> numbers;
    for (const std::string& piece : kelo::Utility::split(command.text, '-'))
        numbers.push_back(kelo::Utility::parseNumber<int>(piece).value_or(-1));
    if (numbers.size() != 3)
        return;

    if (command.code == kSetMelody) {
        for (BellButton& button : m_building.bellButtons) {
            if (button.callType == numbers[2] && (button.callType == 0 ? button.id : button.callNumber) == numbers[0])
                button.melody = numbers[1];
        }
    } else if (command.code == kSetForwarding) {
        for (Forwarding& forwarding : m_building.forwardings) {
            if (forwarding.buttonId == numbers[0] && forwarding.id == numbers[2])
                forwarding.active = numbers[1] == 1;
        }
        queueEvent(Event::ForwardingsChanged);
    }
}

void SimulatedGateway::queueEvent(Event event)
{
    std::string body = fmt::format("05{:02X}", static_cast<int>(event));
    if (event == Event::CameraChanged)
        body += "000000" + toHex(std::to_string(m_building.currentCameraId));
    m_events.push(body);
}

std::vector<Request> SimulatedGateway::matching(Request::Type type, std::optional<int> code) const
{
    std::vector<Request> requests;
    std::ranges::copy_if(m_channel.log(), std::back_inserter(requests), [&](const Request& request) {
        return request.type == type && request.code == code.value_or(request.code);
    });
    return requests;
}

void SimulatedGateway::showLog() const
{
    const auto& log = m_sip.log();
    fmt::print(stderr, "--- the gateway's SIP log ends with:\n");
    for (std::size_t i = log.size() - std::min(log.size(), kShownLogEntries); i < log.size(); ++i) {
        const SipMessage& message = log[i];
        fmt::print(stderr, "{:8.3f} s {} {} ({}) {:.4}{}\n",
                   std::chrono::duration<double>(message.time - log.front().time).count(),
                   message.fromPanel ? "panel:  " : "gateway:", message.text.substr(0, message.text.find('\r')),
                   message.method, message.isRequest("MESSAGE") ? message.body : "", message.repeated ? " again" : "");
    }
}

} // namespace test::gateway
