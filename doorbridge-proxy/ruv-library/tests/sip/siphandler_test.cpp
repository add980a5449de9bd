#include "sip/siphandler.h"

#include "sipagent/udp.h"
#include "support/eventually.h"

#include <gmock/gmock.h>

#include <future>

namespace {

using namespace ruv;
using namespace std::chrono_literals;

/// Sends MESSAGEs to its own address, so that it is both ends.
class Consumer : public SipBaseEventHandler {
public:
    using SipBaseEventHandler::getLocalIp;
    using SipBaseEventHandler::setLocalIp;

    void onMessage(SipCallback callback) { registerForEvent({.type = sip::kMessageNew}, std::move(callback)); }

    /// Returns when the MESSAGE has been answered, and with that delivered.
    void exchangeMessage()
    {
        std::promise<void> answered;
        const SipEventRule rule{.type = sip::kMessageAnswered, .name = "answer"};
        registerForEvent(rule, [&](const sip::Event&) { answered.set_value(); });
        EXPECT_GT(sendMessage("panel", "127.0.0.1", "0501"), 0);
        EXPECT_EQ(answered.get_future().wait_for(test::kPatience), std::future_status::ready);
        unregisterAllAndWait();
    }
};

TEST(SipHandler, CallsTheNewestRuleFirstAndSkipsAConsumerThatWasReleasedMeanwhile)
{
    std::vector<std::string> called;
    Consumer oldest, newest;
    auto released = std::make_unique<Consumer>();
    oldest.onMessage([&](const sip::Event&) { called.push_back("oldest"); });
    released->onMessage([&](const sip::Event&) { called.push_back("released"); });
    newest.onMessage([&](const sip::Event&) {
        called.push_back("newest");
        released.reset();
        oldest.unregisterForEvent({.type = sip::kMessageNew});
        newest.onMessage([&](const sip::Event&) { called.push_back("late"); });
    });

    Consumer().exchangeMessage();
    EXPECT_THAT(called, testing::ElementsAre("newest", "oldest"));
}

TEST(SipHandler, ADestructorWaitsForTheCallbackThatIsRunning)
{
    std::promise<void> entered, mayLeave;
    auto consumer = std::make_unique<Consumer>();
    consumer->onMessage([&](const sip::Event&) {
        entered.set_value();
        mayLeave.get_future().wait();
    });
    const auto exchange = std::async(std::launch::async, [] { Consumer().exchangeMessage(); });
    ASSERT_EQ(entered.get_future().wait_for(test::kPatience), std::future_status::ready);

    const auto destruction = std::async(std::launch::async, [&] { consumer.reset(); });
    EXPECT_EQ(destruction.wait_for(50ms), std::future_status::timeout);
    mayLeave.set_value();
}

TEST(SipHandler, TakesOnlyDottedAddressesAsItsOwn)
{
    Consumer::setLocalIp("10.0.0.2");
    for (const std::string& text : {std::string(300, '1'), std::string("panel.example"), std::string("10.0.0.3\r\n")})
        Consumer::setLocalIp(text);
    EXPECT_EQ(Consumer::getLocalIp(), "10.0.0.2");
}

TEST(SipHandler, EndsTheProcessIfThePortIsTaken)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto startBesideAnother = [] {
        const kelo::UniqueFd other = sip::openUdpPort(sip::kDefaultPort);
        SipHandler::instance();
    };
    EXPECT_EXIT(startBesideAnother(), testing::ExitedWithCode(1), "");
}

} // namespace
