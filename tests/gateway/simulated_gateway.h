#pragma once

#include "gateway/call.h"
#include "gateway/channel.h"
#include "gateway/discovery.h"
#include "gateway/melody_server.h"
#include "gateway/registrar.h"

namespace test::gateway {

enum class Event {
    ConfigurationChanged = 1,
    StatusOn = 3,
    StatusOff = 4,
    CallsGoOn = 5, ///< restarts the calls' time-outs
    RingTonesChanged = 8,
    FloorCall = 9,
    CameraChanged = 12, ///< carries the building's current camera
    PlayRingTone = 14,
    ForwardingsChanged = 18,
};

/// A door-communication gateway at `kGatewayAddress`, for isolated tests. The panel, be it in this process or a program
/// that the test starts, is at `kPanelAddress` and logs in as `kUser` with `kPassword`.
///
///     auto call = gateway.ring("Entrance");
///     call.awaitAnswered();
///     EXPECT_TRUE(call.hearsMicrophone());
///
/// It carries out what it is asked: it switches cameras, sends key frames, and stores melodies and forwardings. It runs
/// in real time on a thread of its own; any thread may use it. Every `await` throws when its patience is over. If the
/// test has failed, the end of the SIP log is shown.
///
/// It shares no SIP, record or cipher code with the product, so that one mistake cannot hide in both.
class SimulatedGateway {
public:
    using Patience = std::chrono::milliseconds;

    explicit SimulatedGateway(Building building = {});
    ~SimulatedGateway();

    Building building();
    /// Tells the panel nothing; `announce` does.
    void change(const std::function<void(Building&)>& edit);
    /// Events arrive in their order, despite any loss.
    void announce(Event event);

    bool isRegistered();
    /// Waits until `count` REGISTERs, refreshes included, have been accepted since construction.
    void awaitRegistrations(int count = 1, Patience patience = kPatience);
    void awaitUnregistered(Patience patience = kPatience);

    /// A door call from the bell button of that name, with the camera of the door station of that name.
    Call ring(const std::string& button);
    /// The same, with `offer` as the body of the INVITE and its type; without either as the offer shape has it, and an
    /// offer of the gateway's media then as `offering` describes them. The header lines of `offer` are added either
    /// way.
    Call ringOffering(const std::string& button, const Content& offer, Offering offering = {});
    /// A call from the home station of that name, which may be another panel.
    Call ringFromInside(const std::string& station);
    /// A floor call as an INVITE, with an offer as `ringOffering` takes it.
    Call ringFloor(const std::string& button, const Content& offer = {});
    /// A floor call as an event, after which the panel asks for the name.
    void announceFloorCall(const std::string& button);
    /// Any From display text.
    Call ringAs(const std::string& display, std::optional<Clip> clip = {});

    void setPickup(Pickup pickup);
    /// How long `Pickup::Answers` rings before it answers, of the panel's calls from now on.
    void setAnswerDelay(Patience delay);
    /// Of the panel's calls from now on.
    void setAnswerShape(AnswerShape shape);
    /// Of the calls from now on, either way.
    void setPayloadTypes(PayloadTypes payloadTypes);
    /// Where the calls from now on, either way, take and send their voice: `kGatewayAddress`, or `kGatewayMediaAddress`
    /// in the audio stream's own c= line.
    void setAudioAddress(const std::string& address);
    /// Of the gateway's calls from now on.
    void setOfferShape(OfferShape shape);
    /// The oldest call of the panel's that no `awaitCall` has returned yet. Whom it is for: `progress().invite.uri`.
    Call awaitCall(Patience patience = kPatience);
    /// The same without waiting.
    std::optional<Call> nextCall();

    /// What came through the channel, oldest first and refused ones included; `code` narrows it.
    std::vector<Request> requests(Request::Type type, std::optional<int> code = {});
    /// Waits until there are `count` such requests and returns the last of these.
    Request awaitRequest(Request::Type type, int code, std::size_t count = 1, Patience patience = kPatience);
    std::size_t doorOpenings() { return requests(Request::Action, kOpenDoor).size(); }
    /// The two keys agreed in each exchange so far.
    std::vector<std::string> channelKeys();
    /// Waits until no exchange is open and the panel has answered every body and event.
    void awaitIdle(Patience patience = kPatience);

    /// Both directions, with repetitions and what the faults then lost.
    std::vector<SipMessage> sipLog();
    /// The panel's requests of that method, without repetitions.
    std::vector<SipMessage> received(const std::string& method);
    std::vector<HttpRequest> httpLog();

    /// Each replaces the earlier ones; `{}` heals.
    void setFaults(Faults faults);
    void setMelodyFaults(MelodyFaults faults);
    void setDiscoveryReplies(std::vector<std::string> replies);
    void setLinkUp(bool up) { m_network.setLinkUp(up); }
    /// Forgets the registration, the calls and whatever is under way, without a word. The logs and faults stay.
    void restart();

    /// Any body, in order with the events. Returns when the panel has answered.
    void sendMessage(const std::string& body);
    /// A MESSAGE from `kOtherHostAddress` whose From header names the gateway. Returns the panel's status.
    int sendMessageFromOtherHost(const std::string& body);
    /// An INVITE with an offer from `kOtherHostAddress` whose From header names the gateway; with `{}` a PCMU offer of
    /// its own. Returns the panel's first status above 100, and ends what it began: a failure is acknowledged, a call
    /// that rings is cancelled.
    int ringFromOtherHost(const std::string& display, const Content& offer = {});
    /// Any bytes, once, to the panel's SIP port.
    void sendDatagram(const std::string& bytes);

private:
    /// An offer of `{}` leaves the body to the offer shape.
    Call place(const std::string& display, std::optional<Clip> clip, const Content& offer = {}, Offering offering = {});
    void handleRequest(const SipMessage& request);
    void takeCall(const SipMessage& invite);
    Dialog& addDialog(std::optional<Clip> clip, bool forked = false);
    std::optional<Clip> clipOf(int cameraId) const;
    void carryOut(const Request& request);
    void carryOutCommand(const Request& command);
    void queueEvent(Event event);
    std::vector<Request> matching(Request::Type type, std::optional<int> code) const;
    void showLog() const;

    Building m_building;
    Faults m_faults;
    Network m_network;
    EventLoop m_loop;
    SipEndpoint m_sip;
    Registrar m_registrar;
    Channel m_channel;
    Outbox m_events;
    MelodyServer m_melodies;
    Discovery m_discovery;
    std::deque<Dialog> m_dialogs;
    std::deque<Dialog*> m_unclaimedCalls;
    Pickup m_pickup = Pickup::Answers;
    Patience m_answerDelay{};
    AnswerShape m_answerShape = AnswerShape::SdpInRinging;
    PayloadTypes m_payloadTypes;
    std::string m_audioAddress = kGatewayAddress;
    OfferShape m_offerShape = OfferShape::InInvite;
    std::optional<Clip> m_recallClip;
};

} // namespace test::gateway
