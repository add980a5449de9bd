#include "encryption/configurationchannel.h"

#include "tracing.h"

#include <algorithm>

namespace ruv {

namespace {

using namespace std::chrono_literals;

/// Counted from our last body; the gateway's answer blocks do not extend it.
constexpr auto kAnswerTimeout = 3000ms;
constexpr auto kRetryDelay = 1000ms;
constexpr int kGetRetries = 15;
constexpr int kActionRetries = 10;

/// An exchange carries one record, so the sequence never gets beyond its start.
constexpr std::uint8_t kFirstSeq = 1;
constexpr const char* kAnswerReceived = "03";

/// The channel whose turn it is. Bodies do not name their exchange, so two at once would spoil each other.
std::atomic<const ConfigurationChannel*> runningChannel = nullptr;

AesBlockBuffer::Key keyFromPassword(const std::string& password)
{
    AesBlockBuffer::Key key{};
    std::copy_n(password.begin(), std::min(password.size(), key.size()), key.begin());
    return key;
}

/// The third byte of a key stage's plaintext says where in it the next key lies.
AesBlockBuffer::Key keyFromBlock(const AesBlockBuffer::Block& block)
{
    AesBlockBuffer::Key key;
    const auto offset = std::min<std::size_t>(block[2], block.size() - key.size());
    std::copy_n(block.begin() + offset, key.size(), key.begin());
    return key;
}

std::optional<AesBlockBuffer::Block> decipher(const ConfigMessageBody& body, const AesBlockBuffer::Key& key)
{
    AesBlockBuffer buffer;
    buffer.setKey(key);
    buffer.loadPadded(body.block);
    return buffer.decipherAll() ? std::optional(buffer.output()) : std::nullopt;
}

} // namespace

ConfigurationChannel::ConfigurationChannel(const std::string& password, Sender send)
    : m_passwordKey(keyFromPassword(password)), m_send(std::move(send))
{
}

ConfigurationChannel::~ConfigurationChannel()
{
    {
        const std::lock_guard lock(m_mutex);
        cancelTimer();
        releaseTurn();
    }
    kelo::TimeHelper::instance().awaitRunningCallback();
}

void ConfigurationChannel::processRequest(IRequest* request, int parameter, RequestCompletion completion)
{
    if (admits("processRequest"))
        enqueue({request, parameter, nullptr, std::move(completion), kGetRetries});
}

void ConfigurationChannel::processAction(int actionType, int id, RequestCompletion completion)
{
    if (!admits("processAction")) {
        if (completion)
            completion(false);
        return;
    }
    TRACE(Debug) << "do action";
    enqueue({nullptr, 0, std::make_shared<MsgCmdAction>(actionType, id), std::move(completion), kActionRetries});
}

void ConfigurationChannel::processCommand(std::uint8_t command, const std::string& text, RequestCompletion completion)
{
    if (admits("processCommand"))
        enqueue({nullptr, 0, std::make_shared<MsgCmdCommand>(command, text), std::move(completion), kActionRetries});
}

unsigned ConfigurationChannel::getNrOfRunningRequests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requestQueue.size();
}

void ConfigurationChannel::lockForDismission()
{
    m_bLockedForDismission = true;
    releaseTurn();
}

void ConfigurationChannel::abandonActions()
{
    const std::lock_guard lock(m_mutex);
    for (PendingRequest& pending : m_requestQueue) {
        if (dynamic_cast<const MsgCmdAction*>(pending.message.get())) {
            pending.abandoned = true;
            pending.retriesLeft = 0;
        }
    }
    // From the running request's own completion, the attempt is already ending.
    if (m_exchange && !m_exchange->concluding && m_requestQueue.front().abandoned)
        OnDone();
}

bool ConfigurationChannel::admits(const char* operation) const
{
    if (m_bLockedForDismission) {
        TRACE(Debug) << operation << "m_bLockedForDismission" << Trace::Value("m_registerId", m_registerId.load());
        return false;
    }
    TRACE(Debug) << operation << Trace::Value("m_registerId", m_registerId.load());
    return true;
}

void ConfigurationChannel::enqueue(PendingRequest request)
{
    const std::lock_guard lock(m_mutex);
    m_requestQueue.push_back(std::move(request));
    if (m_requestQueue.size() == 1)
        startNextRequest();
}

