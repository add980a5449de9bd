#pragma once

#include "idispatcher.h"
#include "plex/basestate.h"
#include "plex/binding.h"

#include <chrono>
#include <cstdint>
#include <list>

namespace kelo::plex {

/// A state made of parallel regions, and itself a state of its parent. Every event is one message of the tree's
/// dispatcher and runs to completion before the next.
///
/// The tree is built from prototypes: the instance that runs is a copy of the first temporary of its class that the
/// parent's `setup` names. So capture `this` and create owned objects in `setup`, never in a constructor.
///
/// Dispatcher thread only, except that any thread may post events once the tree has started.
class StateMachine : public State {
public:
    StateMachine() = default;
    /// Takes over the events that the prototype has posted.
    StateMachine(const StateMachine& prototype);
    /// Destroys the states in the order of their creation. The dispatcher must run no message of this tree afterwards.
    ~StateMachine() override;

    void setDispatcher(IDispatcher* dispatcher) { m_dispatcher = dispatcher; }
    IDispatcher* getDispatcher() const { return m_dispatcher; }

    /// Builds the whole tree and posts the root's entry. Call it once, on the root.
    void start();

    /// Posts an event to the whole tree.
    void dispatchEvent(const Event& event);
    /// Posts an event to the whole tree after a delay. It cannot be withdrawn.
    void dispatchEventDelayed(const Event& event, std::chrono::milliseconds delay);
    /// Posts an event to this machine's regions only.
    void localEvent(const Event& event);

    /// Makes posted events wait, as they do before `start`.
    void resetRunning() { m_running = false; }

    bool isInState(const State& prototype) const;
    /// This machine's instance of the prototype's class, or null.
    State* findState(const State& prototype) const;

    State* processEvent(const Event& event, bool reportUnhandled) override;
    /// Enters the regions, offers them the event, and only then runs the machine's own `onEntry`.
    void doEntry(const Event& event) override;
    /// Leaves and resets the regions, then runs the machine's own `onExit`. The states keep their deferred events.
    void doExit(const Event& event) override;

protected:
    /// Builds the table.
    virtual void setup() = 0;

    /// Adds a region. Regions see each event in the order in which they were added.
    void addInitialState(const State& prototype);

    void addTransition(const State& from, const Event& event, const State& to, TransitionAction action = {},
                       TransitionGuard guard = {});
    void addTransition(const State& from, const Event& event, const State& to, TransitionGuard guard);

    /// Has `state` keep the event and replay it to its successor; `replaceOlder` keeps only the newest.
    void deferEvent(const State& state, const Event& event, bool replaceOlder);

    /// Drops the events that this machine's states keep. Nested machines see to their own.
    void discardDeferredEvents();

    /// This machine's instance of the prototype's class, created on first use; null if it nests itself too deep.
    State* getState(const State& prototype);

    /// Binds a member of this machine, or a lambda. It may take nothing, the event as its own class or as an `Event`,
    /// or the event and both states.
    template <class Function>
    TransitionAction action(Function function)
    {
        return detail::bind<void>(this, std::move(function));
    }

    /// As `action`, for a function that returns whether the row fires.
    template <class Function>
    TransitionGuard guard(Function function)
    {
        return detail::bind<bool>(this, std::move(function));
    }

private:
    static constexpr std::uint8_t kMaxDepth = 25;

    bool processInRegions(const Event& event);
    static State* replayDeferredEvents(State& left, State& entered);
    StateMachine& receiverOfBroadcasts();
    std::function<void()> makeMessage(std::unique_ptr<Event> event);

    IDispatcher* m_dispatcher = nullptr;
    bool m_running = false;
    std::uint8_t m_depth = 0;
    std::vector<State*> m_initialStates;
    std::vector<State*> m_currentStates;
    std::vector<std::unique_ptr<State>> m_states;
    std::list<std::unique_ptr<Event>> m_pendingEvents; ///< posted while not running
};

/// The base of every concrete machine. Machines that share a table pass its class as `Base`.
template <class M, class Base = StateMachine>
class StateMachineImpl : public Base {
public:
    using Base::Base;

    std::unique_ptr<State> clone(IDispatcher* dispatcher) const override
    {
        detail::checkDefinition("wrong State definition", typeid(*this), typeid(M));
        auto copy = std::make_unique<M>(static_cast<const M&>(*this));
        copy->setDispatcher(dispatcher);
        return copy;
    }
};

/// A member that each copy of a machine starts afresh, such as `PerInstance<std::unique_ptr<Player>>`. It keeps a
/// machine that owns something copyable.
template <class T>
struct PerInstance : T {
    using T::T;
    using T::operator=;

    PerInstance() : T() {}
    PerInstance(const PerInstance&) : T() {}
    PerInstance& operator=(const PerInstance&) = delete;
};

} // namespace kelo::plex
