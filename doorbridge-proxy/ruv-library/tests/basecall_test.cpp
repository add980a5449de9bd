#include "basecall.h"

#include "sipagent/agent.h"
#include "sipagent/headers.h"
#include "support/manual_dispatcher.h"
#include "support/sipp.h"
#include "support/temp_root.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <osipparser2/sdp_message.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <type_traits>

namespace {

/// The free function that a member function is under its symbol, with the object as its first argument.
template <typename>
struct Unbound;
template <typename Result, typename Class, typename... Arguments>
struct Unbound<Result (Class::*)(Arguments...)> {
    using Type = Result(Class*, Arguments...);
};

} // namespace

// The agent's send of a call's answer, which this program's link wraps. Its symbol names the parameters but not the
// return type, which the link would let change unseen, so both functions take their whole type from the member's, and
// any change to it fails the compile here.
using SendCallAnswer = Unbound<decltype(&sip::Agent::sendCallAnswer)>::Type;
SendCallAnswer realSendCallAnswer asm("__real_" AGENT_SEND_CALL_ANSWER);
SendCallAnswer wrappedSendCallAnswer asm("__wrap_" AGENT_SEND_CALL_ANSWER);

namespace {

using namespace ruv;
using namespace std::chrono_literals;
using S = test::Sipp;
using testing::ElementsAre;

/// 0 without a description or an audio line.
int audioPort(const sip::Sdp& sdp)
{
    const char* port = sdp ? sdp_message_m_port_get(sdp.get(), 0) : nullptr;
    return port ? std::atoi(port) : 0;
}

/// While it lives, the re-INVITE with that CSeq is cancelled just as the call hands the agent its 2xx, after the call
/// has built it: a moment that nothing outside the call reaches otherwise. The CANCEL comes in as from SIPp, which
/// hears the agent's 200 to it and the 487, and the agent has taken it before it is asked to send the 2xx.
class CancelledAsItsAnswerGoes {
public:
    explicit CancelledAsItsAnswerGoes(int cseq)
    {
        const std::lock_guard lock(s_mutex);
        s_cseq = cseq;
        s_result.reset();
    }
    ~CancelledAsItsAnswerGoes()
    {
        const std::lock_guard lock(s_mutex);
        s_cseq.reset();
    }
    CancelledAsItsAnswerGoes(const CancelledAsItsAnswerGoes&) = delete;
    CancelledAsItsAnswerGoes& operator=(const CancelledAsItsAnswerGoes&) = delete;

    /// What the agent returned for that 2xx; nothing until the call has handed it over.
    std::optional<int> result() const
    {
        const std::lock_guard lock(s_mutex);
        return s_result;
    }

    /// Every answer of the program's calls, on SipWorker.
    static int send(sip::Agent& agent, int tid, sip::Message answer)
    {
        if (!answer || !sip::isSuccess(answer->status_code) || !isDue(sip::cseqOf(*answer)))
            return realSendCallAnswer(&agent, tid, std::move(answer));
        agent.receive(cancelOf(*answer), {"127.0.0.1", S::kPort});
        const int result = realSendCallAnswer(&agent, tid, std::move(answer));
        const std::lock_guard lock(s_mutex);
        s_result = result;
        return result;
    }

private:
    /// Once.
    static bool isDue(int cseq)
    {
        const std::lock_guard lock(s_mutex);
        if (s_cseq != cseq)
            return false;
        s_cseq.reset();
        return true;
    }

    /// A 2xx names the request that it answers as a CANCEL must: by its top Via, From, To, Call-ID and CSeq.
    static std::string cancelOf(const osip_message& answer)
    {
        return fmt::format("CANCEL sip:panel@127.0.0.1:{} SIP/2.0\r\nVia: {}\r\nFrom: {}\r\nTo: {}\r\n"
                           "Call-ID: {}\r\nCSeq: {} CANCEL\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n",
                           sip::kDefaultPort, sip::written(osip_via_to_str, &sip::topVia(answer)),
                           sip::written(osip_from_to_str, answer.from), sip::written(osip_to_to_str, answer.to),
                           sip::callIdOf(answer), sip::cseqOf(answer));
    }

