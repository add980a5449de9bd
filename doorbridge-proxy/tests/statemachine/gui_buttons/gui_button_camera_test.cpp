#include "statemachine/gui_buttons/gui_button_camera.h"

#include "statemachine/gui_buttons/button_rig.h"

namespace {

using namespace std::chrono_literals;
using namespace ruv::call::event;
using namespace ruv::connection::event;
using ruv::call::CallType;
using ruv::guiButton::event::VideoStreamOff;
using ruv::guiButton::event::VideoStreamOn;
using ruv::incomingcall::event::Invite;
using ruv::outgoingcall::event::CallReady;
using ruv::outgoingcall::event::Rejected;
using ruv::pipeline::event::Released;
using ruv::pipeline::event::VideoPlaying;

class CameraButton : public test::ButtonRig {
protected:
    CameraButton()
    {
        startAndEnter(ruv::guiButton::state::GuiButtonCamera{});
        post(StartConfigure{}, NewCameraElement(4), NewCameraElement(2), EndConfigure{});
    }
};

TEST_F(CameraButton, CallsTheFirstCameraAndHangsUp)
{
    tap(kCamera);
    ASSERT_EQ(count<CameraCall>(), 1);
    EXPECT_EQ(events<CameraCall>()[0].camera, 4);
    post(CallReady(CallType::DoorStation));
    EXPECT_EQ(look(kCamera), "on 4");

    post(CallReady(CallType::Camera));
    tap(kCamera);
    EXPECT_EQ(count<HangUp>(), 1);
    post(Released{});
    EXPECT_THAT(deviceStack.writesTo(kCamera + 3), testing::ElementsAre("1", "3", "4", "5", "6", "3"));
}

TEST_F(CameraButton, FollowsTheCameraList)
{
    post(NewCameraElement(9), NewCameraElement(4));
    EXPECT_EQ(look(kCamera), "off 1");
    post(EndConfigure{});
    tap(kCamera);
    EXPECT_EQ(events<CameraCall>().at(0).camera, 9);
    post(Rejected{});
    EXPECT_EQ(look(kCamera), "on 3");

    post(StartConfigure{}, EndConfigure{}, Invite{}, AudioOnlyCall{}, Released{});
    EXPECT_EQ(look(kCamera), "off 1");
}

TEST_F(CameraButton, HangsUpACameraCallOfTheMenu)
{
    post(CameraCall(2));
    EXPECT_EQ(look(kCamera), "off 1");
    post(CallReady(CallType::Camera));
    EXPECT_EQ(look(kCamera), "on 5");
    tap(kCamera);
    EXPECT_EQ(count<HangUp>(), 1);
}

TEST_F(CameraButton, HidesAndShowsThePictureOfAnotherCall)
{
    post(Invite{});
    EXPECT_EQ(look(kCamera), "off 1");
    post(VideoPlaying{});

    tap(kCamera);
    EXPECT_EQ(count<VideoStreamOff>(), 1);
    EXPECT_TRUE(turnsAfter(250ms, kCamera, "on 3"));
    tap(kCamera);
    EXPECT_EQ(count<VideoStreamOn>(), 1);
    EXPECT_TRUE(turnsAfter(250ms, kCamera, "on 5"));

    tap(kCamera);
    advance(250ms);
    post(SelectCamera(2));
    EXPECT_EQ(look(kCamera), "on 5");

    post(HangUp{});
    EXPECT_EQ(look(kCamera), "off 1");
    post(Released{});
    EXPECT_EQ(look(kCamera), "on 3");
}

TEST_F(CameraButton, FollowsACallThatCameDuringAConfigurationOnceItIsOver)
{
    post(StartConfigure{}, NewCameraElement(4), Invite{}, VideoPlaying{});
    EXPECT_EQ(look(kCamera), "off 1");
    post(EndConfigure{});
    EXPECT_EQ(look(kCamera), "on 5");
    tap(kCamera);
    EXPECT_EQ(count<VideoStreamOff>(), 1);
    post(Released{});

    post(StartConfigure{}, NewCameraElement(4), Invite{}, AudioOnlyCall{}, EndConfigure{});
    EXPECT_EQ(look(kCamera), "on 3");
    tap(kCamera);
    EXPECT_EQ(events<SelectCamera>().at(0).camera, 4);
    post(Released{});

    // A call that has ended before the configuration is over, or that the connection took along, leaves nothing.
    post(StartConfigure{}, NewCameraElement(4), Invite{}, AudioOnlyCall{}, Released{}, EndConfigure{});
    post(StartConfigure{}, Invite{});
    leave();
    enter();
    post(StartConfigure{}, NewCameraElement(4), EndConfigure{});
    EXPECT_EQ(look(kCamera), "on 3");
    tap(kCamera);
    EXPECT_EQ(count<CameraCall>(), 1);
    EXPECT_EQ(count<SelectCamera>(), 1);
}

TEST_F(CameraButton, TakesTheCamerasOfARunDuringACall)
{
    post(Invite{}, VideoPlaying{}, StartConfigure{}, NewCameraElement(7), NewCameraElement(4), EndConfigure{});
    EXPECT_EQ(look(kCamera), "on 5");
    post(Released{});
    tap(kCamera);
    EXPECT_EQ(events<CameraCall>().at(0).camera, 7);
    post(Rejected{});

    post(Invite{}, AudioOnlyCall{}, StartConfigure{}, NewCameraElement(9), EndConfigure{});
    tap(kCamera);
    EXPECT_EQ(events<SelectCamera>().at(0).camera, 9);
    post(StartConfigure{}, EndConfigure{}, Released{});
    EXPECT_EQ(look(kCamera), "off 1");

    // A run goes on after the call that it began in.
    post(Invite{}, VideoPlaying{}, StartConfigure{}, NewCameraElement(7), Released{}, NewCameraElement(4));
    EXPECT_EQ(look(kCamera), "off 1");
    post(EndConfigure{});
    tap(kCamera);
    EXPECT_EQ(events<CameraCall>().back().camera, 7);
    post(Rejected{});

    // Unless the connection has taken it along.
    post(Invite{}, StartConfigure{}, NewCameraElement(8));
    leave();
    enter();
    post(NewCameraElement(2), EndConfigure{});
    tap(kCamera);
    EXPECT_EQ(events<CameraCall>().back().camera, 2);
}

TEST_F(CameraButton, BringsTheCameraIntoACallWithoutOne)
{
    post(DoorStationCall{}, AudioOnlyCall{});
    EXPECT_EQ(look(kCamera), "on 3");
    tap(kCamera);
    EXPECT_EQ(events<SelectCamera>().at(0).camera, 4);
    EXPECT_EQ(count<CameraCall>(), 0);
    EXPECT_TRUE(turnsAfter(250ms, kCamera, "on 5"));
}

} // namespace
