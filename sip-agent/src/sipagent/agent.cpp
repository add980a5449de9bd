#include "sipagent/agent.h"

#include "ipv4.h"
#include "sipagent/calls.h"
#include "sipagent/registrations.h"
#include "tracing.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <array>
#include <system_error>

namespace sip {

namespace {

std::vector<in_addr_t> addressesOf(const std::vector<std::string>& hosts)
{
    std::vector<in_addr_t> addresses;
    for (const std::string& host : hosts) {
        if (const auto address = kelo::toSocketAddress(host, kDefaultPort))
            addresses.push_back(address->sin_addr.s_addr);
        else
            TRACE(Warn) << "that host may start nothing: no IPv4 address" << Trace::Value("host", host);
    }
    return addresses;
}

} // namespace

struct Agent::Core {
    explicit Core(const Settings& settings)
        : socket(openUdpPort(settings.port)), composer(settings.userAgent, localPort(socket.get())),
          transactions(socket.get(), composer, settings.timeout)
    {
        if (!wakeUp)
            throw std::system_error(errno, std::generic_category(), "eventfd");
    }

    void receive(std::string_view datagram, const Endpoint& source);
    void receiveRequest(int tid, Message request, const Endpoint& source);
    /// Whether a request from there may start a call, a subscription or whatever else.
    bool mayStart(const std::string& source) const;
    /// Answers at once and keeps nothing, so that the request starts nothing.
    void refuse(osip_message& request, const Refusal& refusal, const Endpoint& source);
    /// Returns when the next timer is due.
    Clock::time_point runTimers();
    /// Returns at that time, or when a datagram or a wake-up comes. Needs no lock.
    void sleepUntil(Clock::time_point time) const;