    static inline std::mutex s_mutex;
    static inline std::optional<int> s_cseq;
    static inline std::optional<int> s_result;
};

/// Another address of the panel's while it lives, as when it has learnt the one at which the gateway reaches it.
class OtherLocalAddress : public SipBaseEventHandler {
public:
    explicit OtherLocalAddress(const std::string& address) : m_before(getLocalIp()) { setLocalIp(address); }
    ~OtherLocalAddress() override { setLocalIp(m_before); }

private:
    const std::string m_before;
};

class CallWithSipp : public testing::Test {
protected:
    ~CallWithSipp() override
    {
        if (call) {
            call->setStateCallback(nullptr);
            call->setRemoteMediaCallback(nullptr);
        }
    }

    void prepare(const std::vector<std::string>& steps)
    {
        sipp.emplace(m_root.path(), steps);
        call = BaseCall::outgoing("panel", "sip:TR-1@127.0.0.1", S::kUri, 0, {});
        watch();
    }

    void dial(const std::vector<std::string>& steps)
    {
        prepare(steps);
        ASSERT_GT(call->dial(), 0);
    }

    /// Dials again, afresh, a far end that answers with `responses` and awaits the ACK and the BYE.
    void dialAnswered(const std::vector<std::string>& responses)
    {
        std::vector<std::string> steps{S::expect("INVITE")};
        steps.insert(steps.end(), responses.begin(), responses.end());
        steps.insert(steps.end(), {S::expect("ACK"), S::expect("BYE"), S::reply(200)});
        states.clear();
        farEndPorts.clear();
        dial(steps);
    }

    void getCalled(const std::vector<std::string>& steps)
    {
        std::promise<std::shared_ptr<IBaseCall>> offered;
        SipBaseEventHandler listener;
        listener.registerForEvent({.type = sip::kCallInvite}, [&](const sip::Event& invite) {
            const RemoteDescription offer =
                invite.request ? RemoteDescription::fromRequest(*invite.request) : RemoteDescription();
            offered.set_value(BaseCall::incoming(invite, BaseCall::callerOf(invite), offer, "panel1", {}));
        });
        sipp.emplace(m_root.path(), steps);
        auto future = offered.get_future();
        ASSERT_EQ(future.wait_for(test::kPatience), std::future_status::ready);
        call = future.get();
        watch();
    }

    bool reaches(IBaseCall::STATE state)
    {
        return dispatcher.runUntil([&] { return !states.empty() && states.back() == state; });
    }

private:
    void watch()
    {
        call->setStateCallback([this](auto state, IBaseCall* changed) {
            const int port = audioPort(changed->getRemoteSdp());
            dispatcher.post([=, this] {
                states.push_back(state);
                farEndPorts.push_back(port);
            });
        });
        call->setRemoteMediaCallback([this](const MediaAgreement& media) {
            dispatcher.post([this, port = media.audio.port] { toldPorts.push_back(port); });
        });
    }

