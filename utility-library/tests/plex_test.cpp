#include "plex/basestatemachine.h"

#include "dispatcher.h"
#include "support/manual_dispatcher.h"
#include "support/trace_capture.h"

#include <gmock/gmock.h>

#include <thread>
#include <utility>

namespace {

using namespace kelo::plex;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

std::vector<std::string> happened;

std::vector<std::string> takeHappened()
{
    return std::exchange(happened, {});
}

template <class S, char Name, class Base>
struct Noting : Base {
    void onEntry(const Event&) override { happened.push_back({'+', Name}); }
    void onExit(const Event&) override { happened.push_back({'-', Name}); }
};

template <char Name>
struct Leaf : Noting<Leaf<Name>, Name, StateImpl<Leaf<Name>>> {
};

using A = Leaf<'A'>;
using B = Leaf<'B'>;
using C = Leaf<'C'>;
using D = Leaf<'D'>;

struct Go : EventImpl<Go> {};
struct Back : EventImpl<Back> {};
struct Leave : EventImpl<Leave> {};

struct Say : EventImpl<Say> {
    explicit Say(std::string text = {}) : text(std::move(text)) {}
    std::string text;
};

/// A machine whose table the test writes.
template <char Name>
struct Machine : Noting<Machine<Name>, Name, StateMachineImpl<Machine<Name>>> {
    explicit Machine(std::function<void(Machine&)> table = {}) : table(std::move(table)) {}
    void setup() override { table(*this); }

    TransitionAction note(std::string text)
    {
        return action([text] { happened.push_back(text); });
    }
    TransitionAction repeat()
    {
        return action([](const Say& event) { happened.push_back(event.text); });
    }

    using StateMachine::action, StateMachine::guard, StateMachine::addInitialState, StateMachine::addTransition,
        StateMachine::deferEvent, StateMachine::discardDeferredEvents;
    std::function<void(Machine&)> table;
};

using Root = Machine<'R'>;
using Nested = Machine<'N'>;

class Plex : public testing::Test {
protected:
    std::vector<std::string> start(std::function<void(Root&)> table)
    {
        happened.clear();
        root.table = std::move(table);
        root.setDispatcher(&dispatcher);
        root.start();
        dispatcher.run();
        return takeHappened();
    }

    std::vector<std::string> send(const Event& event)
    {
        root.dispatchEvent(event);
        dispatcher.run();
        return takeHappened();
    }

    Nested& nested() { return static_cast<Nested&>(*root.findState(Nested{})); }