    const kelo::UniqueFd socket;
    const kelo::UniqueFd wakeUp{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    const Composer composer;
    std::deque<Event> events;
    Transactions transactions;
    Registrations registrations{composer, transactions, events};
    Calls calls{composer, transactions, events};
    bool interrupted = false;
    std::optional<std::vector<in_addr_t>> starters; ///< the hosts that may; nothing: any host
};

void Agent::Core::receive(std::string_view datagram, const Endpoint& source)
{
    Received received = readDatagram(datagram, source);
    if (received.refused)
        return refuse(*received.refused, *received.refusal, source);
    Message message = std::move(received.message);
    if (!message) {
        TRACE(Debug) << "malformed sip datagram dropped" << Trace::Value("from", source.address);
    } else if (!message->sip_method) {
        if (!transactions.takeResponse(*message, source.address))
            calls.onStrayResponse(*message);
    } else if (methodOf(*message) == "ACK") {
        if (!transactions.takeAck(*message))
            calls.onAck(*message, source);
    } else if (const int tid = transactions.takeRequest(*message)) {
        receiveRequest(tid, std::move(message), source);
    }
}

void Agent::Core::receiveRequest(int tid, Message request, const Endpoint& source)
{
    const std::string_view method = methodOf(*request);
    if (method == "CANCEL")
        return calls.onCancel(tid, *request, source);
    const bool namesDialog = !tagOf(*request->to).empty();
    if (namesDialog && calls.onRequestInDialog(tid, *request, source))
        return;
    const bool starts = method == "INVITE" || method == "SUBSCRIBE" || method == "REFER";
    if (starts && !namesDialog && !mayStart(source.address)) {
        TRACE(Warn) << "request of a host that may not start anything refused" << Trace::Value("method", method)
                    << Trace::Value("from", source.address);
        transactions.respond(tid, kForbidden);
        return;
    }

    if (method == "MESSAGE" || (method == "SUBSCRIBE" && !namesDialog)) {
        const EventType type = method == "MESSAGE" ? kMessageNew : kSubscriptionNew;
        events.push_back({.type = type, .tid = tid, .request = std::move(request), .source = source.address});
    } else if (namesDialog || method == "BYE" || method == "INFO" || method == "NOTIFY") {
        transactions.respond(tid, kCallDoesNotExist);
    } else if (method == "INVITE") {
        calls.onInvite(tid, *request, source);
    } else {
        transactions.respond(tid, method == "OPTIONS" ? kOk : kMethodNotAllowed);
    }
}

bool Agent::Core::mayStart(const std::string& source) const
{
    if (!starters)
        return true;
    const auto address = kelo::toSocketAddress(source, kDefaultPort);
    return address && std::ranges::count(*starters, address->sin_addr.s_addr) > 0;
}

void Agent::Core::refuse(osip_message& request, const Refusal& refusal, const Endpoint& source)
{
    TRACE(Warn) << "malformed sip request refused" << Trace::Value("status", refusal.status)
                << Trace::Value("fault", refusal.fault) << Trace::Value("from", source.address);
    Message response = view(request.sip_method) == "ACK" ? nullptr : composer.refusal(request, refusal);
    if (!response)
        return;
    char* address = nullptr;
    int port = 0;
    // To the top Via's received address and rport, which are the source's.
    osip_response_get_destination(response.get(), &address, &port);
    if (const OsipText destination(address); destination)
        transactions.sendOnce(*response, {destination.get(), port});
}

Clock::time_point Agent::Core::runTimers()
{
    transactions.runTimers();
    registrations.runTimers();
    calls.runTimers();
    return std::min({transactions.nextTimer(), registrations.nextTimer(), calls.nextTimer()});
}

void Agent::Core::sleepUntil(Clock::time_point time) const
{
    using std::chrono::milliseconds;
    const auto delay = std::clamp(std::chrono::ceil<milliseconds>(time - Clock::now()), milliseconds::zero(),
                                  milliseconds(std::numeric_limits<int>::max()));
    std::array<pollfd, 2> watched{{{socket.get(), POLLIN, 0}, {wakeUp.get(), POLLIN, 0}}};
    poll(watched.data(), watched.size(), static_cast<int>(delay.count()));
    if (eventfd_t count = 0; watched[1].revents != 0)
        eventfd_read(wakeUp.get(), &count);
}

template <class Operation>
auto Agent::change(Operation operation)
{
    const std::lock_guard lock(m_mutex);
    eventfd_write(m_core->wakeUp.get(), 1);
    return operation();
}

Agent::Agent(const Settings& settings) : m_core(std::make_unique<Core>(settings)) {}

Agent::~Agent() = default;

int Agent::port() const
{
    return localPort(m_core->socket.get());
}

std::optional<Event> Agent::waitForEvent(std::optional<std::chrono::milliseconds> patience)
{
    const Clock::time_point deadline = patience ? Clock::now() + *patience : kNever;
    std::unique_lock lock(m_mutex);
    // One datagram a round, so that a flood starves neither the timers nor the other threads.
    for (bool patient = true; patient && m_core->events.empty(); patient = Clock::now() < deadline) {
        const Clock::time_point nextTimer = m_core->runTimers();
        if (!m_core->events.empty() || std::exchange(m_core->interrupted, false))
            break;

        lock.unlock();
        m_core->sleepUntil(std::min(nextTimer, deadline));
        const auto datagram = receiveDatagram(m_core->socket.get());
        lock.lock();
        if (datagram)
            m_core->receive(datagram->bytes, datagram->source);
    }

    if (m_core->events.empty())
        return std::nullopt;
    Event event = std::move(m_core->events.front());
    m_core->events.pop_front();
    return event;
}

void Agent::interrupt()
{
    change([&] { m_core->interrupted = true; });
}

void Agent::receive(std::string_view datagram, const Endpoint& source)
{
    change([&] { m_core->receive(datagram, source); });
}

std::size_t Agent::load()
{
    const std::lock_guard lock(m_mutex);
    return m_core->transactions.size() + m_core->calls.size() + m_core->registrations.size();
}

void Agent::takeNewRequestsOnlyFrom(const std::optional<std::vector<std::string>>& hosts)
{
    std::optional<std::vector<in_addr_t>> starters;
    if (hosts)
        starters = addressesOf(*hosts);
    const std::lock_guard lock(m_mutex);
    m_core->starters = std::move(starters);
}

void Agent::setCredentials(const std::string& user, const std::string& password)
{
    const std::lock_guard lock(m_mutex);
    m_core->transactions.credentials() = Credentials{user, password};
}

void Agent::removeCredentials(const std::string& user)
{
    const std::lock_guard lock(m_mutex);
    if (auto& credentials = m_core->transactions.credentials(); credentials && credentials->user == user)
        credentials.reset();
}

int Agent::addRegistration(const std::string& from, const std::string& registrar, const Headers& headers)
{
    const std::lock_guard lock(m_mutex);
    return m_core->registrations.add(from, registrar, headers);
}

int Agent::sendRegister(int rid, std::chrono::seconds expires)
{
    return change([&] { return m_core->registrations.send(rid, expires); });
}

void Agent::releaseRegistration(int rid)
{
    const std::lock_guard lock(m_mutex);
    m_core->registrations.release(rid);
}

Message Agent::buildRequest(const char* method, const std::string& from, const std::string& to) const
{
    return m_core->composer.request(method, from, to);
}

int Agent::sendMessage(Message request)
{
    const auto destination = request ? endpointOf(request->req_uri) : std::nullopt;
    const auto report = [core = m_core.get()](const Reply& reply) {
        if (reply.isFinal())
            core->events.push_back(reply.toEvent(isSuccess(reply.status()) ? kMessageAnswered : kMessageFailure));
    };
    return change([&] { return m_core->transactions.send(std::move(request), destination, report); });
}

int Agent::answerRequest(int tid, int status)
{
    return change([&] {
        const osip_message* request = m_core->transactions.pendingRequest(tid);
        return request && methodOf(*request) != "INVITE" ? m_core->transactions.respond(tid, status) : OSIP_NOTFOUND;
    });
}

int Agent::sendInvite(Message invite, const std::function<void(int)>& onCallId)
{
    return change([&] {
        const int cid = m_core->calls.invite(std::move(invite));
        if (onCallId)
            onCallId(cid);
        return cid;
    });
}

Message Agent::buildCallAnswer(int tid, int status)
{
    const std::lock_guard lock(m_mutex);
    return m_core->transactions.buildResponse(tid, status);
}

int Agent::sendCallAnswer(int tid, Message answer)
{
    return change([&] { return m_core->calls.answer(tid, std::move(answer)); });
}

int Agent::sendAck(int did)
{
    const std::lock_guard lock(m_mutex);
    return m_core->calls.acknowledge(did);
}

int Agent::terminateCall(int cid)
{
    return change([&] { return m_core->calls.terminate(cid); });
}

int Agent::sendInDialog(int did, const char* method, const Headers& headers)
{
    return change([&] { return m_core->calls.sendInDialog(did, method, headers); });
}

} // namespace sip
