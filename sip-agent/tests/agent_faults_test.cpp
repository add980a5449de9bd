#include "agent_fixture.h"
#include "sipagent/composer.h"
#include "sipagent/ids.h"
#include "sipagent/transactions.h"
#include "support/offers.h"
#include "support/process.h"
#include "support/trace_capture.h"

#include <fmt/format.h>
#include <sys/resource.h>

#include <future>
#include <random>

namespace {

using namespace sip;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::StartsWith;

constexpr const char* kDoor = "sip:door@127.0.0.1:5070";
const Endpoint kPeer{"127.0.0.1", 5070};

std::string request(std::string_view method, int call, std::string_view toTag = "", int cseq = 1)
{
    constexpr std::string_view kSdp = "v=0\r\no=door 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                                      "m=audio 4000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    return fmt::format("{0} sip:panel@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK{1}-{3}\r\n"
                       "From: \"TR|Gate\" <sip:door@127.0.0.1>;tag=a\r\nTo: <sip:panel@127.0.0.1>{2}\r\n"
                       "Call-ID: {1}@door\r\nCSeq: {3} {0}\r\nContact: <sip:door@127.0.0.1:5070>\r\n"
                       "Record-Route: <sip:127.0.0.1:5070;lr>\r\n"
                       "Content-Type: application/sdp\r\nContent-Length: {4}\r\n\r\n{5}",
                       method, call, toTag.empty() ? "" : fmt::format(";tag={}", toTag), cseq, kSdp.size(), kSdp);
}

std::string replaced(std::string text, std::string_view from, std::string_view to)
{
    return text.replace(text.find(from), from.size(), to);
}

/// The request with another body, after the header lines that announce it.
std::string withBody(std::string request, std::string_view announcement, std::string_view body)
{
    request.erase(request.find("Content-Type"));
    return fmt::format("{}{}\r\nContent-Length: {}\r\n\r\n{}", request, announcement, body.size(), body);
}

/// The far end is a bare socket, which loses, repeats and garbles at will.
class AgentWithFaults : public AgentFixture {
protected:
    void shortenTimeout(std::chrono::milliseconds timeout) { agent.emplace(Agent::Settings{.timeout = timeout}); }
    void send(std::string_view text) { sendDatagram(m_socket.get(), text, {"127.0.0.1"}); }

    /// The agent's next datagram. Until then it must have no event.
    std::string heard()
    {
        std::optional<Datagram> datagram;
        EXPECT_TRUE(test::eventually(
            [&] { return (datagram = receiveDatagram(m_socket.get())) || agent->waitForEvent(0ms).has_value(); }));
        return datagram.value().bytes;
    }

    /// Everything that has come so far.
    std::string heardAll() { return fmt::format("{}", fmt::join(heardEach(), "")); }

    /// The same, a datagram each.
    std::vector<std::string> heardEach()
    {
        std::vector<std::string> all;
        while (const auto datagram = receiveDatagram(m_socket.get()))
            all.push_back(datagram->bytes);
        return all;
    }

    /// Method, sequence number, To tag and request URI of each request, as "BYE 2 to c at sip:branch@127.0.0.2:5070".
    static std::vector<std::string> summaries(const std::vector<std::string>& requests)
    {
        std::vector<std::string> all;
        for (const std::string& text : requests) {
            const Message request = parseDatagram(text, kPeer);
            all.push_back(fmt::format("{} {} to {} at {}", methodOf(*request), cseqOf(*request), tagOf(*request->to),
                                      written(osip_uri_to_str, request->req_uri)));
        }
        return all;
    }

    static std::string responseTo(const std::string& text, int status, const Headers& headers = {},
                                  const std::string& tag = "b")
    {
        const Message response = Composer("peer", kPeer.port).response(*parseDatagram(text, kPeer), status, tag);
        addHeaders(*response, headers);
        return toText(*response);
    }

    /// The 200 of another phone that a proxy has forked the INVITE to. The proxy stays on the route, since nothing
    /// listens at the phone's contact.
    static std::string answerOfBranch(const std::string& invite, const std::string& tag)
    {
        std::string answer = responseTo(invite, 200, {{"Record-Route", "<sip:127.0.0.1:5070;lr>"}}, tag);
        const std::string_view contact = "Contact: <sip:door@127.0.0.1:5070>";
        return answer.replace(answer.find(contact), contact.size(), "Contact: <sip:branch@127.0.0.2:5070>");
    }