    test::TempRoot m_root;

protected:
    test::ManualDispatcher dispatcher;
    std::optional<S> sipp;
    std::shared_ptr<IBaseCall> call;
    std::vector<IBaseCall::STATE> states;
    /// The far end's audio port as each state was told, 0 while it has none.
    std::vector<int> farEndPorts;
    /// The audio port of each description that the call told later.
    std::vector<int> toldPorts;
};

TEST_F(CallWithSipp, RingsWithItsSdpAndAnswersReinvitesWithoutChangingState)
{
    const std::string foreignAudio = "v=0\no=door 1 1 IN IP4 127.0.0.1\ns=-\nt=0 0\nm=audio 4000 RTP/AVP 18\n";
    getCalled({S::request("INVITE", 1, S::sdp(), "TR|M=5|Gate|Miller"), S::expect(100),
               S::expect(180, "m=audio 10500 RTP/AVP 8 0[[:cntrl:]]"),
               S::expect(200, "m=audio 10500 RTP/AVP 8 0[[:cntrl:]]"), S::request("ACK", 1),
               S::request("INVITE", 2, S::sdp()), S::expect(100), S::expect(200, "m=audio 10500"), S::request("ACK", 2),
               S::request("INVITE", 3, S::sdp(foreignAudio)), S::expect(100), S::expect(488), S::request("ACK", 3),
               S::request("BYE", 4), S::expect(200)});
    const sip::Sdp firstOffer = call->getRemoteSdp();
    call->ringing();
    call->answer(200);

    ASSERT_TRUE(reaches(IBaseCall::CLOSED));
    EXPECT_THAT(states, ElementsAre(IBaseCall::INVITE, IBaseCall::ACCEPTED, IBaseCall::CLOSED));
    EXPECT_EQ(call->getButtonName(), "Miller");
    EXPECT_NE(call->getRemoteSdp(), firstOffer);
    EXPECT_EQ(sip::toText(*call->getRemoteSdp()), sip::toText(*firstOffer));
    EXPECT_TRUE(sipp->succeeds());
}

TEST_F(CallWithSipp, AnswersWithItsSdpAlsoWhenItNeverRang)
{
    getCalled({S::request("INVITE", 1, S::sdp()), S::expect(100),
               S::expect(200, "m=audio 10500 RTP/AVP 8 0[[:cntrl:]]"), S::request("ACK", 1), S::request("BYE", 2),
               S::expect(200)});
    call->answer(200);

    ASSERT_TRUE(reaches(IBaseCall::CLOSED));
    ASSERT_TRUE(call->getLocalSdp());
    EXPECT_THAT(sip::toText(*call->getLocalSdp()), testing::HasSubstr("o=josua 0 0 IN IP4 127.0.0.1"));
    EXPECT_TRUE(sipp->succeeds());
}

// To an INVITE without SDP the 200 brings the offer of the panel's own calls, with its own user rather than the
// one that the INVITE names, and the ACK answers it.
TEST_F(CallWithSipp, OffersInThe200ToAnInviteWithoutSdpAndTalksToTheAnswerInTheAck)
{
    const std::string answer = "v=0\no=door 1 1 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio 4002 RTP/AVP "
                               "8\nm=video 0 RTP/AVP 103\n";
    getCalled({S::request("INVITE", 1), S::expect(100), S::expect(180, "Content-Length: *0"),
               S::expect(200, "Content-Type: application/sdp"), S::request("ACK", 1, S::sdp(answer)),
               S::request("BYE", 2), S::expect(200)});
    EXPECT_FALSE(call->getRemoteSdp());
    call->ringing();
    call->answer(200);

    ASSERT_TRUE(reaches(IBaseCall::CLOSED));
    EXPECT_THAT(states, ElementsAre(IBaseCall::INVITE, IBaseCall::ACCEPTED, IBaseCall::CLOSED));
    EXPECT_THAT(farEndPorts, ElementsAre(0, 4002, 4002));
    const sip::Sdp offer = call->getLocalSdp();
    ASSERT_TRUE(offer);
    EXPECT_STREQ(sdp_message_o_username_get(offer.get()), "panel1");
    EXPECT_STREQ(sdp_message_s_name_get(offer.get()), "A conversation");
    std::vector<std::string> media;
    for (int i = 0; sdp_message_m_media_get(offer.get(), i); ++i) {
        std::string formats;
        for (int j = 0; const char* format = sdp_message_m_payload_get(offer.get(), i, j); ++j)
            formats += fmt::format(" {}", format);
        media.push_back(fmt::format("{} {}{}", sdp_message_m_media_get(offer.get(), i),
                                    sdp_message_m_port_get(offer.get(), i), formats));
    }
    EXPECT_THAT(media, ElementsAre("audio 10500 0 8 101", "video 11500 103"));
    EXPECT_TRUE(sipp->succeeds());
}

// The call ends as its BYE goes, before the far end answers it.
TEST_F(CallWithSipp, HangsUpWhenTheAckBringsNoAnswerToItsOfferAndEndsAsTheByeGoes)
{
    const std::string g729 = "v=0\no=door 1 1 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio 4002 RTP/AVP "
                             "18\nm=video 0 RTP/AVP 103\n";
    for (const std::string& ack : {std::string(), S::sdp(g729)}) {
        SCOPED_TRACE(ack);
        states.clear();
        getCalled({S::request("INVITE", 1), S::expect(100), S::expect(200, "Content-Type: application/sdp"),
                   S::request("ACK", 1, ack), S::expect("BYE"), S::reply(200)});
        std::optional<std::vector<IBaseCall::STATE>> toldBeforeByeAnswer;
        SipBaseEventHandler listener;
        listener.registerForEvent({.type = sip::kCallMessageAnswered},
                                  [&](const sip::Event&) { dispatcher.post([&] { toldBeforeByeAnswer = states; }); });
        call->answer(200);

        ASSERT_TRUE(reaches(IBaseCall::CLOSED));
        EXPECT_THAT(states, ElementsAre(IBaseCall::INVITE, IBaseCall::CLOSED));
        EXPECT_FALSE(call->getRemoteSdp());
        EXPECT_TRUE(sipp->succeeds());
        ASSERT_TRUE(dispatcher.runUntil([&] { return toldBeforeByeAnswer.has_value(); }));
        EXPECT_EQ(*toldBeforeByeAnswer, states);
        call->setStateCallback(nullptr);
        call.reset();
    }
}

// RFC 3264: a re-INVITE is refused as a new INVITE would be, and the call goes on with what it had agreed. One without
// an offer hears ours, under the dialog's origin, and the answer in its ACK reaches the media, as a changed offer does;
// a description that is written anew but agrees on the same media does not.
TEST_F(CallWithSipp, RefusesReinvitesAsInvitesAndOffersToOneWithoutAnOffer)
{
    const auto offer = [](int port, int version = 2) {
        return S::sdp(fmt::format("v=0\no=door 1 {} IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\n"
                                  "m=audio {} RTP/AVP 0\n",
                                  version, port));
    };
    const std::string g729 =
        "v=0\no=door 1 2 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio 4002 RTP/AVP 18\n";
    // The caller's offer lists 101 without saying what it is, so telephone events take a number of their own.
    const std::string ourOffer = "o=josua 0 1 IN IP4 127.0.0.1.*m=audio 10500 RTP/AVP 0 8 96[[:cntrl:]]";
    getCalled({S::request("INVITE", 1, S::sdp()),
               S::expect(100),
               S::expect(200),
               S::request("ACK", 1),
               S::request("INVITE", 2, S::sdp(g729)),
               S::expect(100),
               S::expect(488, "Warning: 305 127.0.0.1 "),
               S::request("ACK", 2),
               S::request("INVITE", 3, "Content-Type: text/plain\n\nhold"),
               S::expect(100),
               S::expect(415, "Accept: application/sdp"),
               S::request("ACK", 3),
               S::request("INVITE", 4),
               S::expect(100),
               S::expect(200, ourOffer),
               S::request("ACK", 4, offer(4002)),
               S::request("INVITE", 5),
               S::expect(100),
               S::expect(200, ourOffer),
               S::request("ACK", 5, offer(4002)),
               S::request("INVITE", 6, offer(4002, 3)),
               S::expect(100),
               S::expect(200, "o=josua 0 2 IN IP4"),
               S::request("ACK", 6),
               S::request("INVITE", 7, offer(4004, 4)),
               S::expect(100),
               S::expect(200, "o=josua 0 2 IN IP4"),
               S::request("ACK", 7),
               S::request("BYE", 8),
               S::expect(200)});
    call->answer(200);

    ASSERT_TRUE(reaches(IBaseCall::CLOSED));
    EXPECT_THAT(states, ElementsAre(IBaseCall::INVITE, IBaseCall::ACCEPTED, IBaseCall::CLOSED));
    EXPECT_THAT(toldPorts, ElementsAre(4002, 4004));
    EXPECT_EQ(audioPort(call->getRemoteSdp()), 4004);
    EXPECT_TRUE(sipp->succeeds());
}

// RFC 3264: a re-INVITE that comes while the panel's own offer awaits its answer in the ACK hears 491 and changes
// nothing, whether it brings an offer or leaves the offer to the panel. The 200 goes on being repeated until that ACK,
// whose answer still reaches the media, after an INVITE and after a re-INVITE without an offer alike.
TEST_F(CallWithSipp, RefusesAReinviteThatCrossesItsOfferAndTakesTheAnswerInTheAck)
{
    const auto answer = [](int port) {
        return S::sdp(fmt::format("v=0\no=door 1 {0} IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\n"
                                  "m=audio {0} RTP/AVP 8\nm=video 0 RTP/AVP 103\n",
                                  port));
    };
    getCalled({S::request("INVITE", 1),
               S::expect(100),
               S::expect(200, "Content-Type: application/sdp"),
               S::request("INVITE", 2, S::sdp()),
               S::expect(100),
               S::expect(491),
               S::request("ACK", 2),
               S::request("ACK", 1, answer(4002)),
               S::request("INVITE", 3),
               S::expect(100),
               S::expect(200, "Content-Type: application/sdp"),
               S::request("INVITE", 4, S::sdp()),
               S::expect(100),
               S::expect(491),
               S::request("ACK", 4),
               S::request("ACK", 3, answer(4004)),
               S::request("INVITE", 5),
               S::expect(100),
               S::expect(200, "Content-Type: application/sdp"),
               S::request("INVITE", 6),
               S::expect(100),
               S::expect(491),
               S::request("ACK", 6),
               S::expect(200, "CSeq: 5 INVITE"),
               S::request("ACK", 5, answer(4006)),
               S::request("BYE", 7),
               S::expect(200)});
    call->answer(200);

    ASSERT_TRUE(reaches(IBaseCall::CLOSED));
    EXPECT_THAT(states, ElementsAre(IBaseCall::INVITE, IBaseCall::ACCEPTED, IBaseCall::CLOSED));
    EXPECT_THAT(farEndPorts, ElementsAre(0, 4002, 4006));
    EXPECT_THAT(toldPorts, ElementsAre(4004, 4006));
    EXPECT_TRUE(sipp->succeeds());
}

// What a 2xx to a re-INVITE brings is taken up once it has gone. One whose re-INVITE is cancelled meanwhile leaves the
// call as the far end knows it, whether the 2xx answered the far end's offer or brought ours: the next re-INVITE hears
// 200, the answer that is the same as the first keeps the first one's version, the next offer counts from it, and the
// media hear only what the far end agreed.
TEST_F(CallWithSipp, TakesUpNothingOfAReinviteCancelledBeforeItsAnswerGoes)
{
    const auto offer = [](int version, int port, const char* formats) {
        return S::sdp(fmt::format("v=0\no=door 1 {} IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\n"
                                  "m=audio {} RTP/AVP {}\n",
                                  version, port, formats));
    };
    const struct {
        const char* shape;
        std::string cancelled;
        /// The version of the far end's next description, which counts the cancelled one's offer if it had one.
        int next;
    } cases[] = {
        {"with an offer", offer(2, 4010, "0"), 3},
        {"without an offer", {}, 2},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.shape);
        toldPorts.clear();
        const CancelledAsItsAnswerGoes cancelled(2);
        getCalled({S::request("INVITE", 1, offer(1, 4000, "8 0")), S::expect(100), S::expect(200, "o=josua 0 0 IN IP4"),
                   S::request("ACK", 1), S::requestIn("reinvite", "INVITE", 2, each.cancelled), S::expect(100),
                   S::expectIn("reinvite", 200, "CSeq: 2 CANCEL"), S::expect(487), S::requestIn("reinvite", "ACK", 2),
                   S::request("INVITE", 3, offer(each.next, 4012, "8 0")), S::expect(100),
                   S::expect(200, "o=josua 0 0 IN IP4"), S::request("ACK", 3), S::request("INVITE", 4), S::expect(100),
                   S::expect(200, "o=josua 0 1 IN IP4 .*m=audio 10500 RTP/AVP"),
                   S::request("ACK", 4, offer(each.next + 1, 4014, "8")), S::request("BYE", 5), S::expect(200)});
        call->answer(200);

        ASSERT_TRUE(reaches(IBaseCall::CLOSED));
        EXPECT_THAT(toldPorts, ElementsAre(4012, 4014));
        EXPECT_THAT(cancelled.result(), testing::Optional(testing::Ne(OSIP_SUCCESS)));
        EXPECT_TRUE(sipp->succeeds());
        call->setStateCallback(nullptr);
        call->setRemoteMediaCallback(nullptr);
        call.reset();
    }
}

