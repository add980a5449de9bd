#include "zubchannels/menu_execution.h"

#include "statemachine/gui_menu/gui_menu_events.h"
#include "support/trace_capture.h"

#include <fmt/core.h>
#include <gmock/gmock.h>

namespace {

using namespace ruv;
using namespace ruv::zubchannel;
using namespace guimenu::event;

std::string payloadOf(const kelo::plex::Event* command)
{
    if (const auto* entry = dynamic_cast<const EntryEvent*>(command))
        return std::to_string(entry->id);
    if (const auto* button = dynamic_cast<const ButtonMelodyEvent*>(command))
        return fmt::format("{}, {}", button->id, button->melody);
    if (const auto* audio = dynamic_cast<const AudioPress*>(command))
        return fmt::format("{}, {}", static_cast<int>(audio->channel), audio->value);
    if (const auto* automatic = dynamic_cast<const DoorOpenerAutomaticPress*>(command))
        return automatic->on ? "on" : "off";
    if (const auto* ringtone = dynamic_cast<const RingtonePress*>(command))
        return std::to_string(ringtone->melody);
    if (const auto* recall = dynamic_cast<const RecallTimeoutPress*>(command))
        return std::to_string(recall->seconds);
    const auto& forwarding = dynamic_cast<const DoorCallForwarding&>(*command);
    return forwarding.m_key + ", " + forwarding.m_value;
}

TEST(MenuExecution, BecomesTheCommandOfItsSet)
{
    const std::pair<std::string, std::string> cases[] = {
        {"DoorStations:4", "StartDoorStationCall(4)"},
        {"HomeStations:5", "StartHomeStationCall(5)"},
        {"Actions:6", "ActionPress(6)"},
        {"Cameras:3", "CameraPress(3)"},
        {"Cameras:3:x", "CameraPress(3)"},
        {"Cameras: +7abc", "CameraPress(7)"},
        {"Cameras:-2", "CameraPress(-2)"},
        {"DoorOpenerAutomatic:Status:On", "DoorOpenerAutomaticPress(on)"},
        {"DoorOpenerAutomatic:Status:Off", "DoorOpenerAutomaticPress(off)"},
        {"Audio:MicrophoneGain:100", "AudioPress(0, 100)"},
        {"Audio:SpeakerVolume:50:", "AudioPress(1, 50)"},
        {"Audio:RingtoneVolume:0", "AudioPress(2, 0)"},
        {"RingTones:10", "RingtonePress(10)"},
        {"DoorCalls:Ringtone_2:1", "DoorCallRingTone(2, 1)"},
        {"InternalCalls:Ringtone_1:10", "InternalCallRingTone(1, 10)"},
        {"Call:RecallTimeout:1", "RecallTimeoutPress(1)"},
        {"Call:RecallTimeout:300", "RecallTimeoutPress(300)"},
        {R"(Forwardings:[{"bid":"5","fid":"2"}])", R"(DoorCallForwarding(, [{"bid":"5","fid":"2"}]))"},
        {"Forwardings:a:b", "DoorCallForwarding(a, b)"},
        {"Forwardings:[]", "DoorCallForwarding([], )"},
    };
    for (const auto& [text, expected] : cases) {
        const auto command = parseMenuExecution(text);
        ASSERT_TRUE(command) << text;
        EXPECT_EQ(command->getName() + "(" + payloadOf(command.get()) + ")", "ruv::guimenu::event::" + expected);
    }
}

TEST(MenuExecution, IsRejectedWithOneWarningThatSaysWhy)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "menu execution should have at least two parameters, splitted by ':'"},
        {"Cameras:", "menu execution should have at least two parameters, splitted by ':'"},
        {"cameras:1", "menu execution not found, set = cameras"},
        {"Foo", "menu execution not found, set = Foo"},
        {":1", "menu execution not found, set = "},
        {"Cameras:3:x:y", "key of camera must be a number, key = "},
        {"Cameras:99999999999", "key of camera must be a number, key = 99999999999"},
        {"DoorStations:x", "key of door station must be a number, key = x"},
        {"HomeStations:x", "key of home station must be a number, key = x"},
        {"Actions::", "key of action must be a number, key = "},
        {"DoorOpenerAutomatic:State:On", "key is 'Status', key = State"},
        {"DoorOpenerAutomatic:Status:on", "value is 'On' or 'Off', value = on"},
        {"Audio:Volume:50", "audio channel not found, key = Volume"},
        {"Audio:SpeakerVolume", "must be a number, value = "},
        {"Audio:SpeakerVolume:101", "volume  / gain value must be between 0 and 100, value = 101"},
        {"Audio:SpeakerVolume:-1", "volume  / gain value must be between 0 and 100, value = -1"},
        {"RingTones:x", "value of ringtone key must be a number, key = x"},
        {"RingTones:0", "ringtone values must be between 1 and 10, ringtone = 0"},
        {"RingTones:11", "ringtone values must be between 1 and 10, ringtone = 11"},
        {"DoorCalls:Name_2:5", "Wrong key., key = Name_2"},
        {"DoorCalls:Ringtone_:5", "must be a number, key = Ringtone_, tmp = "},
        {"DoorCalls:xRingtone_2:5", "must be a number, key = xRingtone_2, tmp = _2"},
        {"DoorCalls:Ringtone_2", "Value of door call must be a number, value = "},
        {"InternalCalls:Ringtone_2:x", "Value of internal call must be a number, value = x"},
        {"DoorCalls:Ringtone_2:11", "Value must be a number between 1 and 10, mId = 11"},
        {"Call:Timeout:30", "allowed values for Call key is 'RecallTimeout', key = Timeout"},
        {"Call:RecallTimeout:x", "Value of recall timeout must be a number, value = x"},
        {"Call:RecallTimeout:301", "recall time is set to a height value, they means seconds!, value = 301"},
        {"Call:RecallTimeout:0", "recall timeout must be at least 1 second!, value = 0"},
    };
    for (const auto& [text, warning] : cases) {
        const test::TraceCapture trace(Trace::Warn);
        EXPECT_FALSE(parseMenuExecution(text)) << text;
        EXPECT_EQ(trace.count("WARN"), 1) << text;
        EXPECT_EQ(trace.count(warning), 1) << text;
    }
}

} // namespace
