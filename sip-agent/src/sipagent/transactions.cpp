#include "sipagent/transactions.h"

#include <fmt/format.h>

#include <malloc.h>

namespace sip {

namespace {

/// Bounds the memory that a flood of requests can take.
constexpr std::size_t kMaxTransactions = 512;
/// One for a proxy, one for the server, one for a stale nonce.
constexpr int kMaxChallenges = 3;

int sendForOsip(osip_transaction_t*, osip_message_t* message, char* host, int port, int socket)
{
    if (const std::string text = toText(*message); !text.empty())
        sendDatagram(socket, text, {std::string(view(host)), port});
    return OSIP_SUCCESS;
}

std::string clientKey(const osip_message& message)
{
    return fmt::format("out\n{}\n{}", parameter(topVia(message).via_params, "branch"), methodOf(message));
}

/// More than the branch, since old peers do not make theirs unique.
std::string serverKey(const osip_message& request, std::string_view method)
{
    const osip_via_t& via = topVia(request);
    return fmt::format("in\n{}\n{}:{}\n{}\n{}\n{} {}", parameter(via.via_params, "branch"), via.host, view(via.port),
                       callIdOf(request), tagOf(*request.from), cseqOf(request), method);
}

void expireAfter(timeval& timer, std::chrono::milliseconds delay)
{
    osip_gettimeofday(&timer, nullptr);
    add_gettimeofday(&timer, static_cast<int>(delay.count()));
}

type_t byStatus(int status, type_t provisional, type_t success, type_t failure)
{
    return status < kOk ? provisional : isSuccess(status) ? success : failure;
}

} // namespace

Event Reply::toEvent(EventType type) const
{
    return {.type = type, .tid = tid, .request = clone(&request), .response = clone(response), .source = source};
}

bool Transactions::Transaction::hasEnded() const
{
    const state_t state = machine->state;
    return (state == ICT_TERMINATED || state == NICT_TERMINATED || state == IST_TERMINATED ||
            state == NIST_TERMINATED) &&
           (!keepUntil || *keepUntil <= Clock::now());
}

void Transactions::Transaction::execute(type_t type, Message message)
{
    // The machine takes over both the event and its message.
    auto* event = message ? static_cast<osip_event_t*>(osip_malloc(sizeof(osip_event_t))) : nullptr;
    if (!event)
        return;
    *event = {type, machine->transactionid, message.release()};
    osip_transaction_execute(machine.get(), event);
}

Transactions::Transactions(int socket, const Composer& composer, std::chrono::milliseconds timeout)
    : m_socket(socket), m_composer(composer), m_timeout(timeout)
{
    osip_t* osip = nullptr;
    if (osip_init(&osip) != OSIP_SUCCESS)
        throw std::runtime_error("oSIP could not be initialised");
    m_osip.reset(osip);
    osip_set_cb_send_message(osip, sendForOsip);
}

int Transactions::send(Message request, const std::optional<Endpoint>& destination, ReplyHandler onReply)
{
    if (!request || !request->req_uri)
        return OSIP_BADPARAMETER;
    if (!destination)
        return OSIP_UNKNOWN_HOST;
    const Transaction* transaction = start(std::move(request), *destination, std::move(onReply), m_ids.next());
    return transaction ? transaction->tid : OSIP_SYNTAXERROR;
}

void Transactions::sendOnce(osip_message& request, const Endpoint& destination) const
{
    sendDatagram(m_socket, toText(request), destination);
}

void Transactions::abandon(int tid)
{
    m_transactions.remove_if([tid](const Transaction& entry) { return entry.tid == tid && !entry.answered; });
}

bool Transactions::takeResponse(const osip_message& response, const std::string& source)
{
    Transaction* transaction = findByKey(clientKey(response));
    if (!transaction || transaction->hasEnded())
        return false;

    const int status = response.status_code;
    // After a failure, a 2xx to our INVITE comes from another branch of a fork, and opens a dialog of its own.
    if (transaction->answered && isSuccess(status) && methodOf(response) == "INVITE")
        return false;
    transaction->execute(byStatus(status, RCV_STATUS_1XX, RCV_STATUS_2XX, RCV_STATUS_3456XX), clone(&response));
    if (transaction->answered)
        return true;
    transaction->answered = status >= kOk;
    const bool repeated = repeatChallenged(*transaction, response);

    // Copies, since the handler may abandon the transaction.
    const ReplyHandler onReply = transaction->onReply;
    const Message request = clone(transaction->machine->orig_request);
    if (onReply && request)
        onReply({transaction->tid, *request, &response, source, repeated});
    return true;
}

int Transactions::takeRequest(const osip_message& request)
{
    const bool isInvite = methodOf(request) == "INVITE";
    const type_t received = isInvite ? RCV_REQINVITE : RCV_REQUEST;
    Message copy = clone(&request);
    if (Transaction* known = findByKey(serverKey(request, methodOf(request)))) {
        known->execute(received, std::move(copy));
        return 0;
    }

    Transaction* transaction = copy && makeRoom() ? create(isInvite ? IST : NIST, *copy, m_ids.next()) : nullptr;
    if (!transaction)
        return 0;
    const Transaction* cancelled = methodOf(request) == "CANCEL" ? findByKey(serverKey(request, "INVITE")) : nullptr;
    transaction->key = serverKey(request, methodOf(request));
    transaction->toTag = cancelled ? cancelled->toTag : randomToken();
    transaction->execute(received, std::move(copy));
    if (!buildResponse(transaction->tid, kTrying)) {
        m_transactions.pop_back(); // It could never be answered, and so would never end.
        return 0;
    }
    return transaction->tid;
}

bool Transactions::takeAck(const osip_message& ack)
{
    Transaction* transaction = findByKey(serverKey(ack, "INVITE"));
    if (!transaction || transaction->keepUntil)
        return false;
    transaction->execute(RCV_REQACK, clone(&ack));
    return true;
}

int Transactions::cancelledBy(const osip_message& cancel)
{
    const Transaction* transaction = findByKey(serverKey(cancel, "INVITE"));
    return transaction ? transaction->tid : 0;
}

const osip_message* Transactions::pendingRequest(int tid)
{
    const Transaction* transaction = findPending(tid);
    return transaction ? transaction->machine->orig_request : nullptr;
}

Message Transactions::buildResponse(int tid, int status)
{
    const Transaction* transaction = findPending(tid);
    if (!transaction || !transaction->isServer() || status < kTrying || status > kLastStatus)
        return nullptr;
    return m_composer.response(*transaction->machine->orig_request, status, transaction->toTag);
}

int Transactions::respond(int tid, Message response)
{
    Transaction* transaction = findPending(tid);
    if (!transaction || !transaction->isServer() || !response)
        return OSIP_NOTFOUND;

    const int status = response->status_code;
    transaction->answered = status >= kOk;
    if (transaction->machine->ctx_type == IST && isSuccess(status))
        transaction->keepUntil = Clock::now() + m_timeout;
    transaction->execute(byStatus(status, SND_STATUS_1XX, SND_STATUS_2XX, SND_STATUS_3456XX), std::move(response));
    // Until it ends, a refused request is kept only to know its repetitions and its ACK, which its head tells: so a
    // flood of large requests keeps no more than one of small ones.
    if (status >= kMultipleChoices && transaction->machine->orig_request)
        dropBody(*transaction->machine->orig_request);
    return OSIP_SUCCESS;
}

void Transactions::repeatUntilAck(osip_dialog_t& dialog, osip_message& response)
{
    osip_start_200ok_retransmissions(m_osip.get(), &dialog, &response, m_socket);
}

void Transactions::stopRepeating(osip_dialog_t& dialog)
{
    osip_stop_retransmissions_from_dialog(m_osip.get(), &dialog);
}

void Transactions::runTimers()
{
    for (const auto queueTimeouts :
         {osip_timers_ict_execute, osip_timers_nict_execute, osip_timers_ist_execute, osip_timers_nist_execute})
        queueTimeouts(m_osip.get());
    for (const auto execute : {osip_ict_execute, osip_nict_execute, osip_ist_execute, osip_nist_execute})
        execute(m_osip.get());
    osip_retransmissions_execute(m_osip.get());

    std::list<Transaction> ended;
    for (auto next = m_transactions.begin(); next != m_transactions.end();) {
        if (const auto entry = next++; entry->hasEnded())
            ended.splice(ended.end(), m_transactions, entry);
    }
    for (const Transaction& transaction : ended) {
        if (!transaction.answered && transaction.onReply)
            transaction.onReply({transaction.tid, *transaction.machine->orig_request, nullptr, {}, false});
    }

    // A burst of messages leaves megabytes of small blocks behind, which the C library would keep for good.
    if (!ended.empty() && m_transactions.empty()) {
        ended.clear();
        malloc_trim(0);
    }
}

Clock::time_point Transactions::nextTimer() const
{
    timeval delay{};
    osip_timers_gettimeout(m_osip.get(), &delay);
    Clock::time_point next =
        Clock::now() + std::chrono::seconds(delay.tv_sec) + std::chrono::microseconds(delay.tv_usec);
    for (const Transaction& transaction : m_transactions)
        next = std::min(next, transaction.keepUntil.value_or(kNever));
    return next;
}

Transactions::Transaction* Transactions::create(osip_fsm_type_t type, osip_message& request, int tid)
{
    osip_transaction_t* machine = nullptr;
    if (osip_transaction_init(&machine, type, m_osip.get(), &request) != OSIP_SUCCESS)
        return nullptr;
    osip_transaction_set_out_socket(machine, m_socket);
    Transaction& transaction = m_transactions.emplace_back(Transaction{.tid = tid});
    transaction.machine.reset(machine);
    return &transaction;
}

Transactions::Transaction* Transactions::start(Message request, const Endpoint& destination, ReplyHandler onReply,
                                               int tid)
{
    const bool isInvite = methodOf(*request) == "INVITE";
    Transaction* transaction = create(isInvite ? ICT : NICT, *request, tid);
    if (!transaction)
        return nullptr;
    transaction->key = clientKey(*request);
    transaction->destination = destination;
    transaction->onReply = std::move(onReply);

    osip_transaction_t& machine = *transaction->machine;
    if (isInvite)
        osip_ict_set_destination(machine.ict_context, duplicate(destination.address), destination.port);
    else
        osip_nict_set_destination(machine.nict_context, duplicate(destination.address), destination.port);
    expireAfter(isInvite ? machine.ict_context->timer_b_start : machine.nict_context->timer_f_start, m_timeout);
    transaction->execute(isInvite ? SND_REQINVITE : SND_REQUEST, std::move(request));
    return transaction;
}

bool Transactions::repeatChallenged(Transaction& transaction, const osip_message& response)
{
    const osip_message& challenged = *transaction.machine->orig_request;
    const bool isChallenge =
        response.status_code == kUnauthorized || response.status_code == kProxyAuthenticationRequired;
    if (!isChallenge || !m_credentials || transaction.challenges == kMaxChallenges || methodOf(challenged) == "CANCEL")
        return false;

    Message request = m_composer.renewed(challenged, cseqOf(challenged) + 1);
    if (!request || !answerChallenge(*request, response, *m_credentials))
        return false;
    Transaction* next = start(std::move(request), transaction.destination, transaction.onReply, transaction.tid);
    if (next)
        next->challenges = transaction.challenges + 1;
    return next != nullptr;
}

bool Transactions::makeRoom()
{
    if (m_transactions.size() < kMaxTransactions)
        return true;
    const auto oldest = std::ranges::find_if(m_transactions, &Transaction::answered);
    if (oldest == m_transactions.end())
        return false;
    m_transactions.erase(oldest);
    return true;
}

Transactions::Transaction* Transactions::findByKey(const std::string& key)
{
    const auto found = std::ranges::find(m_transactions, key, &Transaction::key);
    return found == m_transactions.end() ? nullptr : &*found;
}

Transactions::Transaction* Transactions::findPending(int tid)
{
    const auto found = std::ranges::find_if(
        m_transactions, [tid](const Transaction& entry) { return entry.tid == tid && !entry.answered; });
    return found == m_transactions.end() ? nullptr : &*found;
}

} // namespace sip
