// The steps are datagrams to an agent that has just sent a REGISTER, a MESSAGE and an INVITE, or else what its user
// does: "!answer", "!hangup", "!info" or "!register". In a datagram, these stand for what a peer would have heard:
//
//     $R $M $I $C $B   the branch of the latest REGISTER, MESSAGE, INVITE or INFO, CANCEL, BYE
//     $c $f            the Call-ID and the From tag of the latest INVITE
//     $t               the To tag of the latest response to an INVITE
//     $L               the length of the body

#include "from_parser.h"
#include "fuzz.h"
#include "ipv4.h"
#include "remote_sdp.h"
#include "sipagent/agent.h"
#include "sipagent/headers.h"

#include <map>

namespace fuzz {

namespace {

using namespace std::chrono_literals;

constexpr const char* kPanel = "<sip:panel@127.0.0.1>";
constexpr const char* kGateway = "sip:door@127.0.0.1:5070";
const sip::Endpoint kPeer{kelo::kLoopbackAddress, 5070};

/// The text between the first `begin` and the next line end or semicolon.
std::string valueAfter(std::string_view text, std::string_view begin)
{
    const auto start = text.find(begin);
    text.remove_prefix(start == text.npos ? text.size() : start + begin.size());
    return std::string(text.substr(0, text.find_first_of(";\r")));
}

class Story {
public:
    Story()
    {
        m_agent.setCredentials("panel", "secret");
        m_agent.sendRegister(m_rid, 60s);
        m_agent.sendMessage(m_agent.buildRequest("MESSAGE", kPanel, kGateway));
        m_dialogs[m_agent.sendInvite(m_agent.buildRequest("INVITE", kPanel, kGateway))] = 0;
        settle();
    }

    void play(std::string_view step)
    {
        if (step == "!answer") {
            answer(m_offer, sip::kOk);
        } else if (step == "!hangup") {
            for (const auto& [cid, did] : m_dialogs)
                m_agent.terminateCall(cid);
        } else if (step == "!info") {
            for (const auto& [cid, did] : m_dialogs)
                m_agent.sendInDialog(did, "INFO", {});
        } else if (step == "!register") {
            m_agent.sendRegister(m_rid, 60s);
        } else {
            // Of exactly its size, so that reading beyond it shows.
            const std::string text = expand(step);
            const std::vector<char> datagram(text.begin(), text.end());
            m_agent.receive({datagram.data(), datagram.size()}, kPeer);
        }
        settle();
    }

private:
    std::string expand(std::string_view step)
    {
        const auto headersEnd = step.find("\r\n\r\n");
        m_heard['L'] = std::to_string(headersEnd == step.npos ? 0 : step.size() - headersEnd - 4);

        std::string text;
        for (std::size_t i = 0; i < step.size(); ++i) {
            if (step[i] == '$' && i + 1 < step.size() && m_heard.contains(step[i + 1]))
                text += m_heard[step[++i]];
            else
                text += step[i];
        }
        return text;
    }

    void settle()
    {
        while (auto event = m_agent.waitForEvent(0ms))
            react(std::move(*event));
        while (const auto datagram = sip::receiveDatagram(m_peer.get()))
            hear(datagram->bytes);
    }

    void hear(std::string_view text)
    {
        if (text.starts_with("SIP/")) {
            if (const auto to = text.find("\nTo:"); to != text.npos && text.find(" INVITE\r") != text.npos)
                m_heard['t'] = valueAfter(text.substr(to), ";tag=");
        } else if (!text.empty()) {
            m_heard[text.front()] = valueAfter(text, ";branch=");
        }
        if (text.starts_with("INVITE")) {
            m_heard['c'] = valueAfter(text, "Call-ID: ");
            m_heard['f'] = valueAfter(text, ";tag=");
        }
    }

    void react(sip::Event event)
    {
        if (event.cid != 0)
            m_dialogs[event.cid] = event.did;
        event.requestBody();
        if (const sip::Message& message = event.response ? event.response : event.request)
            useRemoteSdp(sip::sdpOf(*message));
        if (event.request)
            sip::written(osip_uri_to_str, event.request->req_uri);

        if (event.type == sip::kCallInvite) {
            require(event.request != nullptr, "an offered call has its INVITE");
            ruv::CallerInfo caller;
            ruv::parseFrom(std::string(sip::view(event.request->from->displayname)), caller);
            answer(event, sip::kRinging);
            m_offer = std::move(event);
        } else if (event.type == sip::kCallReinvite) {
            answer(event, sip::kOk);
        } else if (event.type == sip::kCallAnswered) {
            m_agent.sendAck(event.did);
        } else if (event.type == sip::kMessageNew || event.type == sip::kSubscriptionNew) {
            require(m_agent.answerRequest(event.tid, sip::kOk) == 0, "a reported request can be answered");
        }
    }

    void answer(const sip::Event& invite, int status)
    {
        sip::Message response = m_agent.buildCallAnswer(invite.tid, status);
        // As a call answers: the INVITE's offer, or with the panel's own where it has none.
        if (const auto offer =
                invite.request ? ruv::RemoteDescription::fromRequest(*invite.request) : ruv::RemoteDescription();
            response && !offer.refusal()) {
            sip::setBody(*response, ruv::kSdpType,
                         offer.isMade() ? offer.answer(kelo::kLoopbackAddress)
                                        : ruv::sdpOffer("panel1", kelo::kLoopbackAddress));
        }
        m_agent.sendCallAnswer(invite.tid, std::move(response));
    }

    const kelo::UniqueFd m_peer = sip::openUdpPort(kPeer.port);
    sip::Agent m_agent{{}};
    const int m_rid = m_agent.addRegistration(kPanel, kGateway);
    std::map<int, int> m_dialogs; ///< by call
    sip::Event m_offer;
    std::map<char, std::string> m_heard;
};

} // namespace

void run(std::string_view input)
{
    osip_trace_initialize(TRACE_LEVEL0, nullptr);
    Story story;
    for (const std::string_view step : steps(input))
        story.play(step);
}

} // namespace fuzz
