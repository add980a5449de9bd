#include "plex/basestatemachine.h"

#include "tracing.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace kelo::plex {

namespace {

bool isSameClass(const State& one, const State& other)
{
    return typeid(one) == typeid(other);
}

} // namespace

StateMachine::StateMachine(const StateMachine& prototype) : State(prototype), m_dispatcher(prototype.m_dispatcher)
{
    for (const auto& event : prototype.m_pendingEvents)
        m_pendingEvents.push_back(event->clone());
}

StateMachine::~StateMachine()
{
    for (auto& state : m_states)
        state.reset();
}

State* StateMachine::findState(const State& prototype) const
{
    const auto found =
        std::ranges::find_if(m_states, [&](const auto& state) { return isSameClass(*state, prototype); });
    return found == m_states.end() ? nullptr : found->get();
}

bool StateMachine::isInState(const State& prototype) const
{
    return std::ranges::any_of(m_currentStates, [&](const State* state) { return isSameClass(*state, prototype); });
}

State* StateMachine::getState(const State& prototype)
{
    if (State* known = findState(prototype))
        return known;

    auto state = prototype.clone(m_dispatcher);
    TRACE_TAG(Verbose, kStateMachineLib) << "create state" << state->getName();
    state->m_stateMachine = this;
    if (auto* machine = dynamic_cast<StateMachine*>(state.get())) {
        machine->m_depth = m_depth + 1;
        if (m_depth > kMaxDepth && isSameClass(*machine, *this)) {
            TRACE(Fatal) << "recursive state machine detected" << Trace::Value("type", getName())
                         << ": init and transition will be ignored";
            return nullptr;
        }
    }
    return m_states.emplace_back(std::move(state)).get();
}

void StateMachine::addInitialState(const State& prototype)
{
    if (State* state = getState(prototype)) {
        m_currentStates.push_back(state);
        m_initialStates.push_back(state);
    }
}

void StateMachine::addTransition(const State& from, const Event& event, const State& to, TransitionAction action,
                                 TransitionGuard guard)
{
    State* source = getState(from);
    State* target = getState(to);
    if (source && target)
        source->addTransition(event, target, std::move(action), std::move(guard));
}

void StateMachine::addTransition(const State& from, const Event& event, const State& to, TransitionGuard guard)
{
    addTransition(from, event, to, {}, std::move(guard));
}

void StateMachine::deferEvent(const State& state, const Event& event, bool replaceOlder)
{
    if (State* keeper = getState(state))
        keeper->addDeferral(event, replaceOlder);
}

void StateMachine::discardDeferredEvents()
{
    for (const auto& state : m_states)
        state->m_deferredEvents.clear();
}

void StateMachine::start()
{
    if (!m_dispatcher) {
        TRACE(Fatal) << "no dispatcher set for state machine" << Trace::Value("type", getName());
        std::exit(EXIT_FAILURE);
    }
    TRACE_TAG(Verbose, kStateMachineLib) << "start machine" << Trace::Value("type", getName());

    setup();
    if (m_initialStates.empty())
        TRACE(Warn) << "no initial state defined on state machine" << Trace::Value("type", getName());
    for (const auto& state : m_states) {
        if (auto* machine = dynamic_cast<StateMachine*>(state.get()))
            machine->start();
    }
    m_running = true;

    auto pending = std::exchange(m_pendingEvents, {});
    if (!getStateMachine())
        m_dispatcher->post([this] { doEntry(Start{}); });
    for (auto& event : pending)
        m_dispatcher->post(makeMessage(std::move(event)));
}

void StateMachine::doEntry(const Event& event)
{
    for (std::size_t region = 0; region < m_currentStates.size(); ++region) {
        m_currentStates[region] = m_initialStates[region];
        m_currentStates[region]->doEntry(event);
    }
    for (State*& current : m_currentStates) {
        if (State* next = current->processEvent(event, false))
            current = next;
    }
    State::doEntry(event);
}

void StateMachine::doExit(const Event& event)
{
    for (std::size_t region = 0; region < m_currentStates.size(); ++region) {
        m_currentStates[region]->doExit(event);
        m_currentStates[region] = m_initialStates[region];
    }
    State::doExit(event);
}

State* StateMachine::processEvent(const Event& event, bool reportUnhandled)
{
    const bool handled = processInRegions(event);

    // The rows that the parent gave this machine count only when the parent offers the event: after a message
    // addressed to this machine alone, nobody would move the parent's region.
    if (getStateMachine() && !reportUnhandled) {
        if (State* next = State::processEvent(event, false))
            return next;
    }
    if (!handled && reportUnhandled)
        TRACE(Debug) << "event not found" << Trace::Value("event", event.getName());
    return handled ? this : nullptr;
}

bool StateMachine::processInRegions(const Event& event)
{
    bool handled = false;
    for (State*& current : m_currentStates) {
        State* next = current->processEvent(event, false);
        if (!next)
            continue;
        if (next != current)
            current = replayDeferredEvents(*current, *next);
        handled = true;
    }
    return handled;
}

/// Returns the state in which the region ends up.
State* StateMachine::replayDeferredEvents(State& left, State& entered)
{
    State* current = &entered;
    for (const auto& event : std::exchange(left.m_deferredEvents, {})) {
        TRACE(Info) << "handle defered event" << Trace::Value("event", event->getName())
                    << Trace::Value("state", current->getName());
        if (State* next = current->processEvent(*event, false))
            current = next;
    }
    return current;
}

/// The root, or the first machine on the way to it that does not run yet.
StateMachine& StateMachine::receiverOfBroadcasts()
{
    StateMachine* machine = this;
    while (machine->m_running && machine->getStateMachine())
        machine = machine->getStateMachine();
    return *machine;
}

void StateMachine::dispatchEvent(const Event& event)
{
    receiverOfBroadcasts().localEvent(event);
}

void StateMachine::dispatchEventDelayed(const Event& event, std::chrono::milliseconds delay)
{
    StateMachine& receiver = receiverOfBroadcasts();
    if (!receiver.m_running) {
        receiver.localEvent(event);
        return;
    }
    TRACE_TAG(Verbose, kStateMachineLib) << "delayed" << Trace::Value("event", event.getName());
    receiver.m_dispatcher->postDelayed(delay, receiver.makeMessage(event.clone()));
}

void StateMachine::localEvent(const Event& event)
{
    if (m_running)
        m_dispatcher->post(makeMessage(event.clone()));
    else
        m_pendingEvents.push_back(event.clone());
}

std::function<void()> StateMachine::makeMessage(std::unique_ptr<Event> event)
{
    return [this, event = std::shared_ptr<const Event>(std::move(event))] { processEvent(*event, true); };
}

} // namespace kelo::plex