    static std::string toTagOf(const std::string& text) { return tagOf(*parseDatagram(text, kPeer)->to); }

private:
    kelo::UniqueFd m_socket = openUdpPort(kPeer.port);
};

TEST_F(AgentWithFaults, AbsorbsRetransmissionsAndRepeatsTheAnswerUntilTheAck)
{
    send(request("INVITE", 1));
    const Event invite = next(kCallInvite);
    EXPECT_THAT(heard(), StartsWith("SIP/2.0 100"));
    send(request("INVITE", 1));
    EXPECT_THAT(heard(), StartsWith("SIP/2.0 100"));

    answer(invite, 200);
    const std::string ok = heard();
    send(request("INVITE", 1));
    EXPECT_EQ(heard(), ok);

    send(request("ACK", 1, toTagOf(ok)));
    send(request("ACK", 1, toTagOf(ok)));
    send(request("BYE", 1, toTagOf(ok), 2));
    next(kCallAck);
    ending(kCallClosed, invite.cid);
}

TEST_F(AgentWithFaults, AcknowledgesARepeatedAnswerAgain)
{
    dial(kDoor);
    const std::string ok = responseTo(heard(), 200);
    send(ok);
    agent->sendAck(next(kCallAnswered).did);
    EXPECT_THAT(heard(), StartsWith("ACK"));
    send(ok);
    EXPECT_THAT(heard(), StartsWith("ACK"));
}

TEST_F(AgentWithFaults, AcknowledgesAndHangsUpASecondAnswerInItsOwnDialog)
{
    const int cid = dial(kDoor);
    const std::string invite = heard();
    const std::string second = answerOfBranch(invite, "c");
    // Both come before the INVITE's transaction has been freed.
    agent->receive(responseTo(invite, 200), kPeer);
    agent->receive(second, kPeer);
    agent->sendAck(next(kCallAnswered).did);

    const std::string secondAck = heard();
    const Message ack = parseDatagram(secondAck, kPeer);
    const Message bye = parseDatagram(heard(), kPeer);
    EXPECT_EQ(methodOf(*ack), "ACK");
    EXPECT_EQ(cseqOf(*ack), 1);
    EXPECT_EQ(methodOf(*bye), "BYE");
    EXPECT_EQ(cseqOf(*bye), 2);
    for (const osip_message* request : {ack.get(), bye.get()}) {
        EXPECT_EQ(tagOf(*request->to), "c");
        EXPECT_EQ(written(osip_uri_to_str, request->req_uri), "sip:branch@127.0.0.2:5070");
        EXPECT_EQ(osip_list_size(&request->routes), 1);
    }
    const Message ownAck = parseDatagram(heard(), kPeer);
    EXPECT_EQ(methodOf(*ownAck), "ACK");
    EXPECT_EQ(tagOf(*ownAck->to), "b");

    send(second);
    EXPECT_EQ(heard(), secondAck);
    send(responseTo(toText(*bye), 200));
    agent->terminateCall(cid);
    const std::string ownBye = heard();
    EXPECT_EQ(toTagOf(ownBye), "b");
    send(responseTo(ownBye, 200));
    ending(kCallMessageAnswered, cid);
}

TEST_F(AgentWithFaults, AcknowledgesAndHangsUpEveryBranchThatAnswersAfterTheCallHasEnded)
{
    const int cid = dial(kDoor);
    const std::string invite = heard();
    const std::string own = responseTo(invite, 200);
    send(own);
    agent->sendAck(next(kCallAnswered).did);
    const std::string ownAck = heard();
    agent->terminateCall(cid);
    agent->receive(responseTo(heard(), 200), kPeer);
    ending(kCallMessageAnswered, cid);

    std::vector<std::string> expected;
    for (int branch = 0; branch < 8; ++branch) {
        const std::string tag = std::to_string(branch);
        agent->receive(answerOfBranch(invite, tag), kPeer);
        expected.push_back(fmt::format("ACK 1 to {} at sip:branch@127.0.0.2:5070", tag));
        expected.push_back(fmt::format("BYE 2 to {} at sip:branch@127.0.0.2:5070", tag));
    }
    const std::vector<std::string> requests = heardEach();
    EXPECT_THAT(summaries(requests), testing::UnorderedElementsAreArray(expected));
    for (const std::string& request : requests) {
        EXPECT_EQ(osip_list_size(&parseDatagram(request, kPeer)->routes), 1);
        if (request.starts_with("BYE"))
            agent->receive(responseTo(request, 200), kPeer);
    }

    agent->receive(answerOfBranch(invite, "3"), kPeer);
    EXPECT_THAT(summaries(heardEach()), testing::ElementsAre("ACK 1 to 3 at sip:branch@127.0.0.2:5070"));
    agent->receive(own, kPeer);
    EXPECT_THAT(heardEach(), testing::ElementsAre(ownAck));
    EXPECT_FALSE(agent->waitForEvent(0ms));
}

TEST_F(AgentWithFaults, AcknowledgesAndHangsUpAnAnswerThatCrossedItsCancelAndBoundsForgedOnes)
{
    const int cid = dial(kDoor);
    const std::string invite = heard();
    agent->receive(responseTo(invite, 180), kPeer);
    next(kCallRinging);
    agent->terminateCall(cid);
    agent->receive(responseTo(heard(), 200), kPeer);
    agent->receive(responseTo(invite, 487), kPeer);
    ending(kCallRequestFailure, cid);
    EXPECT_THAT(summaries(heardEach()), testing::ElementsAre("ACK 1 to b at sip:door@127.0.0.1:5070"));

    const std::string late = answerOfBranch(invite, "late");
    agent->receive(late, kPeer);
    EXPECT_THAT(summaries(heardEach()), testing::ElementsAre("ACK 1 to late at sip:branch@127.0.0.2:5070",
                                                             "BYE 2 to late at sip:branch@127.0.0.2:5070"));
    agent->receive(late, kPeer);
    EXPECT_THAT(summaries(heardEach()), testing::ElementsAre("ACK 1 to late at sip:branch@127.0.0.2:5070"));

    for (int forged = 0; forged < 1000; ++forged)
        agent->receive(answerOfBranch(invite, fmt::format("forged{}", forged)), kPeer);
    EXPECT_LT(heardEach().size(), 200u);
    EXPECT_LT(agent->load(), 100u);
}

TEST_F(AgentWithFaults, AcknowledgesAndHangsUpTheAnswerOfABranchAfterACallThatRangLongerThanTheTimeOut)
{
    shortenTimeout(100ms);
    const int cid = dial(kDoor);
    const std::string invite = heard();
    agent->receive(responseTo(invite, 180), kPeer);
    next(kCallRinging);
    // A MESSAGE that nobody answers tells when the time-out has passed.
    agent->sendMessage(agent->buildRequest("MESSAGE", kPanel, kDoor));
    next(kMessageFailure);
    heardEach();

    agent->terminateCall(cid);
    agent->receive(responseTo(heard(), 200), kPeer);
    agent->receive(responseTo(invite, 487), kPeer);
    ending(kCallRequestFailure, cid);
    EXPECT_FALSE(agent->waitForEvent(0ms)); // which runs the timers
    heardEach();
    agent->receive(answerOfBranch(invite, "late"), kPeer);
    EXPECT_THAT(summaries(heardEach()), testing::ElementsAre("ACK 1 to late at sip:branch@127.0.0.2:5070",
                                                             "BYE 2 to late at sip:branch@127.0.0.2:5070"));
}

TEST_F(AgentWithFaults, ForgetsAnInviteOnceItsTimeOutHasPassed)
{
    shortenTimeout(100ms);
    const int cid = dial(kDoor);
    const std::string invite = heard();
    const std::string own = responseTo(invite, 200);
    agent->receive(own, kPeer);
    agent->sendAck(next(kCallAnswered).did);
    agent->terminateCall(cid);
    // An answered BYE would hold its transaction for five seconds.
    ending(kCallClosed, cid);

    EXPECT_TRUE(test::eventually([&] { return !agent->waitForEvent(0ms) && agent->load() == 0; }));
    heardEach();
    agent->receive(own, kPeer);
    agent->receive(answerOfBranch(invite, "c"), kPeer);
    EXPECT_THAT(heardEach(), testing::IsEmpty());
}

TEST_F(AgentWithFaults, SilenceEndsEverythingAndLeavesNothingBehind)
{
    shortenTimeout(50ms);
    const int rid = agent->addRegistration(kPanel, kDoor);
    agent->sendRegister(rid, 60s);
    agent->releaseRegistration(rid);
    EXPECT_FALSE(next(kRegistrationFailure).response);

    const int tid = agent->sendMessage(agent->buildRequest("MESSAGE", kPanel, kDoor));
    EXPECT_EQ(next(kMessageFailure).tid, tid);

    EXPECT_LT(ending(kCallNoAnswer, dial(kDoor)).did, 0);

    heardAll();
    const int cancelled = dial(kDoor);
    agent->receive(responseTo(heard(), 180), kPeer);
    next(kCallRinging);
    agent->terminateCall(cancelled);
    ending(kCallClosed, cancelled);

    send(request("INVITE", 1));
    const Event neverAcknowledged = next(kCallInvite);
    answer(neverAcknowledged, 200);
    ending(kCallClosed, neverAcknowledged.cid);
    EXPECT_THAT(heardAll(), HasSubstr("BYE sip:door"));

    EXPECT_TRUE(test::eventually([&] { return !agent->waitForEvent(0ms) && agent->load() == 0; }));
}

// A re-INVITE that crosses the ACK of our 2xx: the call still ends at the time-out, if that ACK never comes after the
// re-INVITE is refused, or if it comes but the re-INVITE is never answered.
TEST_F(AgentWithFaults, HangsUpAtTheTimeOutAfterAReinviteThatCrossedTheAck)
{
    for (const bool acknowledged : {false, true}) {
        SCOPED_TRACE(acknowledged ? "the re-INVITE unanswered" : "the ACK lost");
        // Long enough for the re-INVITE to come before it, on a loaded machine too.
        shortenTimeout(1s);
        send(request("INVITE", 1));
        const Event invite = next(kCallInvite);
        answer(invite, 200);
        EXPECT_THAT(heard(), StartsWith("SIP/2.0 100"));
        const std::string tag = toTagOf(heard());
        send(request("INVITE", 1, tag, 2));
        const Event reinvite = next(kCallReinvite);
        if (acknowledged) {
            send(request("ACK", 1, tag));
            next(kCallAck);
        } else {
            answer(reinvite, 491);
            send(request("ACK", 1, tag, 2));
        }
        ending(kCallClosed, invite.cid);
        EXPECT_THAT(heardAll(), HasSubstr("BYE sip:door"));
    }
}

TEST_F(AgentWithFaults, StopsAnsweringEndlesslyStaleNonces)
{
    agent->setCredentials("panel", "secret");
    agent->sendMessage(agent->buildRequest("MESSAGE", kPanel, kDoor));
    for (int attempt = 0; attempt < 4; ++attempt)
        send(responseTo(heard(), 407, {{"Proxy-Authenticate", R"(Digest realm="r", nonce="n", stale=true)"}}));
    next(kMessageFailure);
    EXPECT_EQ(heardAll(), "");
}

TEST_F(AgentWithFaults, ALateUnregistrationDoesNotUndoItsSuccessor)
{
    agent->setCredentials("panel", "secret");
    const int old = agent->addRegistration(kPanel, kDoor);
    agent->sendRegister(old, 0s);
    agent->releaseRegistration(old);
    const std::string unregistration = heard();

    const int rid = agent->addRegistration(kPanel, kDoor);
    agent->sendRegister(rid, 60s);
    const std::string registration = heard();
    send(responseTo(unregistration, 401, {{"WWW-Authenticate", R"(Digest realm="r", nonce="n")"}}));
    send(responseTo(registration, 200));

    EXPECT_EQ(next(kRegistrationSuccess).rid, rid);
    EXPECT_THAT(heardAll(), testing::Not(HasSubstr("Expires: 0")));
}

TEST_F(AgentWithFaults, AnswersEveryOtherRequest)
{
    const std::tuple<const char*, const char*, int> cases[] = {
        {"OPTIONS", "", 200}, {"REGISTER", "", 405}, {"FROB", "", 405},
        {"BYE", "x", 481},    {"CANCEL", "", 481},   {"INVITE", "x", 481},
    };
    for (int call = 0; const auto& [method, toTag, status] : cases) {
        send(request(method, ++call, toTag));
        EXPECT_THAT(heard(), StartsWith(fmt::format("SIP/2.0 {}", status))) << method;
    }
}

TEST_F(AgentWithFaults, RefusesMalformedRequestsAndKeepsNothingOfThem)
{
    const std::string invite = request("INVITE", 1);
    const std::string length = fmt::format("Content-Length: {}", invite.size() - invite.find("v=0"));
    const std::tuple<std::string, int, const char*> cases[] = {
        {replaced(invite, length, "Content-Length: -999"), 400, ""},
        {replaced(invite, length, "l: 12a"), 400, ""},
        {replaced(invite, length, length + "1"), 400, ""},
        {replaced(invite, length, "Content-Length: 0\r\nl: 9999"), 400, ""},
        {"\r\n\r\n" + replaced(invite, length, length + "1"), 400, ""},
        {replaced(request("OPTIONS", 1), "SIP/2.0\r\nVia", "SIP/7.0\r\nVia"), 505, ""},
        {replaced(invite, "From: \"TR|Gate\" <sip:door@127.0.0.1>;tag=a\r\n", ""), 400, ""},
        {replaced(invite, "To: <sip:panel@127.0.0.1>\r\n", ""), 400, ""},
        {replaced(invite, "Call-ID: 1@door\r\n", ""), 400, ""},
        {replaced(invite, "CSeq: 1 INVITE\r\n", ""), 400, ""},
        {replaced(invite, "CSeq: 1 INVITE", "CSeq: 1 BYE"), 400, ""},
        {replaced(invite, "Contact", "Require: path, x-no-such-extension\r\nRequire: 100rel,x-other\r\nContact"), 420,
         "Unsupported: x-no-such-extension, x-other\r\n"},
    };
    const test::TraceCapture trace(Trace::Warn);
    for (const auto& [text, status, unsupported] : cases) {
        send(text);
        const std::string answer = heard();
        EXPECT_THAT(answer, StartsWith(fmt::format("SIP/2.0 {}", status))) << text;
        EXPECT_THAT(answer, HasSubstr("Via: SIP/2.0/UDP 127.0.0.1:5070;")) << text;
        if (*unsupported)
            EXPECT_THAT(answer, HasSubstr(unsupported)) << text;
        else
            EXPECT_THAT(answer, testing::Not(HasSubstr("Unsupported"))) << text;
        EXPECT_FALSE(agent->waitForEvent(0ms)) << text;
        EXPECT_EQ(agent->load(), 0u) << text;
    }
    send(replaced(invite, "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK1-1\r\n", ""));
    send(replaced(request("ACK", 1), "SIP/2.0\r\nVia", "SIP/3.0\r\nVia"));
    send(replaced(invite, "Contact", "Require: path\r\nContact"));
    EXPECT_EQ(callIdOf(*next(kCallInvite).request), "1@door");
    EXPECT_THAT(heard(), StartsWith("SIP/2.0 100"));
    EXPECT_EQ(trace.count("malformed sip request refused"), std::size(cases) + 2);
}

// Each answer goes to the Via's address as it was received, at the Via's port: to this test's socket either way.
TEST_F(AgentWithFaults, TakesNewRequestsOnlyFromTheNamedHostButAnyRequestOfItsCalls)
{
    using Hosts = std::vector<std::string>;
    agent->takeNewRequestsOnlyFrom(Hosts{"127.0.0.1", "127.0.0.3"});
    const Endpoint stranger{"127.0.0.2", kPeer.port};
    const test::TraceCapture trace(Trace::Warn);
    for (int call = 0; const char* method : {"INVITE", "SUBSCRIBE", "REFER"}) {
        agent->receive(request(method, ++call), stranger);
        EXPECT_THAT(heard(), StartsWith("SIP/2.0 403")) << method;
        EXPECT_FALSE(agent->waitForEvent(0ms)) << method;
    }
    EXPECT_EQ(trace.count("127.0.0.2"), 3);

    agent->receive(request("OPTIONS", 4), stranger);
    EXPECT_THAT(heard(), StartsWith("SIP/2.0 200"));
    agent->receive(request("BYE", 10), stranger);
    EXPECT_THAT(heard(), StartsWith("SIP/2.0 481"));
    agent->receive(request("MESSAGE", 5), stranger);
    EXPECT_EQ(next(kMessageNew).source, "127.0.0.2");

    // The named host from another port; the far end of its call from another host.
    agent->receive(request("INVITE", 6), {"127.0.0.1", 5080});
    const Event invite = next(kCallInvite);
    EXPECT_THAT(heard(), StartsWith("SIP/2.0 100"));
    answer(invite, 200);
    const std::string ok = heard();
    agent->receive(request("ACK", 6, toTagOf(ok)), stranger);
    next(kCallAck);
    agent->receive(request("BYE", 6, toTagOf(ok), 2), stranger);
    EXPECT_THAT(heard(), StartsWith("SIP/2.0 200"));
    ending(kCallClosed, invite.cid);

    agent->receive(request("INVITE", 7), {"127.0.0.3", kPeer.port});
    const Event second = next(kCallInvite);
    EXPECT_EQ(second.source, "127.0.0.3");
    const int cancelled = second.cid;
    agent->receive(request("CANCEL", 7), stranger);
    ending(kCallCancelled, cancelled);
    EXPECT_THAT(heardAll(), testing::AllOf(HasSubstr("SIP/2.0 200"), HasSubstr("SIP/2.0 487")));

    // A new list replaces the old one, and a name admits nobody.
    agent->takeNewRequestsOnlyFrom(Hosts{"localhost", "127.0.0.3"});
    agent->receive(request("INVITE", 8), kPeer);
    EXPECT_THAT(heard(), StartsWith("SIP/2.0 403"));
    EXPECT_EQ(trace.count("localhost"), 1);
    agent->takeNewRequestsOnlyFrom(std::nullopt);
    agent->receive(request("INVITE", 9), stranger);
    EXPECT_EQ(next(kCallInvite).source, "127.0.0.2");
}

TEST_F(AgentWithFaults, AnswersOnlyToTheSender)
{
    std::string options = request("OPTIONS", 1);
    const std::string_view sentBy = "127.0.0.1:5070;";
    options.replace(options.find(sentBy), sentBy.size(), "192.0.2.9:9;rport;maddr=192.0.2.9;received=192.0.2.9;");
    send(options);
    EXPECT_THAT(heard(), StartsWith("SIP/2.0 200"));
}

TEST_F(AgentWithFaults, DropsTruncatedDatagrams)
{
    // Line ends before the start line are skipped, and so end no headers.
    for (const std::string& message : {request("MESSAGE", 1), "\r\n\r\n" + request("MESSAGE", 1)}) {
        for (std::size_t size = message.find("Content-Length"); size-- > 0;)
            agent->receive(message.substr(0, size), kPeer);
        agent->receive(message.substr(0, message.size() - 1), kPeer);
    }

    send(request("MESSAGE", 2));
    EXPECT_EQ(callIdOf(*next(kMessageNew).request), "2@door");
}

// oSIP would leak on the second type of the part, so such a body never reaches it, however its type is announced.
TEST_F(AgentWithFaults, RefusesMultipartBodiesFromTheirHeadAndTakesTheWordAnywhereElse)
{
    const std::string parts = "--b\r\nContent-Type: a/b\r\nContent-Type: a/c\r\n\r\n0501\r\n--b--\r\n";
    const std::tuple<std::string, const char*> refused[] = {
        {withBody(request("INVITE", 1), "Content-Type: multipart/mixed;boundary=b", parts), "application/sdp"},
        {withBody(request("INVITE", 2), "c:\r\n  MultiPart/mixed;boundary=b", parts), "application/sdp"},
        {withBody(request("INVITE", 3), "Subject: call\rc: multipart/mixed;boundary=b", parts), "application/sdp"},
        {withBody(request("MESSAGE", 4), "Content-Type: multipart/mixed;boundary=b", parts), "text/plain"},
        // oSIP reads lines that end in a lone CR, folds before the colon, and skips the line ends before a message.
        {withBody(request("INVITE", 10), "Content-Type\r\n : multipart/mixed;boundary=b", parts), "application/sdp"},
        {"\r\n\r\n" + withBody(request("INVITE", 11), "Content-Type: multipart/mixed;boundary=b", parts),
         "application/sdp"},
    };
    for (const auto& [text, accepted] : refused) {
        send(text);
        const std::string answer = heard();
        EXPECT_THAT(answer, StartsWith("SIP/2.0 415")) << text;
        EXPECT_THAT(answer, HasSubstr(fmt::format("\r\nAccept: {}\r\n", accepted))) << text;
        EXPECT_EQ(agent->load(), 0u) << text;
    }

    const std::string invite = request("INVITE", 5);
    const std::string offer = invite.substr(invite.find("v=0"));
    const std::string taken[] = {
        withBody(invite, "Accept: multipart/mixed, application/sdp\r\nContent-Type: application/sdp", offer),
        withBody(request("INVITE", 6), "Subject: multipart\r\nContent-Type: application/sdp", offer),
        replaced(request("INVITE", 7), "\"TR|Gate\" <sip:door", "multipart <sip:multipart"),
        replaced(request("INVITE", 8), "INVITE sip:panel", "INVITE sip:multipart"),
        withBody(request("INVITE", 12), "Subject: call\r\n c: multipart/mixed\r\nContent-Type: application/sdp", offer),
    };
    for (const std::string& text : taken) {
        send(text);
        EXPECT_TRUE(sdpOf(*next(kCallInvite).request)) << text;
        EXPECT_THAT(heard(), StartsWith("SIP/2.0 100")) << text;
    }
    send(withBody(request("MESSAGE", 9), "Content-Type: text/plain;x=multipart", "0501"));
    EXPECT_EQ(next(kMessageNew).requestBody(), "0501");
}

TEST_F(AgentWithFaults, AnswersMessagesTooLargeToReadFromTheirHeadAndReadsOffersOfARealSize)
{
    const auto crowded = [](std::string text, std::string_view after, std::string_view element) {
        const std::size_t position = text.find(after) + after.size();
        for (int count = 0; count < 2000; ++count)
            text.insert(position, element);
        return text;
    };
    const std::string invite = request("INVITE", 1);
    const std::string offer = invite.substr(invite.find("v=0"));
    const std::string real = offer + test::browserAttributes(50, 240, "127.0.0.1");
    const auto offering = [&](int call, const std::string& sdp) {
        return withBody(request("INVITE", call), "Content-Type: application/sdp", sdp);
    };
    const std::string tooLarge[] = {
        crowded(invite, "Contact: <sip:door@127.0.0.1:5070>", "\r\nAllow:a"),
        crowded(invite, ";lr>", ",<a:b>"),
        offering(2, crowded(offer, "RTP/AVP", " 0")),
        offering(3, crowded(offer, "PCMU/8000\r\n", "a=x\r\n")),
        offering(4, real + test::browserAttributes(60, 0, "127.0.0.1")),
        "\r\n" + offering(7, real + test::browserAttributes(60, 0, "127.0.0.1")),
    };
    for (const std::string& text : tooLarge) {
        send(text);
        const std::string answer = heard();
        EXPECT_THAT(answer, StartsWith("SIP/2.0 513 Message Too Large\r\n")) << text.size();
        EXPECT_THAT(answer, HasSubstr("Call-ID: ")) << text.size();
        EXPECT_FALSE(agent->waitForEvent(0ms)) << text.size();
        EXPECT_EQ(agent->load(), 0u) << text.size();
    }

    // Headers that identify a request yet are too large to read leave nothing to answer with.
    for (const char* element : {";a", "\ra:"})
        send(crowded(invite, ";tag=a", element));
    send(request("OPTIONS", 5));
    EXPECT_THAT(heard(), StartsWith("SIP/2.0 200"));

    send(offering(6, real));
    const Sdp read = sdpOf(*next(kCallInvite).request);
    ASSERT_TRUE(read);
    EXPECT_THAT(toText(*read), HasSubstr(real.substr(real.rfind("a=ssrc:"))));
    EXPECT_TRUE(parseSdp(offer));
    EXPECT_FALSE(parseSdp(crowded(offer, "RTP/AVP", " 0")));
}

// Line ends before the start line are no part of the message, and count towards no bound.
TEST_F(AgentWithFaults, ReadsRequestsAndOffersUpToEachBoundAndAnswersThoseJustBeyondIt)
{
    constexpr std::size_t kMaxBytes = 16384;
    constexpr std::ptrdiff_t kMaxElements = 1024;
    // As the agent counts them: the lines, and what commas, semicolons and ampersands divide, or in a description what
    // blanks divide outside attribute lines.
    const auto elementsOfMessage = [](std::string_view text) {
        return std::ranges::count(text, '\n') +
               std::ranges::count_if(text, [](char c) { return c == ',' || c == ';' || c == '&'; });
    };
    const auto elementsOfDescription = [](std::string_view text) {
        std::ptrdiff_t count = 0;
        for (std::size_t start = 0; start < text.size(); start = text.find('\n', start) + 1) {
            const std::string_view line = text.substr(start, text.find('\n', start) - start);
            count += 1 + (line.starts_with("a=") ? 0 : std::ranges::count(line, ' '));
        }
        return count;
    };

    const auto ofSize = [](int call, std::size_t size) {
        std::string invite = replaced(request("INVITE", call), "Contact", "Subject: \r\nContact");
        return invite.insert(invite.find("\r\nContact"), size - invite.size(), 'x');
    };
    const auto ofElements = [&](int call, std::ptrdiff_t elements) {
        const std::string invite = request("INVITE", call);
        std::string lines;
        for (auto count = elementsOfMessage(invite); count < elements; ++count)
            lines += "Allow:a\r\n";
        return replaced(invite, "Contact", lines + "Contact");
    };
    const auto offeringElements = [&](int call, std::ptrdiff_t elements) {
        const std::string invite = request("INVITE", call);
        const std::string offer = invite.substr(invite.find("v=0"));
        std::string formats;
        for (auto count = elementsOfDescription(offer); count < elements; ++count)
            formats += " 0";
        return withBody(invite, "Content-Type: application/sdp", replaced(offer, "RTP/AVP 0", "RTP/AVP 0" + formats));
    };
    const std::tuple<std::string, bool> cases[] = {
        {ofSize(1, kMaxBytes), true},
        {ofSize(2, kMaxBytes + 1), false},
        {"\r\n\r\n" + ofSize(3, kMaxBytes), true},
        {"\n\r" + ofSize(4, kMaxBytes + 1), false},
        {ofElements(5, kMaxElements), true},
        {ofElements(6, kMaxElements + 1), false},
        {offeringElements(7, kMaxElements), true},
        {offeringElements(8, kMaxElements + 1), false},
    };
    for (int call = 0; const auto& [text, isRead] : cases) {
        agent->receive(text, kPeer);
        ++call;
        EXPECT_EQ(agent->waitForEvent(0ms).has_value(), isRead) << call;
        EXPECT_THAT(heard(), StartsWith(isRead ? "SIP/2.0 100" : "SIP/2.0 513 Message Too Large\r\n")) << call;
    }
}

TEST_F(AgentWithFaults, SurvivesAFloodOfGarbledDatagramsWithinBounds)
{
    std::mt19937 random(1);
    const auto garbled = [&](std::string text) {
        constexpr std::string_view kDelimiters("\r\n:;=<>\"@ ,%\0\xff", 14);
        for (unsigned edits = 1 + random() % 3; edits > 0; --edits)
            text.replace(random() % text.size(), random() % 12, random() % 2,
                         kDelimiters[random() % kDelimiters.size()]);
        return text;
    };

    agent->setCredentials("panel", "secret");
    for (int round = 0; round < 600; ++round) {
        heardAll();
        const int cid = dial(kDoor);
        std::string invite;
        while (!invite.starts_with("INVITE"))
            invite = heard();
        const Headers challenge{{"WWW-Authenticate", R"(Digest realm="r", nonce="n", qop="auth")"}};
        for (const std::string& text : {request("INVITE", round), request("CANCEL", round), request("MESSAGE", round),
                                        responseTo(invite, round % 2 ? 200 : 401, challenge)})
            agent->receive(garbled(text), kPeer);
        agent->receive(responseTo(invite, 486), kPeer);
        agent->terminateCall(cid);

        while (const auto event = agent->waitForEvent(0ms)) {
            agent->answerRequest(event->tid, 200);
            agent->terminateCall(event->cid);
        }
    }
    EXPECT_LT(agent->load(), 1500u);

    send(request("MESSAGE", -1));
    EXPECT_EQ(callIdOf(*next(kMessageNew).request), "-1@door");
}

TEST_F(AgentWithFaults, AHostThatKeepsCallingLeavesRoomForTheOthers)
{
    for (int call = 0; call < 100; ++call)
        agent->receive(request("INVITE", call), kPeer);
    EXPECT_THAT(heardAll(), HasSubstr("SIP/2.0 486"));
    while (agent->waitForEvent(0ms)) {
    }

    agent->receive(request("INVITE", 100), {"127.0.0.2", kPeer.port});
    EXPECT_EQ(next(kCallInvite).source, "127.0.0.2");
}

TEST_F(AgentWithFaults, FollowsTheLocalAddressAndOutlivesTheNetwork)
{
    const auto ip = [](const std::string& arguments) { test::run({"sh", "-c", "ip " + arguments}); };
    EXPECT_EQ(guessLocalIp(), "127.0.0.1");
    const int rid = agent->addRegistration(kPanel, "sip:10.0.0.1:5070");
    EXPECT_EQ(agent->sendRegister(rid, 60s), 0);

    ip("link add lan type veth peer name far && ip link set lan up && ip address add 10.0.0.1/24 dev lan");
    EXPECT_EQ(guessLocalIp(), "10.0.0.1");
    EXPECT_THAT(heard(), StartsWith("REGISTER"));

    heardAll();
    agent->sendRegister(rid, 60s);
    EXPECT_THAT(heard(), HasSubstr("Contact: <sip:panel@10.0.0.1:5060>"));
}

TEST_F(AgentWithFaults, SleepsWhenIdleYetRetransmitsForOtherThreads)
{
    auto wakeUps = std::async(std::launch::async, [&] {
        const auto switches = [] {
            rusage usage{};
            getrusage(RUSAGE_THREAD, &usage);
            return usage.ru_nvcsw;
        };
        const long before = switches();
        agent->waitForEvent(test::kPatience);
        return switches() - before;
    });
    agent->sendMessage(agent->buildRequest("MESSAGE", kPanel, kDoor));
    EXPECT_THAT(heardAll(), StartsWith("MESSAGE"));
    EXPECT_TRUE(test::eventually([&] { return !heardAll().empty(); }));

    agent->interrupt();
    EXPECT_LT(wakeUps.get(), 20);
}

// Until its transaction ends, a refused request is kept to know its repetitions and its ACK, for which its head is
// enough. `pendingRequest` gives the request that the transaction keeps, which is looked at again once answered.
TEST_F(AgentWithFaults, ARefusedRequestKeepsOnlyItsHead)
{
    const kelo::UniqueFd socket = openUdpPort(0);
    const Composer composer("panel", localPort(socket.get()));
    Transactions transactions(socket.get(), composer, 32s);
    const std::tuple<const char*, int, bool> cases[] = {
        {"INVITE", 180, true},
        {"INVITE", 486, false},
        {"MESSAGE", 488, false},
    };
    for (int call = 0; const auto& [method, status, keepsBody] : cases) {
        const std::string text = withBody(request(method, ++call), "Content-Type: text/plain", std::string(12000, 'x'));
        const int tid = transactions.takeRequest(*parseDatagram(text, kPeer));
        const osip_message* kept = transactions.pendingRequest(tid);
        ASSERT_TRUE(kept) << call;
        transactions.respond(tid, status);
        const std::string answer = heard();
        EXPECT_THAT(answer, StartsWith(fmt::format("SIP/2.0 {}", status))) << call;
        EXPECT_EQ(bodyOf(*kept).has_value(), keepsBody) << call;

        EXPECT_EQ(transactions.takeRequest(*parseDatagram(text, kPeer)), 0) << call;
        EXPECT_EQ(heard(), answer) << call;
        if (status >= 300 && std::string_view(method) == "INVITE") {
            EXPECT_TRUE(transactions.takeAck(*parseDatagram(request("ACK", call, toTagOf(answer)), kPeer)));
        }
        EXPECT_EQ(transactions.size(), static_cast<std::size_t>(call));
    }
}

TEST(IdSource, SkipsTheWildcards)
{
    IdSource ids;
    for (int id = 0; id <= 20000;) {
        id = ids.next();
        ASSERT_TRUE(id > 0 && id != 10000 && id != 20000);
    }
}

} // namespace