// RFC 3264: a dynamic number keeps its codec for the whole session, also after an offer that no longer names it.
TEST_F(CallWithSipp, OffersNoCodecUnderANumberThatTheSessionGaveAnother)
{
    const std::string first = "v=0\no=door 1 1 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\n"
                              "m=audio 4000 RTP/AVP 0 8 101\na=rtpmap:101 G7221/16000\n"
                              "m=video 4002 RTP/AVP 103\na=rtpmap:103 VP8/90000\n";
    const std::string second = "v=0\no=door 1 2 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\n"
                               "m=audio 4000 RTP/AVP 0 8\nm=video 4002 RTP/AVP 98\na=rtpmap:98 VP8/90000\n";
    const std::string answer = "v=0\no=door 1 3 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\n"
                               "m=audio 4000 RTP/AVP 0\nm=video 0 RTP/AVP 96\n";
    getCalled({S::request("INVITE", 1, S::sdp(first)), S::expect(100), S::expect(200), S::request("ACK", 1),
               S::request("INVITE", 2, S::sdp(second)), S::expect(100), S::expect(200), S::request("ACK", 2),
               S::request("INVITE", 3), S::expect(100),
               S::expect(200, "m=audio 10500 RTP/AVP 0 8 96[[:cntrl:]].*m=video 11500 RTP/AVP 96[[:cntrl:]]"),
               S::request("ACK", 3, S::sdp(answer)), S::request("BYE", 4), S::expect(200)});
    call->answer(200);
    ASSERT_TRUE(reaches(IBaseCall::CLOSED));
    EXPECT_TRUE(sipp->succeeds());
}