    test::ManualDispatcher dispatcher;
    Root root;
};

TEST_F(Plex, EntersRegionsThenOffersTheEnteringEventThenEntersTheMachine)
{
    root.dispatchEventDelayed(Say("early"), 1h);
    const auto entry = start([](Root& m) {
        m.addInitialState(A{});
        m.addInitialState(C{});
        m.addTransition(A{}, Start{}, B{}, m.note("start"));
        m.addTransition(C{}, Say{}, C{}, m.repeat());
    });
    EXPECT_THAT(entry, ElementsAre("+A", "+C", "-A", "start", "+B", "+R", "early"));
}

TEST_F(Plex, EveryMatchingRowFiresRegionByRegion)
{
    start([](Root& m) {
        m.addInitialState(A{});
        m.addInitialState(D{});
        m.addTransition(A{}, Go{}, C{}, m.note("refused"), m.guard([] { return false; }));
        m.addTransition(A{}, Go{}, B{}, m.note("first"));
        m.addTransition(A{}, Go{}, C{}, m.guard([] { return true; }));
        m.addTransition(D{}, Go{}, D{}, m.note("internal"));
    });
    EXPECT_THAT(send(Go{}), ElementsAre("-A", "first", "+B", "-A", "+C", "internal"));
    EXPECT_TRUE(root.isInState(C{}));

    const test::TraceCapture trace;
    EXPECT_THAT(send(Back{}), IsEmpty());
    EXPECT_EQ(trace.count("event not found"), 1);
}

TEST_F(Plex, KeptEventsAreReplayedToTheNewestStateWithinTheSameMessage)
{
    start([](Root& m) {
        m.addInitialState(A{});
        m.deferEvent(A{}, Say{}, true);
        m.deferEvent(A{}, Back{}, false);
        m.addTransition(A{}, Say{}, A{}, m.note("seen"));
        m.addTransition(A{}, Go{}, B{}, m.action([&m] { m.dispatchEvent(Say("posted")); }));
        m.addTransition(B{}, Back{}, C{});
        m.addTransition(C{}, Say{}, C{}, m.repeat());
    });
    EXPECT_THAT(send(Say("old")), ElementsAre("seen"));
    send(Back{});
    send(Say("new"));
    EXPECT_THAT(send(Go{}), ElementsAre("-A", "+B", "-B", "+C", "new", "posted"));
}

TEST_F(Plex, NestedMachineGoesFirstResetsOnExitAndKeepsWhatItDeferred)
{
    start([](Root& m) {
        m.addInitialState(Nested([](Nested& n) {
            n.addInitialState(A{});
            n.addTransition(A{}, Go{}, B{});
            n.addTransition(A{}, Say{}, A{}, n.repeat());
            n.addTransition(B{}, Leave{}, B{}, n.note("inner"));
            n.addTransition(B{}, Back{}, A{});
            n.deferEvent(B{}, Say{}, false);
        }));
        m.addTransition(Nested{}, Leave{}, C{}, m.note("outer"));
        m.addTransition(C{}, Go{}, Nested{});
    });
    send(Go{});
    send(Say("kept"));
    EXPECT_THAT(send(Leave{}), ElementsAre("inner", "-B", "-N", "outer", "+C"));
    EXPECT_THAT(send(Go{}), ElementsAre("-C", "+A", "-A", "+B", "+N"));
    EXPECT_THAT(send(Back{}), ElementsAre("-B", "+A", "kept"));

    send(Go{});
    send(Say("discarded"));
    nested().discardDeferredEvents();
    EXPECT_THAT(send(Back{}), ElementsAre("-B", "+A"));
}

TEST_F(Plex, LocalEventsStayLocalAndDelayedOnesWait)
{
    const auto entry = start([](Root& m) {
        Nested prototype([](Nested& n) {
            n.addInitialState(A{});
            n.addTransition(A{}, Say{}, A{}, n.repeat());
        });
        prototype.localEvent(Say("from the constructor"));
        m.addInitialState(prototype);
        m.addInitialState(B{});
        m.addTransition(Nested{}, Say{}, Nested{}, m.note("parent's row"));
        m.addTransition(B{}, Say{}, B{}, m.note("sibling"));
    });
    EXPECT_THAT(entry, ElementsAre("from the constructor", "+A", "+N", "+B", "+R"));

    nested().dispatchEventDelayed(Say("late"), 100ms);
    nested().localEvent(Say("local"));
    dispatcher.advance(99ms);
    EXPECT_THAT(takeHappened(), ElementsAre("local"));
    dispatcher.advance(1ms);
    EXPECT_THAT(takeHappened(), ElementsAre("late", "parent's row", "sibling"));
}

TEST_F(Plex, WrongCastIsReportedAndTheTransitionGoesOn)
{
    start([](Root& m) {
        m.addInitialState(A{});
        m.addTransition(A{}, Go{}, C{}, m.guard([](const Say&) { return true; }));
        m.addTransition(A{}, Go{}, B{}, m.repeat());
    });
    const test::TraceCapture trace;
    EXPECT_THAT(send(Go{}), ElementsAre("-A", "+B"));
    EXPECT_EQ(trace.count("wrong cast, from = (anonymous namespace)::Go, to = (anonymous namespace)::Say"), 2);
    EXPECT_EQ(trace.count("wrong cast during action"), 2);
    EXPECT_THROW(stateCast<A>(B{}), std::bad_cast);

    struct Sliced : Go {};
    Sliced{}.clone();
    EXPECT_EQ(trace.count("wrong Event definition"), 1);
}

TEST_F(Plex, MachineThatNestsItselfIsCutOff)
{
    const test::TraceCapture trace;
    int instances = 0;
    start([&](Root& m) {
        ++instances;
        m.addInitialState(Root(m.table));
    });
    EXPECT_EQ(instances, 27);
    EXPECT_EQ(trace.count("recursive state machine detected"), 1);
}

TEST_F(Plex, DeliveringCostsOneCloneAndOneMessage)
{
    static int copies = 0;
    struct Counted : EventImpl<Counted> {
        Counted() = default;
        Counted(const Counted& other) : EventImpl(other) { ++copies; }
    };
    start([](Root& m) {
        m.addInitialState(A{});
        m.addTransition(A{}, Counted{}, B{});
    });
    root.dispatchEvent(Counted{});
    EXPECT_EQ(dispatcher.size(), 1U);
    dispatcher.run();
    EXPECT_EQ(copies, 1);
}

TEST(PlexThreads, EventsFromManyThreadsRunOneAtATimeAndNoneIsLost)
{
    constexpr int kThreads = 6;
    constexpr int kEach = 2000;
    kelo::Dispatcher dispatcher;
    int delivered = 0;
    Root root([&](Root& m) {
        m.addInitialState(A{});
        m.addTransition(A{}, Go{}, A{}, m.action([&] { ++delivered; }));
    });
    root.setDispatcher(&dispatcher);
    root.start();
    std::thread loop([&] { dispatcher.run(); });
    {
        std::vector<std::jthread> posters;
        for (int thread = 0; thread < kThreads; ++thread) {
            posters.emplace_back([&] {
                for (int count = 0; count < kEach; ++count)
                    root.dispatchEvent(Go{});
            });
        }
    }
    dispatcher.shutdown();
    loop.join();
    EXPECT_EQ(delivered, kThreads * kEach);
}

TEST(PlexDeathTest, StartWithoutDispatcherEndsTheProcess)
{
    EXPECT_EXIT(Root{}.start(), testing::ExitedWithCode(1), "");
}

} // namespace
