#include "sip/siphandler.h"

#include "sipagent/agent.h"
#include "sipagent/osip.h"
#include "threadname.h"
#include "tracing.h"

#include <fmt/format.h>

#include <system_error>

namespace ruv {

namespace {

/// With this many waiting for SipWorker the port is not read, so that a flood is dropped by the kernel and takes no
/// memory.
constexpr std::size_t kMaxQueuedEvents = 256;

std::unique_ptr<sip::Agent> createAgent(int port)
{
    try {
        return std::make_unique<sip::Agent>(sip::Agent::Settings{.port = port, .userAgent = "exosip/DOORBRIDGE"});
    } catch (const std::system_error&) {
        TRACE(Fatal) << "could not initialize transport layer" << Trace::Value("port", port);
    } catch (const std::bad_alloc&) {
        TRACE(Fatal) << "could not get a exosip instance";
    } catch (const std::runtime_error&) {
        TRACE(Fatal) << "could not init the exosip";
    }
    std::exit(EXIT_FAILURE);
}

void traceEvent(const sip::Event& event)
{
    const osip_message* request = event.request.get();
    TRACE(Debug) << "EVENT received"
                 << Trace::Value("from", request ? sip::written(osip_uri_to_str, request->req_uri) : "not set")
                 << Trace::Value("type", request ? request->sip_method : "not set")
                 << Trace::Value("type&id",
                                 fmt::format("{{this={}, type={}, tid={}, cid={}, did={}, rid={}, sid={}, nid={}}} ",
                                             fmt::ptr(&event), static_cast<int>(event.type), event.tid, event.cid,
                                             event.did, event.rid, event.sid, event.nid));
}

} // namespace

SipHandler& SipHandler::instance()
{
    static SipHandler handler;
    return handler;
}

SipHandler::SipHandler()
{
    osip_trace_initialize(TRACE_LEVEL2, nullptr);
    TRACE(Debug) << "create sip handler";
    m_context = createAgent(m_port);
    m_localIP = sip::guessLocalIp();
    TRACE(Info) << "exosip successfull started" << Trace::Value("port", m_port) << Trace::Value("m_localIP", m_localIP);

    m_workerThread = std::thread(&SipHandler::worker, this);
    m_whileLoopThread = std::thread(&SipHandler::whileLoop, this);
}

SipHandler::~SipHandler()
{
    {
        const std::lock_guard lock(m_queueMutex);
        m_running = false;
        m_queueCondition.notify_all();
    }
    m_context->interrupt();
    m_whileLoopThread.join();
    m_workerThread.join();
    m_context.reset();
    TRACE(Info) << "exosip terminated";
}

void SipHandler::registerForEvent(const SipEventRule& rule, SipCallback callback, const SipBaseEventHandler* owner)
{
    TRACE(Debug) << "register for event: " << Trace::Value("rule.name", rule.name) << Trace::Value("handler", owner);
    const std::lock_guard lock(m_rulesMutex);
    m_rules.push_front({rule, {owner, std::move(callback)}});
}

void SipHandler::unregisterForEvent(const SipEventRule& rule, const SipBaseEventHandler* owner)
{
    TRACE(Debug) << "unregister for event: " << Trace::Value("rule.name", rule.name) << Trace::Value("handler", owner);
    const std::lock_guard lock(m_rulesMutex);
    m_rules.remove_if([&](const RuleEntry& entry) { return entry.receiver.owner == owner && entry.rule == rule; });
}

void SipHandler::unregisterForObject(const SipBaseEventHandler* owner)
{
    TRACE(Debug) << "unregister for object: " << Trace::Value("handler", owner);
    const std::lock_guard lock(m_rulesMutex);
    m_rules.remove_if([owner](const RuleEntry& entry) { return entry.receiver.owner == owner; });
    m_pendingCallbacks.remove_if([owner](const Receiver& receiver) { return receiver.owner == owner; });
}

void SipHandler::awaitCallbackOf(const SipBaseEventHandler* owner)
{
    std::unique_lock lock(m_rulesMutex);
    m_callbackEnded.wait(lock, [&] { return m_calledOwner != owner || m_callingThread == std::this_thread::get_id(); });
}

void SipHandler::whileLoop()
{
    kelo::setThreadName("SipWhileLoop");
    TRACE(Debug) << "starting Sip Event Worker";
    while (m_running) {
        auto event = m_context->waitForEvent();
        if (!event)
            continue;
        TRACE(Debug) << "get sip event" << Trace::Value("this", this) << Trace::Value("event->tid", event->tid);
        std::unique_lock lock(m_queueMutex);
        m_eventQueue.push_back(std::move(*event));
        m_queueCondition.notify_all();
        m_queueCondition.wait(lock, [this] { return m_eventQueue.size() < kMaxQueuedEvents || !m_running; });
    }
    TRACE(Debug) << "finishing Sip Event Worker";
}

void SipHandler::worker()
{
    kelo::setThreadName("SipWorker");
    TRACE(Debug) << "start sip worker";
    while (m_running) {
        TRACE(Debug) << "wait for event";
        std::unique_lock lock(m_queueMutex);
        m_queueCondition.wait(lock, [this] { return !m_eventQueue.empty() || !m_running; });
        const std::deque<sip::Event> events = std::exchange(m_eventQueue, {});
        m_queueCondition.notify_all();
        lock.unlock();

        for (const sip::Event& event : events) {
            deliver(event);
            if (event.type == sip::kMessageNew)
                answerMessage(event.tid, sip::kOk);
            else if (event.type == sip::kSubscriptionNew)
                answerSubscription(event.tid, sip::kBadEvent);
        }
    }
}

void SipHandler::deliver(const sip::Event& event)
{
    traceEvent(event);

    std::unique_lock lock(m_rulesMutex);
    for (const RuleEntry& entry : m_rules) {
        if (entry.receiver.callback && entry.rule.matches(event))
            m_pendingCallbacks.push_back(entry.receiver);
    }
    while (!m_pendingCallbacks.empty()) {
        Receiver receiver = std::move(m_pendingCallbacks.front());
        m_pendingCallbacks.pop_front();
        m_calledOwner = receiver.owner;
        m_callingThread = std::this_thread::get_id();

        lock.unlock();
        std::exchange(receiver.callback, nullptr)(event);
        lock.lock();

        m_calledOwner = nullptr;
        m_callbackEnded.notify_all();
    }
}

} // namespace ruv