// RFC 3264: the panel's descriptions keep the dialog's first origin, the answer's or its own offer's, and count their
// changes; a stream that the far end declines stays declined.
TEST_F(CallWithSipp, KeepsOneOriginInEachDialogAndRaisesItsVersionWithEachChange)
{
    const std::string withoutVideo = "v=0\no=door 1 2 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\n"
                                     "m=audio 4000 RTP/AVP 8 0 101\nm=video 0 RTP/AVP 96\n";
    getCalled({S::request("INVITE", 1, S::sdp()), S::expect(100), S::expect(180, "o=josua 0 0 IN IP4"),
               S::expect(200, "o=josua 0 0 IN IP4"), S::request("ACK", 1), S::request("INVITE", 2, S::sdp()),
               S::expect(100), S::expect(200, "o=josua 0 0 IN IP4"), S::request("ACK", 2),
               S::request("INVITE", 3, S::sdp(withoutVideo)), S::expect(100),
               S::expect(200, "o=josua 0 1 IN IP4 .*m=video 0 RTP/AVP 96[[:cntrl:]]"), S::request("ACK", 3),
               S::request("BYE", 4), S::expect(200)});
    call->ringing();
    call->answer(200);
    ASSERT_TRUE(reaches(IBaseCall::CLOSED));
    EXPECT_TRUE(sipp->succeeds());
    call->setStateCallback(nullptr);

    const std::string answer = "v=0\no=door 1 1 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio 4002 RTP/AVP "
                               "8\nm=video 0 RTP/AVP 103\n";
    getCalled({S::request("INVITE", 1), S::expect(100), S::expect(200, "o=panel1 0 0 IN IP4"),
               S::request("ACK", 1, S::sdp(answer)), S::request("INVITE", 2, S::sdp()), S::expect(100),
               S::expect(200, "o=panel1 0 1 IN IP4 127.0.0.1.*s=conversation"), S::request("ACK", 2),
               S::request("BYE", 3), S::expect(200)});
    call->answer(200);
    ASSERT_TRUE(reaches(IBaseCall::CLOSED));
    EXPECT_TRUE(sipp->succeeds());
    call->setStateCallback(nullptr);

    dial({S::expect("INVITE", "o=panel 0 0 IN IP4"), S::reply(200, S::sdp(answer)), S::expect("ACK"),
          S::requestBack("INVITE", 2, S::sdp()), S::expect(100), S::expect(200, "o=panel 0 1 IN IP4.*s=conversation"),
          S::requestBack("ACK", 2), S::requestBack("BYE", 3), S::expect(200)});
    ASSERT_TRUE(reaches(IBaseCall::CLOSED));
    EXPECT_TRUE(sipp->succeeds());
}

