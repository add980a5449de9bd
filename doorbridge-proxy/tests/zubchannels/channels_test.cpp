#include "statemachine/call/call_events.h"
#include "statemachine/connection/connection_events.h"
#include "statemachine/gui_buttons/gui_button_events.h"
#include "statemachine/machine_rig.h"
#include "support/trace_capture.h"
#include "zubchannels/connection.h"
#include "zubchannels/display.h"
#include "zubchannels/floor_button.h"
#include "zubchannels/menu.h"
#include "zubchannels/virtualgui_button.h"

#include <fmt/format.h>

namespace {

using namespace ruv;
using namespace ruv::zubchannel;
using namespace guiButton::event;
using testing::ElementsAre;

class Channels : public test::MachineRig {
protected:
    Channels() { start(); }
};

/// The channel id, then each data point with its default; a star marks those that take writes.
std::string layoutOf(const kelo::IZUBChannel& channel)
{
    std::string layout = fmt::format("{}:", channel.getId());
    for (const auto& datapoint : channel.datapoints())
        layout += fmt::format(" {}{}={}", datapoint.writeValue ? "*" : "", datapoint.id, datapoint.defaultValue);
    return layout;
}

TEST_F(Channels, DeclareTheDataPointsThatClientsRelyOn)
{
    EXPECT_EQ(layoutOf(Connection(&root(), {})), "500001: *500002=0 500003=0 500004=0");
    EXPECT_EQ(layoutOf(VirtualGuiButton(&root(), 500200)), "500200: *500201=0 500202= 500203= 500204=");
    EXPECT_EQ(layoutOf(VirtualGuiButtonRingTone(&root(), 500600)),
              "500600: *500601=0 500602= 500603= 500604= *500605=");
    EXPECT_EQ(layoutOf(Display()), "500800: 500801= 500802= 500803= 500804= 500805=");
    EXPECT_EQ(layoutOf(Menu(&root())), "500900: *500901=");
    EXPECT_EQ(layoutOf(FloorButton(&root())), "501000: *501001=0");
}

TEST_F(Channels, AButtonReadsItsPressStateStrictly)
{
    publish(std::make_unique<VirtualGuiButton>(&root(), 500700));
    const test::TraceCapture trace(Trace::Debug);

    for (const char* text : {"", " 1", "1 ", "1x", "+", "+-0", "++1", "4294967297", "3", "-1"})
        write(500701, text);
    EXPECT_EQ(count<Press>() + count<Release>() + count<Cancel>(), 0);
    EXPECT_EQ(trace.count("bad lexical cast"), 8);
    EXPECT_EQ(trace.count("unknown Pressed State, sValue = "), 2);

    for (const char* text : {"1", "+1", "01", "0", "-0", "2"})
        write(500701, text);
    ASSERT_THAT((std::array{count<Press>(), count<Release>(), count<Cancel>()}), ElementsAre(3, 2, 1));
    EXPECT_EQ(events<Press>()[0].m_channelId, 500700);
    EXPECT_EQ(events<Release>()[0].m_channelId, 500700);
    EXPECT_EQ(events<Cancel>()[0].m_channelId, 500700);
}

TEST_F(Channels, OnlyAnExactOneMutesOrConnects)
{
    publish(std::make_unique<VirtualGuiButtonRingTone>(&root(), 500600));
    publish(std::make_unique<Connection>(&root(), nullptr));

    for (const std::string text : {"1", "0", "", "01", " 1", "true"}) {
        SCOPED_TRACE(text);
        forget();
        write(500605, text);
        write(500002, text);
        EXPECT_EQ(events<MuteActive>().at(0).muted, text == "1");
        EXPECT_EQ(events<connection::event::LastConnectionRequest>().at(0).m_request, text);
        EXPECT_EQ(count<connection::event::StartConfiguration>(), text == "1" ? 1 : 0);
        EXPECT_EQ(count<connection::event::DoUnregistration>(), text == "1" ? 0 : 1);
    }
}

TEST_F(Channels, TheConnectionReportsAChangeOfItsConfiguration)
{
    int changes = 0;
    publish(std::make_unique<Connection>(&root(), [&](auto&&...) { ++changes; }));
    deviceStack.reportConfiguration(500001);
    dispatcher.run();
    EXPECT_EQ(changes, 1);
}

TEST_F(Channels, TheFloorButtonRingsWithTheNameAndMelodyInItsParameters)
{
    const auto name = [](const char* json) {
        return fmt::format(R"({{"set":"","key":"JroFloorCallName","value":{}}})", json);
    };
    const auto melody = [](const char* json) {
        return fmt::format(R"({{"set":"","key":"JroFloorCallMelody","value":{}}})", json);
    };
    const auto answerWith = [](const std::vector<std::string>& parameters) {
        return fmt::format(R"({{"response":{{"object":{{"parameters":[{}]}}}}}})", fmt::join(parameters, ","));
    };
    const std::string flat = name(R"("Flat")");
    const std::string five = melody(R"("5")");
    const std::pair<std::string, std::string> cases[] = {
        {answerWith({five, flat}), "Flat/5"},
        {answerWith({flat, "7", "[]", name(R"("Loft")"), melody(R"(" 5 x")"), melody(R"("x")")}), "Loft/5"},
        {answerWith({flat, melody("5")}), ""},
        {answerWith({flat, melody(R"("0")")}), ""},
        {answerWith({five, R"({"key":"JroFloorCallName","value":"Flat"})"}), ""},
        {R"({"response":{"object":{"parameters":{"a":)" + flat + R"(,"b":)" + five + "}}}}", ""},
        {R"({"response":[1]})", ""},
        {R"({"response":"object"})", ""},
        {"{not JSON", ""},
        {"", ""},
    };
    publish(std::make_unique<FloorButton>(&root()));
    for (const auto& [answer, expected] : cases) {
        forget();
        deviceStack.requests.clear();
        deviceStack.answerRequest = [answer = answer](const std::string&) { return answer; };
        tap(501000);

        std::string rung;
        for (const auto& floorCall : events<call::event::FloorCall>())
            rung += fmt::format("{}/{}", floorCall.name, floorCall.melody);
        EXPECT_EQ(rung, expected) << answer;
        EXPECT_THAT(deviceStack.requests, ElementsAre(R"({"command":"GetConfiguration","object":{"id":"501000"}})"));
    }
}

} // namespace
