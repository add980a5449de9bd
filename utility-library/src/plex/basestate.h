#pragma once

#include "plex/event.h"

#include <functional>
#include <typeindex>
#include <vector>

namespace kelo {
class IDispatcher;
}

namespace kelo::plex {

class State;
class StateMachine;

using TransitionAction = std::function<void(const Event& event, const State& from, const State& to)>;
using TransitionGuard = std::function<bool(const Event& event, const State& from, const State& to)>;

/// One row of a state's table. A row that leads back to its own state is internal: only its action runs.
struct Transition {
    std::type_index pattern;
    State* target;
    TransitionAction action;
    TransitionGuard guard;
};

/// An event class that a state keeps for its successor.
struct Deferral {
    std::type_index pattern;
    bool replaceOlder;
};

/// A state with its own table. Owned by its machine and touched only on that machine's dispatcher thread.
class State {
public:
    State() = default;
    /// Only prototypes are copied, and they have no table yet.
    State(const State&) {}
    State& operator=(const State&) = delete;
    virtual ~State() = default;

    virtual void onEntry(const Event&) {}
    virtual void onExit(const Event&) {}

    virtual std::unique_ptr<State> clone(IDispatcher* dispatcher) const = 0;

    /// Fires every row that matches, in table order, and returns the last one's target, or null. Unless that is
    /// another state, a deferred event is kept as well.
    virtual State* processEvent(const Event& event, bool reportUnhandled);
    virtual void doEntry(const Event& event);
    virtual void doExit(const Event& event);

    std::string getName() const { return detail::typeName(typeid(*this)); }

    /// The owner; null for a root machine.
    StateMachine* getStateMachine() const { return m_stateMachine; }

private:
    friend class StateMachine;

    void addTransition(const Event& event, State* target, TransitionAction action, TransitionGuard guard);
    void addDeferral(const Event& event, bool replaceOlder);

    bool passes(const Transition& row, const Event& event) const;
    void fire(const Transition& row, const Event& event);
    void keep(const Deferral& deferral, const Event& event);
    void reportWrongCastInAction(const Event& event) const;
    void runHook(void (State::*hook)(const Event&), const char* complaint, const Event& event);

    std::vector<Transition> m_transitions;
    std::vector<Deferral> m_deferrals;
    std::vector<std::unique_ptr<Event>> m_deferredEvents; ///< oldest first
    StateMachine* m_stateMachine = nullptr;
};

/// The base of every plain state: `struct Idle : StateImpl<Idle> {};`
template <class S>
class StateImpl : public State {
public:
    std::unique_ptr<State> clone(IDispatcher*) const override
    {
        detail::checkDefinition("wrong State definition", typeid(*this), typeid(S));
        return std::make_unique<S>(static_cast<const S&>(*this));
    }
};

/// The state as exactly an `S`; otherwise a FATAL line and std::bad_cast, which the framework catches.
template <class S>
const S& stateCast(const State& state)
{
    return detail::exactCast<S>(state);
}

} // namespace kelo::plex