// Its offers and its answers alike name the address that the panel had as the dialog began.
TEST_F(CallWithSipp, NamesOneAddressInEveryDescriptionOfADialog)
{
    const std::string address = "c=IN IP4 127.0.0.1[[:cntrl:]]";
    const std::string answer = "v=0\no=door 1 1 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio 4002 RTP/AVP "
                               "8\nm=video 0 RTP/AVP 103\n";
    getCalled({S::request("INVITE", 1), S::expect(100), S::expect(200, address), S::request("ACK", 1, S::sdp(answer)),
               S::request("INVITE", 2, S::sdp()), S::expect(100), S::expect(200, address), S::request("ACK", 2),
               S::request("INVITE", 3), S::expect(100), S::expect(200, address), S::request("ACK", 3, S::sdp()),
               S::request("BYE", 4), S::expect(200)});
    const OtherLocalAddress moved("192.0.2.9");
    call->answer(200);
    ASSERT_TRUE(reaches(IBaseCall::CLOSED));
    EXPECT_TRUE(sipp->succeeds());
}

TEST_F(CallWithSipp, DeclinesWhenItIsReleasedUnanswered)
{
    getCalled({S::request("INVITE", 1), S::expect(100), S::expect(603), S::request("ACK", 1)});
    call.reset();
    EXPECT_TRUE(sipp->succeeds());
}

