// The descriptions of a call as the gateway sees the panel take them: what it answers, and where and how its media go.

#include "system/gateway_call.h"

#include "settings.h"
#include "support/offers.h"
#include "utility.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using namespace test;
using namespace test::gateway;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

using GatewayDescriptions = GatewayCall;

/// How long after its 200 to a hold, or after its BYE, the panel's microphone may still be under way.
constexpr auto kSettling = 100ms;

Content sdpOf(std::string body)
{
    return {.type = "application/sdp", .body = std::move(body)};
}

/// A description's origin line, with its version apart.
struct Origin {
    std::vector<std::string> fields; ///< all but the version
    unsigned long version = 0;
};

/// Empty without one.
Origin originOf(const std::string& sdp)
{
    const std::size_t begin = sdp.find("\r\no=");
    if (begin == std::string::npos)
        return {};
    const std::size_t line = begin + 2;
    Origin origin;
    origin.fields = kelo::Utility::split(sdp.substr(line, sdp.find("\r\n", line) - line), ' ');
    if (origin.fields.size() > 2) {
        origin.version = kelo::Utility::parseNumber<unsigned long>(origin.fields[2]).value_or(0);
        origin.fields.erase(origin.fields.begin() + 2);
    }
    return origin;
}

/// Its m= lines without "m=", in their order.
std::vector<std::string> mediaLinesOf(const std::string& sdp)
{
    std::vector<std::string> lines;
    for (const std::string& line : kelo::Utility::split(sdp, std::string("\r\n"))) {
        if (line.starts_with("m="))
            lines.push_back(line.substr(2));
    }
    return lines;
}

// A phone's hold key: it offers to send alone, or nothing, and takes the call back with an offer to do both. The panel
// still plays what a phone that sends alone sends, such as music.
TEST_F(GatewayDescriptions, AHeldDoorCallSendsNothingUntilItIsTakenBackAndGoesOnTalking)
{
    const struct {
        const char* offered;
        const char* answered;
        bool plays;
    } holds[] = {{"sendonly", "recvonly", true}, {"inactive", "inactive", false}};
    connect();
    const auto call = ring();
    accept(call);
    panel.await(kDisplayState, Display::DoorCall);
    const std::size_t shown = panel.client.writesTo(kDisplayState).size();

    for (const auto& hold : holds) {
        SCOPED_TRACE(hold.offered);
        const SipMessage held = call.reinvite(sdpOf(call.sdp({.direction = hold.offered})));
        EXPECT_EQ(held.status, 200);
        EXPECT_THAT(held.body, HasSubstr(fmt::format("a={}\r\n", hold.answered)));
        EXPECT_TRUE(call.microphoneFallsSilent());
        const Ear heldEar = speaker();
        EXPECT_TRUE(hold.plays ? heldEar.awaitTone(kVoiceHz) : heldEar.awaitSilence());

        const auto resuming = Clock::now();
        const SipMessage resumed = call.reinvite(sdpOf(call.sdp()));
        EXPECT_EQ(resumed.status, 200);
        EXPECT_THAT(resumed.body, Not(HasSubstr(hold.answered)));
        expectTalking(call, speaker(), kPcmu);
        EXPECT_EQ(call.packetsBetween(held.time + kSettling, resuming), 0);
    }
    EXPECT_EQ(panel.client.writesTo(kDisplayState).size(), shown);

    hangUp();
    call.awaitBye();
    expectIdleAfter(call);
}

// A relay, or a phone with one address for its signalling and another for its media, gives the audio stream a c= line
// of its own, in an offer and in an answer alike.
TEST_F(GatewayDescriptions, TheMicrophoneGoesToTheAudioStreamsOwnAddressInADoorCallAndInItsCallBack)
{
    gateway.setAudioAddress(kGatewayMediaAddress);
    panel.store(ruv::keys::RECALL_TIMEOUT, "300");
    connect();
    const auto call = ring();
    const Ear voice = speaker();
    accept(call);
    expectTalking(call, voice, kPcmu);
    call.hangUp();
    panel.await(kDisplayState, Display::WaitForRecall);

    const Ear recalledVoice = speaker();
    panel.tap(kCallButton);
    const auto recall = gateway.awaitCall();
    panel.await(kDisplayState, Display::DoorCall);
    expectTalking(recall, recalledVoice, kPcmu);
    hangUp();
    recall.awaitBye();
    panel.await(kDisplayState, Display::WaitForRecall);
}

