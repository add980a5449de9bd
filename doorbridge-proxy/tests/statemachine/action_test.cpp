#include "statemachine/action/action_implementation.h"

#include "statemachine/machine_rig.h"
#include "support/fake_session.h"

namespace {

using namespace ruv::action::event;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

class ActionMachine : public test::MachineRig {
protected:
    ActionMachine()
    {
        start(ruv::action::state::Action{});
        enter(session);
    }

    void complete(std::size_t request, bool success = true)
    {
        session->completions.at(request)(success);
        dispatcher.run();
    }

    std::shared_ptr<test::FakeSession> session = std::make_shared<test::FakeSession>();
    std::string finished;
};

TEST_F(ActionMachine, RunsRequestsOneAtATimeAndTellsEachRequester)
{
    post(ActionNameRequest("Light", [this] { finished += "light "; }), ActionRequest(3, 7), DoorOpenerRequest(0));
    EXPECT_THAT(session->takeLog(), ElementsAre("doActionByName(Light)"));

    complete(0, false);
    EXPECT_EQ(finished, "light ");
    EXPECT_EQ(count<ActionFailed>(), 1);
    EXPECT_THAT(session->takeLog(), ElementsAre("doAction(3, 7)"));

    complete(1);
    EXPECT_THAT(session->takeLog(), ElementsAre("doAction(4, 0)"));
    EXPECT_EQ(finished, "light ");
}

TEST_F(ActionMachine, UnansweredDoorOpeningEndsByItselfAndCannotEndAnotherRequest)
{
    post(DoorOpenerRequest(0), DoorOpenerRequest(0), ActionRequest(3, 1, [this] { finished += "key"; }),
         ActionRequest(3, 2));
    advance(5000ms);
    complete(1);
    EXPECT_THAT(session->takeLog(), ElementsAre("doAction(4, 0)", "doAction(4, 0)", "doAction(3, 1)"));

    complete(0);
    advance(1min);
    EXPECT_EQ(finished, "");
    EXPECT_THAT(session->takeLog(), IsEmpty());

    complete(2);
    EXPECT_EQ(finished, "key");
    EXPECT_THAT(session->takeLog(), ElementsAre("doAction(3, 2)"));
}

TEST_F(ActionMachine, HeldBackDoorRequestDoesNotOutliveItsConnection)
{
    post(ActionRequest(3, 1), DoorOpenerRequest(0));
    leave();
    session = std::make_shared<test::FakeSession>();
    enter(session);

    post(ActionRequest(3, 2));
    complete(0);
    EXPECT_THAT(session->takeLog(), ElementsAre("doAction(3, 2)"));
}

TEST_F(ActionMachine, RequestWithoutASessionFailsAtOnce)
{
    leave();
    enter(nullptr);
    post(ActionRequest(3, 1, [this] { finished += "1"; }), ActionNameRequest("x", [this] { finished += "2"; }));
    EXPECT_EQ(finished, "12");
}

} // namespace
