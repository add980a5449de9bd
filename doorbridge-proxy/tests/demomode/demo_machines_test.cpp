#include "demomode/demo_action.h"
#include "demomode/demo_call.h"
#include "statemachine/connection/connection_events.h"
#include "statemachine/machine_rig.h"
#include "statemachine/melody_downloader/melody_downloader_events.h"
#include "statemachine/pipeline/pipeline_events.h"
#include "statemachine/ringtone/ringtone_events.h"
#include "support/temp_root.h"

namespace {

using namespace std::chrono_literals;
using namespace ruv;
using call::CallType;
using testing::ElementsAre;
using testing::Pair;

class DemoMachines : public test::MachineRig {
protected:
    DemoMachines()
    {
        start(demo::state::DemoAction{}, demo::state::DemoCall{});
        enter();
    }

    test::TempRoot files;
};

TEST_F(DemoMachines, ActionsRunInTurnAndEachCallsOnlyItsOwnCallback)
{
    std::vector<std::pair<std::string, std::chrono::milliseconds>> done;
    const auto note = [&](const char* name) { return [&, name] { done.emplace_back(name, dispatcher.now()); }; };

    post(action::event::ActionRequest(0, 0, note("first")), action::event::DoorOpenerRequest{},
         action::event::ActionNameRequest("Entrance", note("named")));
    advance(1749ms);
    EXPECT_EQ(count<call::event::IncomingButtonCall>(), 0);
    advance(1ms);
    EXPECT_EQ(count<call::event::IncomingButtonCall>(), 1);

    advance(10s);
    EXPECT_THAT(done, ElementsAre(Pair("first", 750ms), Pair("named", 2250ms)));
}

TEST_F(DemoMachines, TheConfigurationIsTheMediaFilesInAlphabeticalOrder)
{
    for (const std::string file : {"cherry.mov", "Banana.mov", "apple.mov", "c.MOV", "x.y.mov", "notes.txt", "mov"})
        files.write("/opt/userdata/demo-mode/camera_videos/" + file, "");
    files.write("/opt/userdata/demo-mode/ringtones/Gong.wav", "");

    post(connection::event::StartConfigure{});
    advance(250ms);

    std::vector<std::pair<int, std::string>> cameras;
    for (const auto& camera : events<connection::event::NewCameraElement>())
        cameras.emplace_back(camera.m_id, camera.m_name);
    EXPECT_THAT(cameras, ElementsAre(Pair(1, "apple"), Pair(2, "Banana"), Pair(3, "cherry")));
    EXPECT_THAT(events<melody_downloader::event::MelodyDownloadFinished>().at(0).melodies,
                ElementsAre(Pair(1, files.path("/opt/userdata/demo-mode/ringtones/Gong.wav"))));
    EXPECT_EQ(count<action::event::FunctionKeyUpdate>(), 0) << "there is no folder of door videos";
    EXPECT_EQ(count<connection::event::EndConfigure>(), 1);
}

TEST_F(DemoMachines, ACallWithoutAVideoIsReleasedOnceUnderItsOwnType)
{
    post(call::event::ReCall(true));
    post(call::event::CameraCall(7), call::event::HangUp{});
    post(call::event::DoorStationCall(-1, "Nobody"));
    post(call::event::IncomingButtonCall{});

    std::vector<CallType> released;
    for (const auto& event : events<pipeline::event::Released>())
        released.push_back(event.callType);
    EXPECT_THAT(released, ElementsAre(CallType::Recall, CallType::Camera, CallType::DoorStation, CallType::Incoming));
    EXPECT_EQ(count<ringtone::event::Stop>(), 1);
}

} // namespace
