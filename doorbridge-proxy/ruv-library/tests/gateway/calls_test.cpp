#include "gateway_client.h"
#include "support/offers.h"
#include "support/text.h"

#include <fmt/format.h>

#include <future>

namespace {

using namespace test;
using namespace test::gateway;
using ruv::IBaseCall;
using testing::ElementsAre;
using testing::HasSubstr;

/// An offer from the gateway with these media lines.
Content offerOf(const std::string& media)
{
    return {.type = "application/sdp",
            .body = "v=0\r\no=gateway 1 1 IN IP4 192.0.2.1\r\ns=call\r\nc=IN IP4 192.0.2.1\r\nt=0 0\r\n" + media};
}

class ClientCalls : public GatewayClient {
protected:
    ClientCalls() { connectAndLoad(); }

    /// Takes the reported call and accepts it.
    std::shared_ptr<IBaseCall> accept(const Call& far)
    {
        auto call = reports.takeCall();
        reports.takeUntil("showing");
        call->ringing();
        call->answer(200);
        far.awaitAnswered();
        return call;
    }

    Call dial(const std::shared_ptr<IBaseCall>& call)
    {
        session->addCall(call->dial(), call);
        return gateway.awaitCall();
    }
};

TEST_F(ClientCalls, EachKindOfCallerIsReportedAsWhatItIs)
{
    gateway.ring("Entrance");
    EXPECT_THAT(reports.takeUntil("showing"), ElementsAre("door call Entrance: melody 3", "showing camera 1"));
    gateway.ring("Back door");
    EXPECT_THAT(reports.takeUntil("showing"), ElementsAre("door call Back door: melody 4", "showing camera 0"));
    gateway.ringFromInside("Kitchen");
    EXPECT_THAT(reports.takeUntil("showing"), ElementsAre("internal call Kitchen: melody 5", "showing camera 0"));
    gateway.ringFromInside("Studio");
    EXPECT_THAT(reports.takeUntil("showing"), ElementsAre("panel call Studio: melody 6", "showing camera 0"));

    EXPECT_EQ(gateway.ringFloor("Landing").awaitRefusal(), 603);
    EXPECT_THAT(reports.take(), ElementsAre("floor call Landing: melody 7"));
    // Nobody talks in a floor call, so an offer that the panel cannot take rings its bell all the same.
    EXPECT_EQ(gateway.ringFloor("Landing", offerOf("m=audio 4000 RTP/AVP 18\r\n")).awaitRefusal(), 603);
    EXPECT_THAT(reports.take(), ElementsAre("floor call Landing: melody 7"));
}

TEST_F(ClientCalls, ADoorCallRingsWithItsSdpAndOutlivesALostAckAndAReinvite)
{
    gateway.setFaults({.repetition = 1, .drop = [lost = 0](const SipMessage& message) mutable {
                           return message.isRequest("ACK") && lost++ == 0;
                       }});
    const Call far = gateway.ring("Entrance");
    const auto call = accept(far);
    EXPECT_THAT(far.progress().panelSdp, HasSubstr("c=IN IP4 192.0.2.2\r\nt=0 0\r\nm=audio 10500 RTP/AVP 0\r\n"));
    ASSERT_TRUE(reaches(call, IBaseCall::ACCEPTED));

    EXPECT_EQ(far.reinvite(), 200);
    call->requestKeyframe();
    EXPECT_EQ(gateway.awaitRequest(Request::Command, kPanelInfo, 2).text, "video: setKeyframe");
    EXPECT_THAT(openDoor(), ElementsAre("opened true"));
    EXPECT_EQ(call->getState(), IBaseCall::ACCEPTED);

    call->terminate();
    far.awaitBye();
    EXPECT_TRUE(reaches(call, IBaseCall::CLOSED));
}

/// The panel's first response of that status to the call's INVITE.
SipMessage responseOf(SimulatedGateway& gateway, const Call& far, int status)
{
    for (const SipMessage& message : gateway.sipLog()) {
        if (message.fromPanel && message.method == "INVITE" && message.status == status &&
            message.callId == far.progress().invite.callId)
            return message;
    }
    throw std::runtime_error("no such response");
}

// RFC 3264: what the panel cannot take is refused before anything rings, with a status that says why; only an INVITE
// without a body leaves the offer to the panel. So is what is too large to read. A host that no list names is refused
// whatever it offers.
TEST_F(ClientCalls, AnOfferThatThePanelCannotTakeIsRefusedBeforeAnythingRings)
{
    const std::string elsewhere =
        fmt::format("\r\nWarning: 301 {} \"Incompatible network address formats\"\r\n", kPanelAddress);
    const struct {
        const char* what;
        Content offer;
        int status;
        std::string says; ///< in the response to the gateway
        std::string_view source = kGatewayAddress;
        bool behindLineEnd = false;
    } cases[] = {
        {"G.729 alone", offerOf("m=audio 4000 RTP/AVP 18\r\n"), 488, "Warning: 305 "},
        {"G.729 with video", offerOf("m=audio 4000 RTP/AVP 18\r\nm=video 4002 RTP/AVP 103\r\n"), 488,
         "Incompatible media format"},
        {"every stream at port 0", offerOf("m=audio 0 RTP/AVP 0\r\nm=video 0 RTP/AVP 103\r\n"), 488, "Warning: 305 "},
        {"sound at an IPv6 address beside the picture",
         offerOf("m=audio 4000 RTP/AVP 0\r\nc=IN IP6 2001:db8::1\r\nm=video 4002 RTP/AVP 103\r\n"), 488, elsewhere},
        {"sound at a group address alone", offerOf("m=audio 4000 RTP/AVP 0\r\nc=IN IP4 233.252.0.1/127\r\n"), 488,
         elsewhere},
        {"a text", {.type = "text/plain", .body = "m=audio 4000 RTP/AVP 0\r\n"}, 415, "Accept: application/sdp"},
        {"an offer beside ISUP", offerBesideIsup(offerOf("m=audio 4000 RTP/AVP 0\r\n").body), 415,
         "Accept: application/sdp"},
        {"an offer of thousands of lines", offerOf("m=audio 4000 RTP/AVP 0\r\n" + repeated("a=x\r\n", 2000)), 513,
         "Message Too Large"},
        {"an INVITE beyond 16 KB", offerOf("m=audio 4000 RTP/AVP 0\r\n" + browserAttributes(220, 0, kGatewayAddress)),
         513, "Message Too Large"},
        {"an INVITE beyond 16 KB behind a line end",
         offerOf("m=audio 4000 RTP/AVP 0\r\n" + browserAttributes(220, 0, kGatewayAddress)), 513, "Message Too Large",
         kGatewayAddress, true},
        {"a description that cannot be read",
         {.type = "application/sdp", .body = "no description"},
         400,
         "Bad Request"},
        {"a body without its type", {.body = offerOf("m=audio 4000 RTP/AVP 0\r\n").body}, 400, "Bad Request"},
        {"an offer that the panel takes, from another host", {}, 403, "", kOtherHostAddress},
        {"G.729 alone, from another host", offerOf("m=audio 4000 RTP/AVP 18\r\n"), 403, "", kOtherHostAddress},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        if (each.source == kOtherHostAddress) {
            // Its first response above 100, so nothing rang.
            EXPECT_EQ(gateway.ringFromOtherHost("TR|M=3|Entrance|Entrance|", each.offer), each.status);
            continue;
        }
        gateway.setFaults({.leadingLineEnd = each.behindLineEnd});
        const Call far = gateway.ringOffering("Entrance", each.offer);
        EXPECT_EQ(far.awaitRefusal(), each.status);
        EXPECT_FALSE(far.progress().rang);
        EXPECT_THAT(responseOf(gateway, far, each.status).text, HasSubstr(each.says));
    }

    gateway.ring("Entrance");
    EXPECT_THAT(reports.takeUntil("showing"), ElementsAre("door call Entrance: melody 3", "showing camera 1"));
}

// Another panel of the building calls straight from its own host, which its home station's address names.
TEST_F(ClientCalls, AnotherPanelCallsFromTheHostThatItsHomeStationNamesAndNoOtherHostMay)
{
    const std::string display = fmt::format("RUVC|CAM=0|M=1|studio|{}", kOtherHostAddress);
    EXPECT_EQ(gateway.ringFromOtherHost(display), 403);

    const auto reloadHomeStations = [this](const std::vector<HomeStation>& stations, const std::string& last) {
        gateway.change([&](Building& building) { building.homeStations = stations; });
        session->requestConfiguration(ruv::ITEM_HOME_STATIONS);
        reports.takeUntil(last);
    };
    reloadHomeStations({{21, "Kitchen"}, {22, "Studio", fmt::format("<sip:studio@{}>", kOtherHostAddress)}},
                       "home station 22");
    auto call = std::async(std::launch::async, [&] { return gateway.ringFromOtherHost(display); });
    EXPECT_THAT(reports.takeUntil("showing"), ElementsAre("panel call Studio: melody 6", "showing camera 0"));
    reports.takeCall()->answer(486);
    EXPECT_EQ(call.get(), 486);

    reloadHomeStations({{21, "Kitchen"}}, "home station 21");
    EXPECT_EQ(gateway.ringFromOtherHost(display), 403);
    EXPECT_EQ(trace.count("may not start anything refused"), 2);
}

// A phone that declines video keeps it declined in the 180 and in the 200.
TEST_F(ClientCalls, AStreamOfferedAtPort0StaysAtPort0InEveryAnswer)
{
    const Call far = gateway.ringOffering("Entrance", offerOf("m=audio 4000 RTP/AVP 0\r\nm=video 0 RTP/AVP 96\r\n"));
    const auto call = accept(far);
    const std::string ringing = responseOf(gateway, far, 180).body;
    EXPECT_THAT(ringing, HasSubstr("m=audio 10500 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\nm=video 0 RTP/AVP 96\r\n"));
    EXPECT_EQ(responseOf(gateway, far, 200).body, ringing);
    call->terminate();
    far.awaitBye();
}

TEST_F(ClientCalls, TheCallerCancelsOrHangsUpAndThenRefreshesGoOn)
{
    const Call cancelled = gateway.ring("Entrance");
    const auto missed = reports.takeCall();
    reports.takeUntil("showing");
    cancelled.hangUp();
    EXPECT_EQ(cancelled.awaitRefusal(), 487);
    EXPECT_TRUE(reaches(missed, IBaseCall::CANCELLED));

    const Call far = gateway.ring("Entrance");
    const auto call = accept(far);
    session->refreshRegistration();
    EXPECT_EQ(trace.count("call exists, no refresh registration will be done"), 1);
    far.hangUp();
    EXPECT_TRUE(reaches(call, IBaseCall::CLOSED));

    openDoor();
    session->refreshRegistration();
    gateway.awaitRegistrations(2);
}

TEST_F(ClientCalls, ACallLastsAsLongAsTheGatewayKeepsItAlive)
{
    const Call far = gateway.ring("Entrance");
    const auto call = accept(far);
    clock->advance(100s);
    gateway.announce(Event::CallsGoOn);
    gateway.awaitIdle();
    clock->advance(139s);
    EXPECT_TRUE(call->isActive());

    clock->advance(1s);
    EXPECT_EQ(call->getState(), IBaseCall::CLOSED);
    far.awaitBye();
}

TEST_F(ClientCalls, EachOutgoingCallGoesToItsAddress)
{
    gateway.setFaults({.challengesEverything = true});
    const std::vector<std::pair<std::string, std::function<std::shared_ptr<IBaseCall>()>>> targets = {
        {"sip:TR-11@192.0.2.1", [&] { return session->callDoorByName("Entrance"); }},
        {"sip:CC-9@192.0.2.1", [&] { return session->callCam(3); }},
        {"sip:IC-21@192.0.2.1", [&] { return session->callInternal(21); }},
        {"sip:studio@192.0.2.1", [&] { return session->callInternalByName("Studio"); }},
        {"sip:RI@192.0.2.1", [&] { return session->recallGateway(); }},
    };
    for (const auto& [uri, create] : targets) {
        SCOPED_TRACE(uri);
        const auto call = create();
        ASSERT_TRUE(call);
        const Call far = dial(call);
        EXPECT_EQ(far.progress().invite.uri, uri);
        far.awaitAnswered();
        ASSERT_TRUE(reaches(call, IBaseCall::ACCEPTED));
        EXPECT_TRUE(call->getRemoteSdp());

        call->terminate();
        far.awaitBye();
        EXPECT_TRUE(reaches(call, IBaseCall::CLOSED));
    }
}

TEST_F(ClientCalls, AnOutgoingCallEndsWhenBusyOrUnanswered)
{
    gateway.setPickup(Pickup::Busy);
    const auto busy = session->callDoor(11);
    dial(busy);
    EXPECT_TRUE(reaches(busy, IBaseCall::REJECTED));

    for (const Pickup pickup : {Pickup::Rings, Pickup::Stalls}) {
        gateway.setPickup(pickup);
        const auto call = session->callDoor(11);
        call->setTimeout(30s);
        const Call far = dial(call);
        clock->advance(30s);
        far.awaitCancel();
        EXPECT_FALSE(call->isActive());
    }
}

} // namespace
