#include "statemachine/gui_menu/gui_menu.h"

#include "plex/dsc/dsc_events.h"
#include "statemachine/call/call_events.h"
#include "statemachine/gui_buttons/gui_button_events.h"
#include "statemachine/incomingcall/incomingcall_events.h"
#include "statemachine/machine_rig.h"
#include "statemachine/pipeline/pipeline_events.h"
#include "statemachine/ringtone/ringtone_events.h"
#include "support/fake_session.h"
#include "support/trace_capture.h"
#include "zubchannels/menu.h"

namespace {

using namespace ruv;
using namespace ruv::guimenu;
using namespace std::chrono_literals;
using namespace call::event;
using namespace connection::event;
using testing::ElementsAre;
using testing::IsEmpty;
using Texts = test::FakeDeviceStack::Texts;
using Sets = std::map<std::string, Texts>;

constexpr int kDoorButton = 12;
constexpr unsigned long kForwardingsActive = 501021;

NewDoorCallForwardingElement forwarding(int id, const std::string& name, int flag, int doorButton = kDoorButton)
{
    return NewDoorCallForwardingElement{id, {name, doorButton, flag}};
}

class Menu : public test::MachineRig {
protected:
    Menu() { restart(); }

    void restart()
    {
        start(state::GuiMenu(&automatic));
        publish(std::make_unique<zubchannel::Menu>(&root()));
        enter(session);
    }

    void reportItems()
    {
        post(NewCameraElement{1, "Yard"}, NewDoorStationElement{2, "Gate"}, NewHomeStationElement{3, "Kitchen"},
             action::event::NewActionElement{{"Light", 7, 7}}, NewButtonElement{4, {kDoorButton, 0, 0, 3, "Entrance"}},
             NewButtonElement{5, {13, 0, 0, 2, "Back"}}, NewButtonElement{6, {14, 21, 1, 9, "Office"}},
             DoorOpenerAutomatic{true}, RingtonesChanged{{{1, "Gong"}, {2, "Harp"}}});
    }

    void configure()
    {
        post(StartConfigure{});
        reportItems();
        post(EndConfigure{});
        forget();
    }

    void execute(const std::string& execution) { write(500901, execution); }
    Sets& sets() { return deviceStack.parameters[500900]; }
    Texts& stored() { return deviceStack.appValues["doorbridge"]; }

