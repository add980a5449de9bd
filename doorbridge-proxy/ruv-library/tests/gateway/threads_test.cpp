// The session is reached from this thread, SipWorker and timehelper at once. The sanitizers judge the most.

#include "gateway_client.h"

#include "timehelper.h"

namespace {

using namespace test;
using namespace test::gateway;
using testing::ElementsAre;

class ClientThreads : public GatewayClient {
protected:
    ClientThreads() { clock.reset(); }
};

TEST_F(ClientThreads, CallsEndFromAllSidesAtOnceWhileTheConfigurationReloads)
{
    connectAndLoad();
    for (int round = 0; round < 30; ++round) {
        if (round % 5 == 0)
            gateway.announce(Event::ConfigurationChanged);
        gateway.announce(Event::CallsGoOn);
        gateway.announce(Event::CameraChanged);

        const bool isIncoming = round % 2 == 0;
        const auto outgoing = isIncoming ? nullptr : session->callDoor(11);
        if (outgoing)
            session->addCall(outgoing->dial(), outgoing);
        const Call far = isIncoming ? gateway.ringFromInside("Studio") : gateway.awaitCall();
        const auto call = isIncoming ? reports.takeCall() : outgoing;

        call->setStateCallback([](auto, ruv::IBaseCall* changed) { changed->getRemoteSdp(); });
        call->ringing();
        call->answer(200);
        call->setTimeout(std::chrono::milliseconds(round % 4));
        call->requestKeyframe();
        session->switchCamera(call->getCameraIndex());
        session->refreshRegistration();
        far.hangUp();
        call->terminate();
        ASSERT_TRUE(eventually([&] { return !call->isActive(); }));
    }
    EXPECT_EQ(openDoor().back(), "opened true");
}

TEST_F(ClientThreads, ASessionMayBeDestroyedAtEveryStepOfAnExchange)
{
    for (std::size_t step = 1; step <= 6; ++step) {
        SCOPED_TRACE(step);
        connect();
        const Call far = gateway.ring("Entrance");
        const auto call = reports.takeCall();
        const auto busyTimer = kelo::TimeHelper::instance().addRepeatingDelay(1ms, [call] { call->getCameraIndex(); });

        gateway.setFaults({.delay = 3ms});
        const std::size_t before = gateway.received("MESSAGE").size();
        session->doAction(kDoorOpener, reports.noteResult("opened"), 0);
        for (const int item : {ruv::ITEM_RING_TONES, ruv::ITEM_CAMERAS, ruv::ITEM_BELL_BUTTONS})
            session->requestConfiguration(item);
        session->loadAllConfigurations();
        gateway.announce(Event::FloorCall);
        awaitMessages(before + step);
        call->setTimeout(0ms);
        session.reset();
        reports.take();

        // The call outlives its session, and the session reports nothing more.
        call->requestKeyframe();
        EXPECT_EQ(call->getCameraIndex(), 0);
        EXPECT_EQ(far.awaitRefusal(), 603);
        gateway.awaitUnregistered();
        gateway.setFaults({});
        gateway.sendMessage("050E");
        EXPECT_THAT(reports.take(), ElementsAre());
        gateway.restart();
    }

    connect();
    EXPECT_THAT(openDoor(), ElementsAre("opened true"));
}

} // namespace
