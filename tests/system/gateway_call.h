#pragma once

#include "system/installation.h"

#include "settings.h"

#include <gtest/gtest.h>

namespace test {

inline constexpr int kVideoPort = 11500;
inline constexpr int kEntranceMelody = 3;
inline constexpr int kHangUpIcon = 13;

/// A connected panel's calls with the simulated gateway, and what must hold of them.
class GatewayCall : public testing::Test, public Installation {
protected:
    Ear bell() { return panel.hardware.listen("ringdevice"); }
    Ear speaker() { return panel.hardware.listen("calldevice"); }

    void hangUp()
    {
        ASSERT_TRUE(panel.client.awaitValue(iconOf(kCallButton), std::to_string(kHangUpIcon)));
        panel.tap(kCallButton);
    }

    /// What must hold however a call has ended.
    void expectIdleAfter(const gateway::Call& call)
    {
        panel.await(kDisplayState, Display::Idle);
        EXPECT_TRUE(call.microphoneFallsSilent());
        EXPECT_EQ(panel.client.get(kVideoShown), "0");
        EXPECT_TRUE(eventually(areMediaReleased));
    }

    /// The panel calls the door of its second favourite key, is heard there, and hangs up.
    gateway::Call callTheDoorAndHangUp()
    {
        panel.tap(kFavoriteTwo);
        const auto call = gateway.awaitCall();
        panel.await(kDisplayState, Display::DoorCall);
        EXPECT_TRUE(call.hearsMicrophone());
        hangUp();
        call.awaitBye();
        return call;
    }

    /// The panel calls the kitchen, which rings, and hangs up before anyone picks up.
    gateway::Call callTheKitchenAndCancel()
    {
        gateway.setPickup(gateway::Pickup::Rings);
        panel.menu("HomeStations:21");
        const auto call = gateway.awaitCall();
        panel.await(kDisplayState, Display::CallingHomeStation);
        hangUp();
        call.awaitCancel();
        return call;
    }

    /// The second contact of a fork that answered after the panel had hung up has had its ACK and BYE, and no voice.
    void expectForkHungUpAfter(const gateway::Call& call)
    {
        call.awaitForkHungUp();
        EXPECT_TRUE(call.progress().forkAcknowledged);
        expectIdleAfter(call);
        EXPECT_EQ(call.forkedMicrophone().packets, 0);
    }

    /// A connected panel's door call, accepted and then hung up by the gateway, after which the call button calls back.
    void talkUntilTheGatewayHangsUp()
    {
        panel.store(ruv::keys::RECALL_TIMEOUT, "300");
        connect();
        const auto call = ring();
        accept(call);
        call.hangUp();
        panel.await(kDisplayState, Display::WaitForRecall);
    }

    void expectNextDoorCallRings()
    {
        const Ear ear = bell();
        ring();
        EXPECT_TRUE(ear.awaitTone(gateway::melodyHz(kEntranceMelody)));
    }

    /// Both ways: the gateway hears the microphone in the law of its SDP, and the speaker plays the gateway's voice.
    void expectTalking(const gateway::Call& call, const Ear& voice, int law)
    {
        EXPECT_TRUE(call.hearsMicrophone());
        EXPECT_TRUE(eventually([&] { return std::abs(call.microphone().hz - kMicrophoneHz) <= 5; }));
        EXPECT_EQ(call.microphone().payloadType, law);
        EXPECT_TRUE(voice.awaitTone(gateway::kVoiceHz));
    }
};

} // namespace test
