#include "zubchannelhandler.h"

#include "support/fake_device_stack.h"
#include "support/manual_dispatcher.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

struct ChannelHandler : testing::Test {
    ChannelHandler()
    {
        channel.addDatapoint({.id = 101, .defaultValue = "0", .writeValue = [this](auto, auto value) {
                                  heard.push_back("write " + value);
                              }});
        channel.addDatapoint(
            {.id = 102, .valueChanged = [this](auto, auto, auto value, auto) { heard.push_back("value " + value); }});
    }

    std::function<void()> done(const std::string& name)
    {
        return [this, name] { heard.push_back(name + " after " + std::to_string(answers.size())); };
    }

    /// What has been heard once the pending answers are in and a client has used the channel.
    std::vector<std::string> use()
    {
        dispatcher.run();
        stack.write(101, "1");
        stack.write(102, "2");
        stack.reportConfiguration(100);
        dispatcher.run();
        return std::exchange(heard, {});
    }

    test::ManualDispatcher dispatcher;
    test::FakeDeviceStack stack{dispatcher};
    std::vector<std::string> heard;
    std::vector<int> answers;
    kelo::IZUBChannel channel{100, [this](auto, auto, auto) { heard.push_back("configuration"); }};
    kelo::ZUBChannelHandler handler{&stack, [this](const auto& error) { answers.push_back(error.GetCode()); }};
};

TEST_F(ChannelHandler, AChannelHearsClientsOnlyWhileEnabled)
{
    handler.addChannel(&channel);
    handler.disableChannels(done("not enabled"));
    EXPECT_THAT(use(), ElementsAre("not enabled after 0"));

    handler.enableChannels(done("enabled"));
    handler.enableChannels(done("again"));
    EXPECT_THAT(use(), ElementsAre("again after 0", "enabled after 3", "write 1", "value 2", "configuration"));
    EXPECT_EQ(stack.properties[101].size(), 4u);
    EXPECT_EQ(stack.properties[102].size(), 2u);

    handler.disableChannels(done("disabled"));
    EXPECT_THAT(use(), ElementsAre("disabled after 6"));
    EXPECT_FALSE(stack.isEnabled(100) || stack.isEnabled(101) || stack.isEnabled(102));
}

TEST_F(ChannelHandler, ARefusedChannelRegistersNothingButTheGroupEnds)
{
    stack.errorCode = 9;
    handler.addChannel(&channel);
    handler.enableChannels(done("enabled"));
    EXPECT_THAT(use(), ElementsAre("enabled after 3"));
    EXPECT_THAT(answers, ElementsAre(9, 9, 9));
}

TEST_F(ChannelHandler, AddsAndRemovesWithoutWaitingWhileEnabled)
{
    handler.enableChannels(done("enabled"));
    handler.addChannel(&channel, done("added"));
    EXPECT_THAT(use(), ElementsAre("enabled after 0", "added after 0", "write 1", "value 2", "configuration"));

    handler.removeChannel(&channel, done("removed"));
    handler.removeChannel(&channel, done("unknown"));
    EXPECT_THAT(use(), ElementsAre("removed after 3"));
}

TEST_F(ChannelHandler, AGroupCountsOnlyItsOwnAnswersAndALateOneRegistersNothing)
{
    handler.addChannel(&channel);
    handler.enableChannels(done("superseded"));
    handler.disableChannels(done("disabled"));
    EXPECT_THAT(use(), ElementsAre("disabled after 6"));
}

TEST_F(ChannelHandler, ACompletionMayBeginTheNextGroup)
{
    handler.addChannel(&channel);
    handler.enableChannels([this] { handler.disableChannels(done("disabled")); });
    EXPECT_THAT(use(), ElementsAre("disabled after 6"));
}

TEST_F(ChannelHandler, ChannelZeroOnlyListensToTheDevice)
{
    kelo::IZUBChannel device(0, [this](auto, auto, auto what) { heard.push_back(what); });
    handler.addChannel(&device);
    handler.enableChannels();
    stack.reportConfiguration(0, "Network");
    dispatcher.run();
    handler.disableChannels();
    stack.reportConfiguration(0, "Project");
    EXPECT_THAT(use(), ElementsAre("Network"));
    EXPECT_THAT(stack.properties, IsEmpty());
}

} // namespace