TEST_F(CallWithSipp, KeepsTheSdpOfTheRingingAndHangsUpAtItsCappedTimeout)
{
    dial({S::expect("INVITE", "Subject: talk"), S::reply(180, S::sdp(S::kAnswer)), S::reply(183), S::reply(200),
          S::expect("ACK"), S::expect("BYE"), S::reply(200)});
    call->setTimeout(200s);
    ASSERT_TRUE(reaches(IBaseCall::ACCEPTED));
    EXPECT_TRUE(call->getRemoteSdp());
    EXPECT_EQ(call->dial(), -1);

    dispatcher.advance(139s);
    call->resetTimeout();
    dispatcher.advance(139s);
    EXPECT_TRUE(call->isActive());
    dispatcher.advance(1s);
    EXPECT_THAT(states, ElementsAre(IBaseCall::CREATE, IBaseCall::RINGING, IBaseCall::ACCEPTED, IBaseCall::CLOSED));
    EXPECT_TRUE(sipp->succeeds());
}

// Until the answer, the far end is the first description that comes. The dialog that answers is the call, also when
// a forking proxy has passed on the early dialogs of others, and a 200 that comes before any 180 counts as both.
TEST_F(CallWithSipp, TakesTheAnswerOfTheDialogThatAnswersAndRingsBeforeAnAnswerThatCameAlone)
{
    const auto answer = [](int port) {
        return S::sdp(fmt::format("v=0\no=door 1 1 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\n"
                                  "m=audio {} RTP/AVP 8\nm=video 0 RTP/AVP 103\n",
                                  port));
    };
    const auto fork = [](int status, const std::string& rest) { return S::reply(status, rest, "", "fork"); };
    const struct {
        const char* shape;
        std::vector<std::string> responses;
        int ringingPort;
        int answeredPort;
    } cases[] = {
        {"in the 180 and the 200", {S::reply(180, answer(4000)), S::reply(200, answer(4002))}, 4000, 4002},
        {"in the 200 only", {S::reply(180), S::reply(200, answer(4002))}, 0, 4002},
        {"in a 183", {S::reply(183, answer(4000)), S::reply(180), S::reply(200)}, 4000, 4000},
        {"in a 200 without a 180", {S::reply(100), S::reply(200, answer(4002))}, 4002, 4002},
        {"a fork's 183, then the 200's",
         {fork(183, answer(4004)), S::reply(180), S::reply(200, answer(4002))},
         4004,
         4002},
        {"a fork's 183, then the own 180's",
         {fork(183, answer(4004)), S::reply(180, answer(4000)), S::reply(200)},
         4004,
         4000},
        {"a fork's 183 only", {fork(183, answer(4004)), S::reply(200)}, 4004, 4004},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.shape);
        dialAnswered(each.responses);
        ASSERT_TRUE(reaches(IBaseCall::ACCEPTED));
        EXPECT_THAT(states, ElementsAre(IBaseCall::CREATE, IBaseCall::RINGING, IBaseCall::ACCEPTED));
        EXPECT_THAT(farEndPorts, ElementsAre(0, each.ringingPort, each.answeredPort));
        call->setStateCallback(nullptr);
        call.reset();
        EXPECT_TRUE(sipp->succeeds());
    }
}