void ConfigurationChannel::startNextRequest()
{
    while (m_requestQueue.front().abandoned) {
        complete(false);
        m_requestQueue.pop_front();
        if (m_requestQueue.empty())
            return;
    }

    const ConfigurationChannel* nobody = nullptr;
    if (!runningChannel.compare_exchange_strong(nobody, this)) {
        TRACE(Debug) << "other request running";
        armTimer(kRetryDelay, &ConfigurationChannel::startNextRequest);
        return;
    }

    PendingRequest& front = m_requestQueue.front();
    if (front.request)
        front.message = front.request->doUpdate(front.parameter);
    front.message->setSeq(kFirstSeq);

    m_exchange.emplace(Exchange{});
    // Should not even the first body come about, the timer still ends the attempt.
    armTimer(kAnswerTimeout, &ConfigurationChannel::OnDone);
    sendKeyStage();
}

void ConfigurationChannel::sendKeyStage()
{
    AesBlockBuffer buffer;
    if (!buffer.fillRandom())
        return;
    m_exchange->key = keyFromBlock(buffer.input());
    sendEncrypted(BODY_STATE_KEY_STAGE_1, buffer, m_passwordKey);
}

void ConfigurationChannel::sendRequestMessage()
{
    const CmdMessage& message = *m_requestQueue.front().message;
    AesBlockBuffer buffer;
    buffer.loadPadded({message.data(), message.size()});
    armTimer(kAnswerTimeout, &ConfigurationChannel::OnDone);
    sendEncrypted(BODY_STATE_PAYLOAD, buffer, m_exchange->key);
}

void ConfigurationChannel::sendEncrypted(BODY_STATE state, AesBlockBuffer& buffer, const AesBlockBuffer::Key& key)
{
    buffer.setKey(key);
    if (buffer.encipherAll())
        sendBody(ConfigMessageBody{state, buffer.output()}.toText());
}

void ConfigurationChannel::sendBody(std::string body)
{
    // A MESSAGE that fails is never answered: it stays in flight until the timer ends the attempt.
    if (m_exchange->inFlight)
        m_exchange->waitingBodies.push_back(std::move(body));
    else
        m_exchange->inFlight = m_send(body);
}

void ConfigurationChannel::onMessageAnswered(int tid)
{
    const std::lock_guard lock(m_mutex);
    if (!m_exchange || m_exchange->inFlight != tid)
        return;

    m_exchange->inFlight.reset();
    if (!m_exchange->waitingBodies.empty()) {
        sendBody(std::move(m_exchange->waitingBodies.front()));
        m_exchange->waitingBodies.pop_front();
    } else if (m_exchange->closed) {
        OnDone();
    }
}

void ConfigurationChannel::onMessageNew(const Message& message)
{
    const std::lock_guard lock(m_mutex);
    if (m_requestQueue.empty()) {
        TRACE(Info) << "ignore event, no requests in the queue";
        return;
    }
    const auto body = ConfigMessageBody::parse(message.body);
    if (!body) {
        TRACE(Debug) << "Could not get text message from SIP body";
        return;
    }
    TRACE(Debug) << "handle configure message" << Trace::Value("event pointer", message.event)
                 << Trace::Value("message state", body->state);

    if (body->state < BODY_STATE_KEY_STAGE_1 || body->state > BODY_STATE_EVENT) {
        TRACE(Warn) << "body state not supported" << Trace::Value("body state", body->state);
        return;
    }
    // Only the panel opens an exchange, so whatever arrives between two attempts is a leftover.
    if (!m_exchange)
        return;

    if (body->state == BODY_STATE_KEY_STAGE_2)
        onKeyStage(*body);
    else if (body->state == BODY_STATE_PAYLOAD)
        onPayload(*body);
    else if (body->state == BODY_STATE_CLOSE_CHANNEL)
        onClose(message);
}

void ConfigurationChannel::onKeyStage(const ConfigMessageBody& body)
{
    // After a close the attempt is bound to be repeated: a request sent now could open a door twice.
    if (m_exchange->closed || m_exchange->expected != BODY_STATE_KEY_STAGE_2)
        return;
    if (const auto block = decipher(body, m_exchange->key)) {
        m_exchange->key = keyFromBlock(*block);
        m_exchange->expected = BODY_STATE_PAYLOAD;
        sendRequestMessage();
    }
}

void ConfigurationChannel::onPayload(const ConfigMessageBody& body)
{
    if (m_exchange->expected != BODY_STATE_PAYLOAD) {
        TRACE(Warn) << "Not in body state" << Trace::Value("state_recv", m_exchange->expected);
        return;
    }
    const auto block = decipher(body, m_exchange->key);
    if (!block)
        return;

    TRACE(Debug) << "receive configure data";
    if (IRequest* const item = m_requestQueue.front().request)
        item->handleData(block->data(), block->size());
    else
        parseAnswer({(*block)[0], (*block)[1], (*block)[2]});
}

