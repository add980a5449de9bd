#include "gateway/sip_endpoint.h"

namespace test::gateway {

using namespace std::chrono_literals;

namespace {

// Far quicker than the usual 500 ms, as suits one wire: a long list has to get through within the panel's 3 s.
constexpr auto kFirstRepeat = 50ms;
constexpr auto kSlowestRepeat = 400ms;
constexpr auto kTransactionLife = 32s;

} // namespace

SipEndpoint::SipEndpoint(EventLoop& loop, const Network& network, const Faults& faults, Handler onRequest)
    : m_loop(loop), m_faults(faults), m_socket(network.openUdp({kGatewayAddress, kSipPort})),
      m_onRequest(std::move(onRequest))
{
    m_loop.watch(m_socket.fd(), [this] { receive(); });
}

std::string SipEndpoint::request(const std::string& text, Handler onResponse)
{
    const SipMessage request = SipMessage::parse(text).value();
    const Key key{request.branch, request.method};
    m_outgoing[key] = {request, std::move(onResponse)};

    const auto isUnanswered = [this, key] {
        const auto outgoing = m_outgoing.find(key);
        return outgoing != m_outgoing.end() && outgoing->second.status < (key.second == "INVITE" ? 100 : 200);
    };
    repeatWhile(text, isUnanswered, kFirstRepeat, Clock::now() + kTransactionLife);
    m_loop.after(kTransactionLife, [this, key, isUnanswered] {
        if (!isUnanswered())
            return;
        Outgoing outgoing = std::move(m_outgoing.extract(key).mapped());
        outgoing.request.status = 408;
        if (outgoing.onResponse)
            outgoing.onResponse(outgoing.request);
    });
    return request.branch;
}

void SipEndpoint::abandon(const std::string& branch, const std::string& method)
{
    m_outgoing.erase({branch, method});
}

void SipEndpoint::respond(const SipMessage& request, int status, const Content& content, const std::string& tag)
{
    const std::string text = responseText(request, status, tag, content);
    const auto remember = [this, key = Key{request.branch, request.method}, text] { m_lastResponses[key] = text; };

    const auto delay = request.method == "MESSAGE" ? m_faults.messageAnswerDelay
                       : request.method == "BYE"   ? m_faults.byeAnswerDelay
                                                   : 0ms;
    if (delay > 0ms) {
        m_loop.after(delay, [this, remember, text] {
            remember();
            send(text);
        });
    } else if (request.method == "INVITE" && status >= 200) {
        remember();
        const DialogKey dialog{request.callId, request.toTag.empty() ? tag : request.toTag};
        m_awaitedAcks[dialog] = request.sequence;
        const auto lacksAck = [this, dialog, sequence = request.sequence] {
            const auto awaited = m_awaitedAcks.find(dialog);
            return awaited != m_awaitedAcks.end() && awaited->second == sequence;
        };
        repeatWhile(text, lacksAck, kFirstRepeat, Clock::now() + kTransactionLife);
    } else {
        remember();
        send(text);
    }
}

void SipEndpoint::send(const std::string& text)
{
    const Peer panel{kPanelAddress, kSipPort};
    if (auto message = SipMessage::parse(text)) {
        message->peer = panel;
        message->time = Clock::now();
        if (!logAndPass(*message))
            return;
    }
    const std::string sent = m_faults.leadingLineEnd ? "\r\n" + text : text;
    for (int copies = happens(m_faults.repetition) ? 2 : 1; copies > 0; --copies) {
        if (m_faults.delay > 0ms)
            m_loop.after(m_faults.delay, [this, sent, panel] { m_socket.send(sent, panel); });
        else
            m_socket.send(sent, panel);
    }
}

void SipEndpoint::forgetTransactions()
{
    m_outgoing.clear();
    m_lastResponses.clear();
    m_awaitedAcks.clear();
}

void SipEndpoint::receive()
{
    while (const auto datagram = m_socket.receive()) {
        auto message = SipMessage::parse(datagram->bytes);
        if (!message)
            continue;
        message->peer = datagram->source;
        message->fromPanel = true;
        message->time = datagram->arrival;
        if (!logAndPass(*message))
            continue;
        if (message->status == 0)
            handleRequest(*message);
        else
            handleResponse(*message);
    }
}

void SipEndpoint::handleRequest(const SipMessage& request)
{
    if (request.method == "ACK") {
        const auto awaited = m_awaitedAcks.find({request.callId, request.toTag});
        if (awaited != m_awaitedAcks.end() && awaited->second == request.sequence)
            m_awaitedAcks.erase(awaited);
        m_onRequest(request);
    } else if (const auto [last, isNew] = m_lastResponses.try_emplace({request.branch, request.method}); isNew) {
        m_onRequest(request);
    } else if (!last->second.empty()) {
        send(last->second);
    }
}

void SipEndpoint::handleResponse(const SipMessage& response)
{
    const auto found = m_outgoing.find({response.branch, response.method});
    if (found == m_outgoing.end())
        return;

    const Outgoing outgoing = found->second;
    found->second.status = std::max(outgoing.status, response.status);
    const bool isInvite = response.method == "INVITE";
    if (isInvite && response.status >= 300) {
        const SipMessage& invite = outgoing.request;
        send(requestText("ACK", {invite.uri, invite.from, response.to, invite.callId}, invite.sequence, {},
                         invite.branch));
    } else if (!isInvite && response.status >= 200) {
        m_outgoing.erase(found);
    }
    if (outgoing.onResponse && (outgoing.status < 200 || response.status / 100 == 2))
        outgoing.onResponse(response);
}

void SipEndpoint::repeatWhile(std::string text, std::function<bool()> isNeeded, std::chrono::milliseconds interval,
                              Clock::time_point deadline)
{
    if (!isNeeded() || Clock::now() > deadline)
        return;
    send(text);
    m_loop.after(interval,
                 [=, this] { repeatWhile(text, isNeeded, std::min(2 * interval, kSlowestRepeat), deadline); });
}

bool SipEndpoint::logAndPass(SipMessage& message)
{
    message.repeated = !m_loggedHashes.insert(std::hash<std::string>{}(message.text)).second;
    m_log.push_back(message);
    return !m_faults.silent && !(m_faults.drop && m_faults.drop(message)) && !happens(m_faults.loss);
}

bool SipEndpoint::happens(double probability)
{
    return probability > 0 && std::bernoulli_distribution(probability)(m_random);
}

} // namespace test::gateway
