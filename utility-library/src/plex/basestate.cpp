#include "plex/basestate.h"

#include "tracing.h"

#include <algorithm>

namespace kelo::plex {

void State::addTransition(const Event& event, State* target, TransitionAction action, TransitionGuard guard)
{
    m_transitions.push_back({typeid(event), target, std::move(action), std::move(guard)});
}

void State::addDeferral(const Event& event, bool replaceOlder)
{
    m_deferrals.push_back({typeid(event), replaceOlder});
}

State* State::processEvent(const Event& event, bool)
{
    const std::type_index type = typeid(event);

    State* result = nullptr;
    for (const Transition& row : m_transitions) {
        if (row.pattern == type && passes(row, event)) {
            result = row.target;
            fire(row, event);
        }
    }
    if (result && result != this)
        return result;

    for (const Deferral& deferral : m_deferrals) {
        if (deferral.pattern == type)
            keep(deferral, event);
    }
    return result;
}

bool State::passes(const Transition& row, const Event& event) const
{
    try {
        return !row.guard || row.guard(event, *this, *row.target);
    } catch (const std::bad_cast&) {
        reportWrongCastInAction(event);
        return false;
    }
}

void State::fire(const Transition& row, const Event& event)
{
    const bool external = row.target != this;
    if (external) {
        TRACE_TAG(Debug, kStateMachineLib)
            << "state change" << Trace::Value("event", event.getName()) << Trace::Value("old", getName())
            << Trace::Value("new", row.target->getName());
        doExit(event);
    } else {
        TRACE_TAG(Verbose, kStateMachineLib)
            << "event found" << Trace::Value("event", event.getName()) << Trace::Value("state", getName());
    }

    try {
        if (row.action)
            row.action(event, *this, *row.target);
    } catch (const std::bad_cast&) {
        reportWrongCastInAction(event);
    }

    if (external)
        row.target->doEntry(event);
}

void State::reportWrongCastInAction(const Event& event) const
{
    TRACE(Warn) << "wrong cast during action" << Trace::Value("old state", getName())
                << Trace::Value("event", event.getName());
}

void State::keep(const Deferral& deferral, const Event& event)
{
    TRACE(Info) << "defer event" << Trace::Value("event", event.getName()) << Trace::Value("state", getName());
    if (deferral.replaceOlder) {
        const auto older = std::ranges::find(m_deferredEvents, deferral.pattern, [](const auto& kept) {
            const Event& keptEvent = *kept;
            return std::type_index(typeid(keptEvent));
        });
        if (older != m_deferredEvents.end())
            m_deferredEvents.erase(older);
    }
    m_deferredEvents.push_back(event.clone());
}

void State::doEntry(const Event& event)
{
    runHook(&State::onEntry, "wrong cast during onEntry", event);
}

void State::doExit(const Event& event)
{
    runHook(&State::onExit, "wrong cast during onExit", event);
}

void State::runHook(void (State::*hook)(const Event&), const char* complaint, const Event& event)
{
    try {
        (this->*hook)(event);
    } catch (const std::bad_cast&) {
        TRACE(Warn) << complaint << Trace::Value("state", getName()) << Trace::Value("event", event.getName());
    }
}

} // namespace kelo::plex