void ConfigurationChannel::parseAnswer(const MSG_CMD_ANSWER& answer)
{
    TRACE(Debug) << Trace::Value("(int)answer.CmdType", answer.CmdType) << Trace::Value("(int)answer.Seq", answer.Seq)
                 << Trace::Value("(int)answer.Ack", answer.Ack);

    if (answer.CmdType != CMD_TYPE_ANSWER) {
        TRACE(Warn) << "command type mismatch" << Trace::Value("static_cast<int>(answer.CmdType)", answer.CmdType);
    } else if (answer.isAcknowledged()) {
        TRACE(Debug) << "action or command success";
        m_exchange->verdict = Verdict::Acknowledged;
    } else if (m_exchange->verdict != Verdict::Acknowledged) {
        const bool repeat = m_requestQueue.front().retriesLeft > 0;
        TRACE(Warn) << (repeat ? "action or command failed, repeat it" : "action or command failed");
        m_exchange->verdict = Verdict::Refused;
    }

    armTimer(kAnswerTimeout, &ConfigurationChannel::OnDone);
    sendBody(kAnswerReceived);
}

void ConfigurationChannel::onClose(const Message& message)
{
    if (m_exchange->expected == BODY_STATE_PAYLOAD) {
        m_exchange->expected = BODY_STATE_CLOSE_CHANNEL;
    } else {
        TRACE(Warn) << "close channel not expected" << Trace::Value("evt->tid", message.tid)
                    << Trace::Value("evt->type", message.type) << Trace::Value("state_recv", m_exchange->expected);
    }

    // The gateway may close the exchange before it has answered our MESSAGE, so both are awaited.
    m_exchange->closed = true;
    if (!m_exchange->inFlight)
        OnDone();
}

void ConfigurationChannel::OnDone()
{
    TRACE(Verbose) << "OnDone do it!";
    const bool pause = m_exchange->verdict == Verdict::Refused && m_requestQueue.front().retriesLeft > 0;
    m_exchange->concluding = true;
    concludeAttempt();

    cancelTimer();
    m_exchange.reset();
    m_requestQueue.pop_front();
    releaseTurn();
    if (m_requestQueue.empty())
        return;

    TRACE(Debug) << "start next configuration request" << Trace::Value("RequestQueue size", m_requestQueue.size());
    if (pause)
        armTimer(kRetryDelay, &ConfigurationChannel::startNextRequest);
    else
        startNextRequest();
}

void ConfigurationChannel::concludeAttempt()
{
    const PendingRequest& front = m_requestQueue.front();
    const bool closedInOrder = m_exchange->expected == BODY_STATE_CLOSE_CHANNEL;

    if (m_exchange->verdict == Verdict::Acknowledged) {
        // Closed or not, the gateway has done it, and another attempt would open a door twice.
        complete(true);
    } else if (m_exchange->verdict == Verdict::Refused && front.retriesLeft > 0) {
        repeatLater();
    } else if (closedInOrder) {
        if (front.request && front.request->hasChanged())
            front.request->resetChange();
        complete(front.request != nullptr);
    } else {
        TRACE(Debug) << "encryption failed:" << Trace::Value("state_recv", m_exchange->expected)
                     << Trace::Value("BODY_STATE_CLOSE_CHANNEL", BODY_STATE_CLOSE_CHANNEL);
        if (front.retriesLeft > 0) {
            TRACE(Warn) << "encryption failed, repeat message";
            repeatLater();
        } else {
            TRACE(Debug) << "encryption failed";
            complete(false);
        }
    }
}

void ConfigurationChannel::repeatLater()
{
    m_requestQueue.push_back(m_requestQueue.front());
    --m_requestQueue.back().retriesLeft;
}

void ConfigurationChannel::complete(bool success)
{
    if (const RequestCompletion& completion = m_requestQueue.front().completion)
        completion(success);
}

void ConfigurationChannel::armTimer(std::chrono::milliseconds delay, void (ConfigurationChannel::*onElapsed)())
{
    m_timer = kelo::TimeHelper::instance().addDelay(delay, [this, onElapsed, generation = ++m_timerGeneration] {
        // The timer may have been replaced or cancelled while this function waited for the mutex.
        const std::lock_guard lock(m_mutex);
        if (generation == m_timerGeneration)
            (this->*onElapsed)();
    });
}

void ConfigurationChannel::cancelTimer()
{
    ++m_timerGeneration;
    m_timer.reset();
}

void ConfigurationChannel::releaseTurn()
{
    const ConfigurationChannel* self = this;
    runningChannel.compare_exchange_strong(self, nullptr);
}

} // namespace ruv