// Only the rtpmap line names the law of a dynamic payload type; the answer keeps the offer's number, and so does the
// sound either way.
TEST_F(GatewayDescriptions, ADoorCallOfferingMuLawUnderADynamicTypeRingsAndTalksUnderThatType)
{
    constexpr int kDynamicMuLaw = 96;
    gateway.setPayloadTypes({.audio = kDynamicMuLaw});
    connect();
    const Ear ringing = bell();
    const auto call = ring();
    EXPECT_TRUE(ringing.awaitTone(melodyHz(kEntranceMelody)));

    const Ear voice = speaker();
    accept(call);
    EXPECT_THAT(call.progress().answerSdp, HasSubstr("m=audio 10500 RTP/AVP 96\r\n"));
    EXPECT_THAT(call.progress().answerSdp, HasSubstr("a=rtpmap:96 PCMU/8000\r\n"));
    expectTalking(call, voice, kDynamicMuLaw);
    hangUp();
    call.awaitBye();
    expectIdleAfter(call);
}

// A re-INVITE that the panel cannot take is refused as a new INVITE would be, and leaves the call as it was; one
// without an offer then hears the panel's offer, under the origin of its answer, and the ACK answers it.
TEST_F(GatewayDescriptions, RefusedReinvitesChangeNothingAndOneWithoutAnOfferHearsAnOfferThatTheAckAnswers)
{
    connect();
    const auto call = ring();
    accept(call);
    const struct {
        const char* what;
        Content offer;
        int status;
        const char* says;
    } refusals[] = {
        {"G.729 alone", sdpOf(call.sdp({.g729Alone = true})), 488, "\r\nWarning: 305 "},
        {"a text", {.type = "text/plain", .body = "hold"}, 415, "\r\nAccept: application/sdp\r\n"},
        {"an offer beside ISUP", offerBesideIsup(call.sdp({.direction = "sendonly"})), 415,
         "\r\nAccept: application/sdp\r\n"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        const SipMessage response = call.reinvite(refusal.offer);
        EXPECT_EQ(response.status, refusal.status);
        EXPECT_THAT(response.text, HasSubstr(refusal.says));
        expectTalking(call, speaker(), kPcmu);
    }

    const Origin answered = originOf(call.progress().answerSdp);
    const SipMessage offered = call.reinvite(Content{});
    EXPECT_EQ(offered.status, 200);
    // The gateway's offer named µ-law alone; the panel's own offer names both laws.
    EXPECT_THAT(offered.body, HasSubstr("a=rtpmap:8 PCMA/8000\r\n"));
    const Origin origin = originOf(offered.body);
    EXPECT_EQ(origin.fields, answered.fields);
    EXPECT_GT(origin.version, answered.version);
    expectTalking(call, speaker(), kPcmu);
    EXPECT_EQ(call.progress().end, CallProgress::None);

    hangUp();
    call.awaitBye();
    expectIdleAfter(call);
}

// As a gateway that bridges a browser offers, with its ICE candidates and ssrc lines, and as one that would take the
// answer in a body of several parts.
TEST_F(GatewayDescriptions, OffersOfARealSizeAndOneThatAcceptsMultipartBodiesAreTalkedThrough)
{
    const std::string lines90 = browserAttributes(60, 20, kGatewayAddress);
    const std::string lines300 = browserAttributes(50, 240, kGatewayAddress);
    const struct {
        const char* what;
        Content headers;
        std::string_view attributes;
    } offers[] = {
        {"5 KB in 90 lines", {}, lines90},
        {"12 KB in 300 lines", {}, lines300},
        {"an Accept of multipart bodies", {.headers = "Accept: multipart/mixed, application/sdp\r\n"}, {}},
    };
    connect();
    for (const auto& offer : offers) {
        SCOPED_TRACE(offer.what);
        const auto call = gateway.ringOffering("Entrance", offer.headers, {.audioAttributes = offer.attributes});
        panel.await(kDisplayState, Display::IncomingDoorCall);
        accept(call);
        expectTalking(call, speaker(), kPcmu);
        hangUp();
        call.awaitBye();
        expectIdleAfter(call);
    }
}

// A re-INVITE without an offer hears the call's own streams offered again, in their order; an ACK whose answer does not
// match them stream for stream leaves nothing agreed, and the panel hangs up. Its session ends as the BYE goes, and the
// microphone falls silent then, however late the gateway answers the BYE.
TEST_F(GatewayDescriptions,
       AnOfferToAReinviteWithoutOneKeepsTheStreamsOrderAndAnAckThatAnswersOtherStreamsEndsTheCallAsItsByeGoes)
{
    connect();
    const auto call = gateway.ringOffering("Entrance", {}, {.videoFirst = true});
    panel.await(kDisplayState, Display::IncomingDoorCall);
    call.awaitRinging();
    accept(call);

    const SipMessage offered = call.reinviteWithoutOffer(sdpOf(call.sdp({.videoFirst = true})));
    EXPECT_EQ(offered.status, 200);
    EXPECT_THAT(mediaLinesOf(offered.body), ElementsAre(fmt::format("video {} RTP/AVP 103", kVideoPort),
                                                        StartsWith(fmt::format("audio {} RTP/AVP 0 8", kAudioPort))));
    expectTalking(call, speaker(), kPcmu);
    EXPECT_EQ(call.progress().end, CallProgress::None);

    // µ-law alone would be playable, but the panel's offer has a video stream as well.
    gateway.setFaults({.byeAnswerDelay = 3s});
    EXPECT_EQ(call.reinviteWithoutOffer(sdpOf(call.sdp({.audioAlone = true}))).status, 200);
    call.awaitBye();
    const Clock::time_point byeSent = gateway.received("BYE").back().time;
    std::optional<Clock::time_point> byeAnswered;
    ASSERT_TRUE(eventually([&] {
        for (const SipMessage& message : gateway.sipLog()) {
            if (!byeAnswered && !message.fromPanel && message.method == "BYE" && message.status == 200)
                byeAnswered = message.time;
        }
        return byeAnswered.has_value();
    }));
    EXPECT_EQ(call.packetsBetween(byeSent + kSettling, *byeAnswered), 0);
    gateway.setFaults({});
    expectIdleAfter(call);
    expectNextDoorCallRings();
}

// The gateway writes H.264 under a dynamic type without rtpmap, and its ACKs answer the panel's offers with that
// description again: the call keeps its sound and its picture through every re-INVITE without an offer.
TEST_F(GatewayDescriptions, ADoorCallWhoseAcksRepeatTheGatewaysDescriptionKeepsItsSoundAndPictureThroughReinvites)
{
    constexpr int kUnmappedH264 = 96;
    gateway.setPayloadTypes({.video = kUnmappedH264});
    connect();
    const auto call = gateway.ringOffering("Entrance", {}, {.unmappedVideo = true});
    panel.await(kDisplayState, Display::IncomingDoorCall);
    call.awaitRinging();
    accept(call);
    panel.await(kVideoShown, 1);

    for (int reinvite = 1; reinvite <= 2; ++reinvite) {
        SCOPED_TRACE(reinvite);
        const SipMessage offered = call.reinviteWithoutOffer(sdpOf(call.sdp({.unmappedVideo = true})));
        EXPECT_EQ(offered.status, 200);
        EXPECT_THAT(mediaLinesOf(offered.body),
                    ElementsAre(StartsWith(fmt::format("audio {} RTP/AVP 0 8", kAudioPort)),
                                fmt::format("video {} RTP/AVP {}", kVideoPort, kUnmappedH264)));
        expectTalking(call, speaker(), kPcmu);
        EXPECT_TRUE(panel.hardware.awaitMovingPicture());
        EXPECT_EQ(call.progress().end, CallProgress::None);
    }
    EXPECT_EQ(panel.client.get(kVideoShown), "1");

    hangUp();
    call.awaitBye();
    expectIdleAfter(call);
}

// The phone picks up with an answer that names nothing of the panel's offer, so nobody would hear anybody.
TEST_F(GatewayDescriptions, ACallBackAnsweredInAFormatThatThePanelDidNotOfferEndsAsUnansweredAndTheNextDoorCallRings)
{
    gateway.setAnswerShape(AnswerShape::ForeignAnswer);
    talkUntilTheGatewayHangsUp();

    const std::size_t shown = panel.client.writesTo(kDisplayState).size();
    panel.tap(kCallButton);
    const auto recall = gateway.awaitCall();
    recall.awaitBye();
    EXPECT_TRUE(recall.progress().acknowledged);
    // As a call back that hears "busy".
    panel.await(kDisplayState, Display::Busy);
    panel.await(kDisplayState, Display::Idle);
    const std::vector<std::string> states = panel.client.writesTo(kDisplayState);
    EXPECT_THAT(std::vector(states.begin() + static_cast<long>(shown), states.end()),
                Not(testing::Contains(std::to_string(static_cast<long>(Display::DoorCall)))));
    EXPECT_EQ(recall.microphone().packets, 0);
    expectNextDoorCallRings();
}

} // namespace
