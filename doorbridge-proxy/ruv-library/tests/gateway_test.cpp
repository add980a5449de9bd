#include "gateway.h"

#include "gateway/simulated_gateway.h"
#include "sip/siphandler.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace ruv;

namespace simulated = test::gateway;

TEST(Gateway, HandsOverOnlyASessionThatHasRegisteredAndKeepsNone)
{
    SipHandler::instance(); // It rewrites the tables of oSIP, which the simulated gateway reads on its own thread.
    simulated::SimulatedGateway farEnd;
    std::promise<SESSION_FAILURE> failure;
    std::promise<int> stateWhenHandedOver;
    Gateway gateway{std::string(simulated::kGatewayAddress)};

    gateway.requestSession(
        simulated::kUser, "wrong", [](auto) { ADD_FAILURE(); },
        [&](int, SESSION_FAILURE reason) { failure.set_value(reason); });
    auto reason = failure.get_future();
    ASSERT_EQ(reason.wait_for(test::kPatience), std::future_status::ready);
    EXPECT_EQ(reason.get(), FAILURE_WRONG_CREDENTIALS);

    // The requester drops it within the session's own callback.
    gateway.requestSession(
        simulated::kUser, simulated::kPassword,
        [&](auto session) { stateWhenHandedOver.set_value(session->getState()); },
        [](int, SESSION_FAILURE) { ADD_FAILURE(); });
    auto state = stateWhenHandedOver.get_future();
    ASSERT_EQ(state.wait_for(test::kPatience), std::future_status::ready);
    EXPECT_EQ(state.get(), STATE_REGISTERED);
    farEnd.awaitUnregistered();
}

} // namespace