// Nobody would hear anything, or the answer is not one to the offer: the call ends as one that nobody answers, and its
// media never learn the answer.
TEST_F(CallWithSipp, HangsUpAnAnswerThatTakesNoneOfItsOfferAsIfNobodyHadAnswered)
{
    const std::string g729 = S::sdp("v=0\no=door 1 1 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio 4002 "
                                    "RTP/AVP 18\nm=video 0 RTP/AVP 103\n");
    // A-law alone would be playable, but it leaves the offer's video stream unanswered.
    const std::string oneStream =
        S::sdp("v=0\no=door 1 1 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio 4002 RTP/AVP 8\n");
    const struct {
        const char* shape;
        std::vector<std::string> responses;
        std::vector<IBaseCall::STATE> states;
    } cases[] = {
        {"in the 200",
         {S::reply(180), S::reply(200, g729)},
         {IBaseCall::CREATE, IBaseCall::RINGING, IBaseCall::REJECTED}},
        {"in a 200 without a 180", {S::reply(200, g729)}, {IBaseCall::CREATE, IBaseCall::REJECTED}},
        {"in the 183 that a 200 without one follows",
         {S::reply(183, g729), S::reply(200)},
         {IBaseCall::CREATE, IBaseCall::RINGING, IBaseCall::REJECTED}},
        {"in a 200 that answers one stream of the two",
         {S::reply(200, oneStream)},
         {IBaseCall::CREATE, IBaseCall::REJECTED}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.shape);
        dialAnswered(each.responses);
        ASSERT_TRUE(reaches(IBaseCall::REJECTED));
        EXPECT_EQ(states, each.states);
        EXPECT_THAT(farEndPorts, testing::Each(0));
        EXPECT_TRUE(sipp->succeeds());
        EXPECT_FALSE(call->getRemoteSdp());
        call->setStateCallback(nullptr);
        call.reset();
    }
}

TEST_F(CallWithSipp, TellsARefusalFromItsOwnCancel)
{
    dial({S::expect("INVITE"), S::reply(486), S::expect("ACK")});
    EXPECT_TRUE(reaches(IBaseCall::REJECTED));
    EXPECT_TRUE(sipp->succeeds());

    dial({S::expect("INVITE"), S::reply(100), S::expect("CANCEL"), S::reply(200), S::reply(487, "", "1 INVITE"),
          S::expect("ACK")});
    call->terminate();
    EXPECT_TRUE(reaches(IBaseCall::CLOSED));
    EXPECT_TRUE(sipp->succeeds());
}

TEST_F(CallWithSipp, CancelsAnInviteThatLeftAfterItsTermination)
{
    prepare({S::expect("INVITE"), S::reply(100), S::expect("CANCEL"), S::reply(200), S::reply(487, "", "1 INVITE"),
             S::expect("ACK")});
    call->terminate();
    call->dial();
    EXPECT_TRUE(reaches(IBaseCall::CLOSED));
    EXPECT_TRUE(sipp->succeeds());
}

} // namespace

int wrappedSendCallAnswer(sip::Agent* agent, int tid, sip::Message answer)
{
    return CancelledAsItsAnswerGoes::send(*agent, tid, std::move(answer));
}
// Were the member's parameters no longer these, the definition above would be an overload of its own, and this fails.
static_assert(std::is_same_v<decltype(wrappedSendCallAnswer), SendCallAnswer>);
