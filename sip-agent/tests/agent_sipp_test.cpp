#include "agent_fixture.h"
#include "support/sipp.h"
#include "support/temp_root.h"

namespace {

using namespace sip;
using namespace std::chrono_literals;
using S = test::Sipp;

const std::string kChallenge = R"(WWW-Authenticate: Digest realm="house", nonce="4711")";
const std::string kQopChallenge = kChallenge + R"(, qop="auth-int,auth", opaque="o", algorithm=MD5)";

class AgentWithSipp : public AgentFixture {
protected:
    AgentWithSipp() { agent->setCredentials("panel", "secret"); }

    void play(const std::vector<std::string>& steps) { m_sipp.emplace(m_root.path(), steps); }
    bool playedThrough() { return m_sipp->succeeds(); }

    int startRegistration()
    {
        const int rid = agent->addRegistration(kPanel, "sip:127.0.0.1:5070");
        EXPECT_EQ(agent->sendRegister(rid, 60s), 0);
        return rid;
    }

private:
    test::TempRoot m_root;
    std::optional<S> m_sipp;
};

TEST_F(AgentWithSipp, RegistersWithDigestWithAndWithoutQop)
{
    for (const std::string& challenge : {kChallenge, kQopChallenge}) {
        play({S::expect("REGISTER", "Expires: 60"), S::reply(401, challenge),
              S::expectAuthorized("REGISTER", "panel", "secret"), S::reply(200)});
        const int rid = startRegistration();

        EXPECT_EQ(next(kRegistrationFailure).response->status_code, 401);
        EXPECT_EQ(next(kRegistrationSuccess).rid, rid);
        EXPECT_TRUE(playedThrough()) << challenge;
    }
}

TEST_F(AgentWithSipp, GivesUpOnAWrongPassword)
{
    play({S::expect("REGISTER"), S::reply(401, kChallenge), S::expect("REGISTER", "Authorization"),
          S::reply(401, kChallenge), S::expect("REGISTER", "CSeq: 3 .*Expires: 0"), S::reply(200)});
    const int rid = startRegistration();
    next(kRegistrationFailure);
    next(kRegistrationFailure);

    agent->sendRegister(rid, 0s); // SIPp would have met a third attempt first.
    next(kRegistrationSuccess);
    EXPECT_TRUE(playedThrough());
}

TEST_F(AgentWithSipp, RefreshesBeforeTheGrantedTimeEnds)
{
    play({S::expect("REGISTER"), S::reply(200, "Expires: 1"), S::expect("REGISTER", "CSeq: 2 .*Expires: 60"),
          S::reply(200)});
    startRegistration();
    next(kRegistrationSuccess);
    next(kRegistrationSuccess);
    EXPECT_TRUE(playedThrough());
}

// The session hears neither the 423 nor the challenge of the REGISTER that follows it. Every later REGISTER asks for
// the registrar's shortest binding, an unregistration excepted.
TEST_F(AgentWithSipp, AsksForTheShortestBindingThatTheRegistrarNames)
{
    play({S::expect("REGISTER", "Expires: 60"), S::reply(401, kChallenge),
          S::expectAuthorized("REGISTER", "panel", "secret"), S::reply(423, "Min-Expires: 120"),
          S::expect("REGISTER", "CSeq: 3 .*Expires: 120"), S::reply(401, kChallenge),
          S::expectAuthorized("REGISTER", "panel", "secret"), S::reply(200, "Expires: 1"),
          S::expect("REGISTER", "CSeq: 5 .*Expires: 120"), S::reply(200),
          S::expect("REGISTER", "CSeq: 6 .*Expires: 120"), S::reply(200), S::expect("REGISTER", "CSeq: 7 .*Expires: 0"),
          S::reply(200)});
    const int rid = startRegistration();
    EXPECT_EQ(next(kRegistrationFailure).response->status_code, 401);
    next(kRegistrationSuccess);
    next(kRegistrationSuccess); // the agent's own refresh, before the granted second ends

    EXPECT_EQ(agent->sendRegister(rid, 60s), 0);
    next(kRegistrationSuccess);
    EXPECT_EQ(agent->sendRegister(rid, 0s), 0);
    next(kRegistrationSuccess);
    EXPECT_TRUE(playedThrough());
}

// The session counts the first challenge as the one that the agent answers by itself.
TEST_F(AgentWithSipp, ReportsTheChallengeOfARegistrarThatNamesItsShortestBindingFirst)
{
    play({S::expect("REGISTER", "Expires: 60"), S::reply(423, "Min-Expires: 120"),
          S::expect("REGISTER", "CSeq: 2 .*Expires: 120"), S::reply(401, kChallenge),
          S::expectAuthorized("REGISTER", "panel", "secret"), S::reply(401, kChallenge)});
    startRegistration();
    EXPECT_EQ(next(kRegistrationFailure).response->status_code, 401);
    EXPECT_EQ(next(kRegistrationFailure).response->status_code, 401); // a wrong password
    EXPECT_TRUE(playedThrough());
}

TEST_F(AgentWithSipp, ReportsA423ThatNamesNoLongerBindingWithinADay)
{
    const std::vector<std::vector<std::string>> registrars = {
        {S::reply(423)},
        {S::reply(423, "Min-Expires: 60")},
        {S::reply(423, "Min-Expires: 86401")},
        {S::reply(423, "Min-Expires: two minutes")},
        {S::reply(423, "Min-Expires: 86400"), S::expect("REGISTER", "Expires: 86400"),
         S::reply(423, "Min-Expires: 86400")},
        {S::reply(423, "Min-Expires: 120"), S::expect("REGISTER", "Expires: 120"), S::reply(423, "Min-Expires: 180")},
    };
    for (const auto& registrar : registrars) {
        std::vector<std::string> steps = {S::expect("REGISTER", "Expires: 60")};
        steps.insert(steps.end(), registrar.begin(), registrar.end());
        play(steps);
        startRegistration();
        EXPECT_EQ(next(kRegistrationFailure).response->status_code, 423) << registrar.front();
        EXPECT_TRUE(playedThrough()) << registrar.front();
    }

    // Nor is an unregistration ever lengthened.
    play({S::expect("REGISTER", "Expires: 0"), S::reply(423, "Min-Expires: 120")});
    EXPECT_EQ(agent->sendRegister(agent->addRegistration(kPanel, "sip:127.0.0.1:5070"), 0s), 0);
    EXPECT_EQ(next(kRegistrationFailure).response->status_code, 423);
    EXPECT_TRUE(playedThrough());
}

TEST_F(AgentWithSipp, ReportsTheAnswerToAChallengedMessageUnderItsFirstTid)
{
    play({S::expect("MESSAGE", "01AB"), S::reply(401, kQopChallenge), S::expectAuthorized("MESSAGE", "panel", "secret"),
          S::reply(200)});
    Message message = agent->buildRequest("MESSAGE", kPanel, S::kUri);
    setBody(*message, "text/plain", "01AB");
    const int tid = agent->sendMessage(std::move(message));

    const Event answered = next(kMessageAnswered);
    EXPECT_EQ(answered.tid, tid);
    EXPECT_EQ(answered.requestBody(), "01AB");
    EXPECT_TRUE(playedThrough());
}

TEST_F(AgentWithSipp, ReceivesAMessage)
{
    play({S::request("MESSAGE", 1, "Content-Type: text/plain\n\n050E"), S::expect(200)});
    const Event message = next(kMessageNew);
    EXPECT_THAT(message.requestBody(), testing::Optional(testing::StartsWith("050E")));
    EXPECT_EQ(message.source, "127.0.0.1");

    EXPECT_EQ(agent->answerRequest(message.tid, 200), 0);
    EXPECT_LT(agent->answerRequest(message.tid, 200), 0);
    EXPECT_TRUE(playedThrough());
}

TEST_F(AgentWithSipp, TakesACallAndAReinviteUntilTheCallerHangsUp)
{
    play({S::request("INVITE", 1, S::sdp()), S::expect(100), S::expect(180), S::expect(200), S::request("ACK", 1),
          S::request("INVITE", 2), S::expect(100), S::expect(200), S::request("ACK", 2), S::request("BYE", 3),
          S::expect(200)});
    const Event invite = next(kCallInvite);
    answer(invite, 180);
    answer(invite, 200);
    next(kCallAck);

    const Event reinvite = next(kCallReinvite);
    EXPECT_EQ(reinvite.did, invite.did);
    answer(reinvite, 200);
    next(kCallAck);

    ending(kCallClosed, invite.cid);
    EXPECT_TRUE(playedThrough());
}

/// The audio port of the description in the event's request, or "none".
std::string audioPort(const Event& event)
{
    const Sdp sdp = event.request ? sdpOf(*event.request) : nullptr;
    const char* port = sdp ? sdp_message_m_port_get(sdp.get(), 0) : nullptr;
    return port ? port : "none";
}

// The call reads each description where it came: the offer in its INVITE or re-INVITE, the answer to its own offer in
// the ACK. The ACK of a refused re-INVITE ends that transaction and is not reported.
TEST_F(AgentWithSipp, ReportsEachDescriptionWithTheRequestThatBroughtIt)
{
    const std::string g729 = "v=0\no=door 1 2 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\n"
                             "m=audio 4002 RTP/AVP 18\n";
    play({S::request("INVITE", 1, S::sdp()), S::expect(100), S::expect(200), S::request("ACK", 1),
          S::request("INVITE", 2, S::sdp(g729)), S::expect(100), S::expect(488), S::request("ACK", 2),
          S::request("INVITE", 3), S::expect(100), S::expect(200), S::request("ACK", 3, S::sdp(g729)),
          S::request("BYE", 4), S::expect(200)});
    const Event invite = next(kCallInvite);
    EXPECT_EQ(audioPort(invite), "4000");
    answer(invite, 200);
    EXPECT_EQ(audioPort(next(kCallAck)), "none");

    const Event refused = next(kCallReinvite);
    EXPECT_EQ(audioPort(refused), "4002");
    answer(refused, 488);
    const Event offerless = next(kCallReinvite);
    EXPECT_EQ(audioPort(offerless), "none");
    answer(offerless, 200);
    EXPECT_EQ(audioPort(next(kCallAck)), "4002");

    ending(kCallClosed, invite.cid);
    EXPECT_TRUE(playedThrough());
}

TEST_F(AgentWithSipp, HangsUpAnAnsweredCallOnlyAfterTheAck)
{
    play({S::request("INVITE", 1), S::expect(100), S::expect(200), S::request("ACK", 1), S::expect("BYE"),
          S::reply(200)});
    const Event invite = next(kCallInvite);
    answer(invite, 200);
    agent->terminateCall(invite.cid);

    ending(kCallMessageAnswered, invite.cid);
    EXPECT_TRUE(playedThrough());
}

TEST_F(AgentWithSipp, TheCallerCancels)
{
    play({S::request("INVITE", 1), S::expect(100), S::request("CANCEL", 1), S::expect(200), S::expect(487),
          S::request("ACK", 1)});
    const Event invite = next(kCallInvite);
    ending(kCallCancelled, invite.cid);
    EXPECT_FALSE(agent->buildCallAnswer(invite.tid, 200));
    EXPECT_TRUE(playedThrough());
}

TEST_F(AgentWithSipp, RefusesACallAsBusyOrByTerminatingIt)
{
    for (const int status : {486, 603}) {
        play({S::request("INVITE", 1), S::expect(100), S::expect(status), S::request("ACK", 1)});
        const Event invite = next(kCallInvite);
        if (status == 603)
            agent->terminateCall(invite.cid);
        else
            answer(invite, status);
        ending(kCallClosed, invite.cid);
        EXPECT_TRUE(playedThrough()) << status;
    }
}

TEST_F(AgentWithSipp, PlacesAChallengedCallAndHangsUp)
{
    play({S::expect("INVITE"), S::reply(401, kChallenge), S::expect("ACK", "CSeq: 1 "),
          S::expectAuthorized("INVITE", "panel", "secret"), S::reply(100), S::reply(180, S::sdp()), S::reply(200),
          S::expect("ACK", "CSeq: 2 "), S::expect("BYE", "CSeq: 3 "), S::reply(200)});
    const int cid = dial(S::kUri);
    EXPECT_EQ(next(kCallProceeding).cid, cid);
    EXPECT_TRUE(sdpOf(*next(kCallRinging).response));
    EXPECT_EQ(agent->sendAck(next(kCallAnswered).did), 0);

    agent->terminateCall(cid);
    ending(kCallMessageAnswered, cid);
    EXPECT_TRUE(playedThrough());
}

TEST_F(AgentWithSipp, TheCalleeReinvitesAndHangsUp)
{
    play({S::expect("INVITE"), S::reply(200), S::expect("ACK"), S::requestBack("INVITE", 7, S::sdp()), S::expect(100),
          S::expect(200), S::requestBack("ACK", 7), S::requestBack("BYE", 8), S::expect(200)});
    const int cid = dial(S::kUri);
    agent->sendAck(next(kCallAnswered).did);
    answer(next(kCallReinvite), 200);
    next(kCallAck);
    ending(kCallClosed, cid);
    EXPECT_TRUE(playedThrough());
}

TEST_F(AgentWithSipp, TheCalleeIsBusy)
{
    play({S::expect("INVITE"), S::reply(486), S::expect("ACK")});
    EXPECT_EQ(ending(kCallRequestFailure, dial(S::kUri)).response->status_code, 486);
    EXPECT_TRUE(playedThrough());
}

TEST_F(AgentWithSipp, CancelsOnceTheCalleeHasResponded)
{
    play({S::expect("INVITE"), S::reply(180), S::expect("CANCEL"), S::reply(200), S::reply(487, "", "1 INVITE"),
          S::expect("ACK")});
    const int cid = dial(S::kUri);
    agent->terminateCall(cid);
    ending(kCallRequestFailure, cid);
    EXPECT_TRUE(playedThrough());
}

TEST_F(AgentWithSipp, HangsUpWhenTheAnswerCrossesTheCancel)
{
    play({S::expect("INVITE"), S::reply(180), S::expect("CANCEL"), S::reply(200), S::reply(200, "", "1 INVITE"),
          S::expect("ACK"), S::expect("BYE"), S::reply(200)});
    const int cid = dial(S::kUri);
    next(kCallRinging);
    agent->terminateCall(cid);
    ending(kCallMessageAnswered, cid);
    EXPECT_TRUE(playedThrough());
}

} // namespace