    std::shared_ptr<test::FakeSession> session = std::make_shared<test::FakeSession>();
};

TEST_F(Menu, ListsTheConfigurationOnceEvenIfItsLoadRestarts)
{
    reportItems();
    EXPECT_FALSE(sets().contains("Cameras"));

    for (int load = 0; load < 2; ++load) {
        post(StartConfigure{});
        reportItems();
    }
    post(EndConfigure{}, NewCameraElement{2, "Too late"});

    const Sets expected = {
        {"Cameras", {{"1", "Yard"}}},
        {"DoorStations", {{"2", "Gate"}}},
        {"HomeStations", {{"3", "Kitchen"}}},
        {"Actions", {{"7", "Light"}}},
        {"RingTones", {{"1", "Gong"}, {"2", "Harp"}}},
        {"DoorCalls",
         {{"Name_4", "Entrance"}, {"Ringtone_4", "3"}, {"Name_5", "Back"}, {"Ringtone_5", "2"}, {"Count", "2"}}},
        {"InternalCalls", {{"Name_6", "Office"}, {"Ringtone_6", "9"}, {"Count", "1"}}},
        {"DoorOpenerAutomatic", {{"Status", "Off"}}},
    };
    EXPECT_EQ(sets(), expected);
}

TEST_F(Menu, ClearsTheListsAndWritesABellButtonInTheOrderClientsReadThem)
{
    configure();
    forget();
    post(StartConfigure{}, NewButtonElement{4, {kDoorButton, 0, 0, 3, "Entrance"}},
         NewButtonElement{6, {14, 21, 1, 9, "Office"}});

    std::vector<std::string> written;
    for (const auto& parameter : events<kelo::dsc::event::SetParameter>())
        written.push_back(parameter.m_set + "/" + parameter.m_key + "/" + parameter.m_value);
    EXPECT_THAT(written,
                ElementsAre("Cameras//", "DoorStations//", "DoorCalls//", "Actions//", "RingTones//",
                            "DoorOpenerAutomatic//", "InternalCalls//", "HomeStations//", "Forwardings//",
                            "DoorCalls/Name_4/Entrance", "DoorCalls/Ringtone_4/3", "DoorCalls/Count/1",
                            "InternalCalls/Name_6/Office", "InternalCalls/Ringtone_6/9", "InternalCalls/Count/1"));
}

TEST_F(Menu, ANewConfigurationOrTheExitClearsTheListsButNotTheSettings)
{
    execute("Audio:SpeakerVolume:50");
    const Sets settings = sets();

    configure();
    post(forwarding(3, "Mobile", 1), StartConfigure{});
    EXPECT_EQ(sets(), settings);
    execute("Cameras:1");
    EXPECT_EQ(count<CameraCall>(), 0);

    configure();
    leave();
    EXPECT_EQ(sets(), settings);
    EXPECT_EQ(session.use_count(), 1);
}

TEST_F(Menu, StartsListedStationsActionsAndPreviews)
{
    configure();
    for (const char* execution : {"DoorStations:2", "HomeStations:3", "Actions:7", "RingTones:2"})
        execute(execution);

    EXPECT_EQ(count<guiButton::event::RecallEnd>(), 2);
    EXPECT_EQ(events<DoorStationCall>().at(0).id, 2);
    EXPECT_EQ(events<HomeStationCall>().at(0).id, 3);
    EXPECT_EQ(events<action::event::ActionRequest>().at(0).m_actionType, 3);
    EXPECT_EQ(events<action::event::ActionRequest>().at(0).m_id, 7);
    EXPECT_EQ(events<ringtone::event::ForcePlay>().at(0).ringtone, 2);
}

TEST_F(Menu, OnlyWarnsAboutAnEntryThatIsNotListed)
{
    configure();
    const std::pair<std::string, std::string> cases[] = {
        {"DoorStations:3", "could not find door station, event.id = 3"},
        {"HomeStations:2", "could not find home station, event.id = 2"},
        {"Cameras:2", "could not find camera, event.id = 2"},
        {"Actions:1", "could not find action, event.id = 1"},
        {"DoorCalls:Ringtone_6:1", "could not find Door Call, event.id = 6"},
        {"InternalCalls:Ringtone_4:1", "could not find Internal Call, event.id = 4"},
    };
    const test::TraceCapture trace(Trace::Warn);
    for (const auto& [execution, warning] : cases) {
        execute(execution);
        EXPECT_EQ(trace.count(warning), 1) << execution;
    }
    EXPECT_EQ(count<DoorStationCall>() + count<HomeStationCall>() + count<CameraCall>(), 0);
    EXPECT_EQ(count<guiButton::event::RecallEnd>(), 0);
    EXPECT_EQ(count<action::event::ActionRequest>() + count<kelo::dsc::event::SetParameter>(), 0);
    EXPECT_THAT(session->log, IsEmpty());
}

TEST_F(Menu, ACameraIsCalledWhenIdleAndSelectedWithinACall)
{
    configure();
    const auto within = [this](const auto& call) {
        SCOPED_TRACE(call.getName());
        post(call);
        forget();
        execute("Cameras:1");
        EXPECT_EQ(count<CameraCall>(), 0);
        EXPECT_EQ(events<SelectCamera>().at(0).camera, 1);

        post(pipeline::event::Released{});
        execute("Cameras:1");
        EXPECT_EQ(events<CameraCall>().at(0).camera, 1);
        post(pipeline::event::Released{});
    };
    within(incomingcall::event::Invite{});
    within(ReCall{});
    within(CameraCall{1});
    within(DoorStationCall{2});
}

TEST_F(Menu, ChangesAButtonsMelodyWithOrWithoutAGateway)
{
    configure();
    execute("DoorCalls:Ringtone_4:8");
    execute("InternalCalls:Ringtone_6:1");
    EXPECT_THAT(session->log, ElementsAre("setButtonMelody(4, 8)", "setButtonMelody(6, 1)"));
    EXPECT_EQ(sets()["DoorCalls"]["Ringtone_4"], "8");
    EXPECT_EQ(sets()["InternalCalls"]["Ringtone_6"], "1");

    session.reset();
    restart();
    configure();
    post(forwarding(3, "Mobile", 1), event::ToggleDoorCallForwarding{kDoorButton, 3, 1});
    execute(R"(Forwardings:[{"bid":"12","fid":"3","active":"0"}])");
    execute("DoorCalls:Ringtone_4:10");
    EXPECT_EQ(sets()["DoorCalls"]["Ringtone_4"], "10");
}

TEST_F(Menu, SwitchesTheDoorOpenerAutomaticOnlyWhileTheGatewayOffersIt)
{
    configure();
    execute("DoorOpenerAutomatic:Status:On");
    EXPECT_TRUE(automatic.on);
    configure();
    EXPECT_EQ(sets()["DoorOpenerAutomatic"]["Status"], "On");
    execute("DoorOpenerAutomatic:Status:Off");
    EXPECT_FALSE(automatic.on);
    EXPECT_EQ(sets()["DoorOpenerAutomatic"]["Status"], "Off");
    post(guiButton::event::ToogleDoorOn{});
    EXPECT_EQ(sets()["DoorOpenerAutomatic"]["Status"], "On");

    post(StartConfigure{}, DoorOpenerAutomatic{false}, EndConfigure{});
    EXPECT_FALSE(automatic.on);
    execute("DoorOpenerAutomatic:Status:On");
    EXPECT_FALSE(automatic.on);
    EXPECT_FALSE(sets().contains("DoorOpenerAutomatic"));
}

TEST_F(Menu, SettingsApplyAtOnceAndSurviveARestart)
{
    EXPECT_THAT(factory.volumes, IsEmpty());
    EXPECT_THAT(sets(), IsEmpty());
    for (const char* execution :
         {"Audio:RingtoneVolume:40", "Audio:SpeakerVolume:100", "Audio:MicrophoneGain:0", "Call:RecallTimeout:45"})
        execute(execution);

    const auto expectApplied = [this] {
        EXPECT_EQ(factory.volumes,
                  (std::map<std::string, float>{{"Ringtone", 0.4f}, {"Call", 1}, {"Mic 1 capture", 0}}));
        EXPECT_EQ(events<event::SetRecallTimeout>().at(0).seconds, 45);
        EXPECT_EQ(sets()["Audio"],
                  (Texts{{"RingtoneVolume", "40"}, {"SpeakerVolume", "100"}, {"MicrophoneGain", "0"}}));
        EXPECT_EQ(sets()["Call"], (Texts{{"RecallTimeout", "45"}}));
    };
    expectApplied();

    factory.volumes.clear();
    sets().clear();
    restart();
    expectApplied();
}

TEST_F(Menu, AnUnreadableStoredSettingDoesNotHoldUpTheOthers)
{
    stored() = {{"SpeakerVolume", "70abc"}, {"MicrophoneGain", "loud"}, {"RecallTimeout", "9"}};
    const test::TraceCapture trace(Trace::Warn);
    restart();

    EXPECT_EQ(factory.volumes, (std::map<std::string, float>{{"Call", 0.7f}}));
    EXPECT_EQ(sets(), (Sets{{"Audio", {{"SpeakerVolume", "70abc"}}}, {"Call", {{"RecallTimeout", "9"}}}}));
    EXPECT_EQ(trace.count("WARN"), 1);
    EXPECT_EQ(trace.count("value of mic volume must be a number, sResponse = loud"), 1);
}

TEST_F(Menu, GathersTheForwardingsOfEachDoorButton)
{
    configure();
    const auto text = [](const std::string& current, const std::string& more = "") {
        return "{" + current + R"(,"forwardings":[{"id":"3","name":"Mobile"},{"id":"4","name":"Office"})" + more +
               R"(],"id":"12","name":"Entrance"})";
    };
    post(forwarding(3, "Mobile", 1), forwarding(4, "Office", 0), forwarding(9, "Stray", 1, 14));
    EXPECT_EQ(sets()["Forwardings"], (Texts{{"12", text(R"("active":"0","fid":"4")")}}));

    post(forwarding(3, "Renamed", 1), forwarding(5, "B\xFCro", 2), forwarding(6, "Cellar", 2, 13));
    EXPECT_EQ(sets()["Forwardings"]["12"], text(R"("active":"1","fid":"3")", ",{\"id\":\"5\",\"name\":\"B\uFFFDro\"}"));
    EXPECT_THAT(sets()["Forwardings"]["13"], testing::StartsWith(R"({"active":"0","fid":"6")"));
}

TEST_F(Menu, WritesTheForwardingStatusOnceTheForwardingsHaveStoppedComing)
{
    configure();
    post(forwarding(3, "Mobile", 1));
    advance(600ms);
    post(forwarding(4, "Office", 0, 13));
    advance(999ms);
    EXPECT_THAT(deviceStack.writes, IsEmpty());
    advance(1ms);
    EXPECT_THAT(deviceStack.writesTo(kForwardingsActive), ElementsAre("1"));
}

TEST_F(Menu, TheForwardingStatusFallsWhenTheLastForwardingIsRemoved)
{
    const std::function<void()> removals[] = {
        [this] { post(ForwardingsChanged{}); },
        [this] { post(StartConfigure{}, EndConfigure{}); },
    };
    for (const auto& remove : removals) {
        configure();
        post(forwarding(3, "Mobile", 1));
        for (int time = 0; time < 2; ++time) {
            advance(1000ms);
            remove();
        }
        advance(1000ms);
        EXPECT_THAT(deviceStack.writesTo(kForwardingsActive), ElementsAre("1", "0"));
        EXPECT_FALSE(sets().contains("Forwardings"));
    }
}

TEST_F(Menu, SendsTheReadableForwardingChangesOfKnownButtonsToTheGateway)
{
    configure();
    post(forwarding(3, "Mobile", 1));
    const test::TraceCapture trace(Trace::Warn);

    execute(R"(Forwardings:{"bid":"12","fid":"3","active":"1"})");
    execute(R"(Forwardings:[{"bid":"12","fid":"3","active":"1"})");
    EXPECT_EQ(trace.count("WARN"), 0);

    execute(R"(Forwardings:[7,{"bid":12,"fid":"3","active":"1"},{"bid":"12","fid":"x","active":"1"},)"
            R"({"bid":"12","fid":"3"},{"bid":"13","fid":"3","active":"1"},{"bid":"12","fid":"4","active":"1"}])");
    EXPECT_EQ(trace.count("WARN"), 5);
    EXPECT_EQ(trace.count("could not find door button"), 1);
    EXPECT_THAT(session->takeLog(), ElementsAre("setButtonForwarding(12, 4, 1)"));

    using Toggle = event::ToggleDoorCallForwarding;
    post(Toggle{kDoorButton, 3, 1}, Toggle{kDoorButton, 3, 255}, Toggle{13, 3, 1});
    EXPECT_THAT(session->log, ElementsAre("setButtonForwarding(12, 3, 0)", "setButtonForwarding(12, 3, 1)"));
}

} // namespace
