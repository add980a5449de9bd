#include "support/sipp.h"

#include "support/temp_root.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

namespace test {

namespace {

std::vector<std::string> command(const std::filesystem::path& folder, const std::vector<std::string>& steps)
{
    const std::filesystem::path file = folder / "scenario.xml";
    std::ofstream(file) << fmt::format("<?xml version=\"1.0\"?>\n<scenario name=\"test\">\n{}\n</scenario>\n",
                                       fmt::join(steps, "\n"));
    return {
        "sipp", "127.0.0.1:5060", "-sf", file, "-i", "127.0.0.1", "-p", std::to_string(Sipp::kPort), "-m", "1", "-r",
        "100",  "-nostdin",       "-nr"};
}

std::string receive(const std::string& what, const std::string& pattern, const std::string& more = {})
{
    return fmt::format(R"(<recv {}><action><ereg regexp="{}" search_in="msg" check_it="true" assign_to="match"/>{})"
                       R"(</action></recv><Reference variables="match"/>)",
                       what, pattern, more);
}

/// `attributes` of the step, each after a blank.
std::string send(const std::string& head, const std::string& rest, const std::string& attributes = {})
{
    // SIPp ends a message without a body at its Content-Length, so that comes last.
    const std::size_t bodyStart = std::min(rest.find("\n\n"), rest.size());
    return fmt::format("<send{}><![CDATA[\n{}\nContact: <sip:door@[local_ip]:[local_port]>\n{}{}"
                       "Content-Length: [len]{}\n]]></send>",
                       attributes, head, rest.substr(0, bodyStart), rest.empty() ? "" : "\n", rest.substr(bodyStart));
}

std::string sendRequest(const std::string& method, int cseq, const std::string& parties, const std::string& rest,
                        const std::string& attributes = {})
{
    return send(fmt::format("{0} sip:panel@[remote_ip]:[remote_port] SIP/2.0\n"
                            "Via: SIP/2.0/UDP [local_ip]:[local_port];branch=z9hG4bK-{1}\n"
                            "{2}\nCall-ID: [call_id]\nCSeq: {1} {0}\nMax-Forwards: 70",
                            method, cseq, parties),
                rest, attributes);
}

/// Of a request of a call that SIPp begins.
std::string partiesOf(const std::string& method, int cseq, const std::string& displayName)
{
    const bool beginsOrCancels = cseq == 1 && method != "ACK";
    return fmt::format("From: \"{}\" <{}>;tag=door\nTo: <sip:panel@[remote_ip]>{}", displayName, Sipp::kUri,
                       beginsOrCancels ? "" : "[peer_tag_param]");
}

} // namespace

Sipp::Sipp(const std::filesystem::path& folder, const std::vector<std::string>& steps)
    : m_process(command(folder, steps))
{
    EXPECT_TRUE(eventually([&] {
        return readFile("/proc/net/udp").find(fmt::format(":{:04X} ", kPort)) != std::string::npos ||
               !m_process.isRunning();
    }));
}

std::string Sipp::expect(const std::string& method, const std::string& pattern)
{
    constexpr const char* kKeepCaller = R"(<ereg regexp=".*" search_in="hdr" header="From:" assign_to="caller"/>)";
    return receive(fmt::format(R"(request="{}")", method), pattern, kKeepCaller) + R"(<Reference variables="caller"/>)";
}

std::string Sipp::expect(int status, const std::string& pattern)
{
    return receive(fmt::format(R"(response="{}")", status), pattern);
}

std::string Sipp::expectAuthorized(const std::string& method, const std::string& user, const std::string& password)
{
    static std::atomic<int> checks = 0; // A label may stand once in a scenario.
    const std::string label = fmt::format("valid{}", ++checks);
    const std::string verify =
        fmt::format(R"(<verifyauth assign_to="valid" username="{}" password="{}"/>)", user, password);
    return receive(fmt::format(R"(request="{}")", method), ".", verify) +
           fmt::format(R"(<nop test="valid" next="{0}"/>)"
                       R"(<nop><action><error message="wrong digest"/></action></nop><label id="{0}"/>)",
                       label);
}

std::string Sipp::reply(int status, const std::string& rest, const std::string& cseq, const std::string& toTag)
{
    return send(fmt::format("SIP/2.0 {} Reason\n[last_Via:]\n[last_From:]\nTo: <{}>;tag={}\n[last_Call-ID:]\n{}",
                            status, kUri, toTag, cseq.empty() ? "[last_CSeq:]" : "CSeq: " + cseq),
                rest);
}

std::string Sipp::request(const std::string& method, int cseq, const std::string& rest, const std::string& displayName)
{
    return sendRequest(method, cseq, partiesOf(method, cseq, displayName), rest);
}

std::string Sipp::requestIn(const std::string& transaction, const std::string& method, int cseq,
                            const std::string& rest)
{
    return sendRequest(method, cseq, partiesOf(method, cseq, "door"), rest,
                       fmt::format(R"( {}="{}")", method == "ACK" ? "ack_txn" : "start_txn", transaction));
}

std::string Sipp::expectIn(const std::string& transaction, int status, const std::string& pattern)
{
    return receive(fmt::format(R"(response="{}" response_txn="{}")", status, transaction), pattern);
}

std::string Sipp::requestBack(const std::string& method, int cseq, const std::string& rest)
{
    return sendRequest(method, cseq, fmt::format("From: <{}>;tag=door\nTo:[$caller]", kUri), rest);
}

std::string Sipp::sdp(const std::string& text)
{
    return "Content-Type: application/sdp\n\n" + text;
}

} // namespace test
