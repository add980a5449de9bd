// Hundreds of mixed calls on a lossy wire, with random presses, killed media children and gateway restarts.
// scripts/soak.sh runs it; SOAK_CALLS and SOAK_SEED set its length and its choices.

#include "system/installation.h"

#include "utility.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <random>

namespace {

using namespace std::chrono_literals;
using namespace test;
using namespace test::gateway;

constexpr double kLoss = 0.05;
constexpr auto kReleaseDelay = 2000ms;
constexpr auto kMoment = 1000ms;
constexpr long kMostGrowthKib = 1024;
/// Beyond the longest time for which a call can outlive its gateway.
constexpr auto kRecoveryPatience = 200s;

int setting(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text ? kelo::Utility::parseNumber<int>(text).value() : fallback;
}

struct Resources {
    long threads;
    long descriptors;
    long children;

    bool operator==(const Resources&) const = default;
};

std::string toText(const Resources& held)
{
    return fmt::format("{} threads, {} descriptors, {} children", held.threads, held.descriptors, held.children);
}

class Soak : public testing::Test, public Installation {
protected:
    int below(int limit) { return std::uniform_int_distribution(0, limit - 1)(m_random); }

    template <class Code>
    bool holds(unsigned long id, Code code)
    {
        return panel.client.get(id) == std::to_string(static_cast<int>(code));
    }

    void makeCall()
    {
        const int kind = below(100);
        if (kind < 55)
            ringAtTheDoor();
        else if (kind < 65)
            m_calls.push_back(gateway.ringFromInside(below(2) ? "Kitchen" : "Studio"));
        else if (kind < 70)
            m_calls.push_back(gateway.ringFloor("Landing"));
        else
            callOut();

        for (int presses = below(5); presses > 0; --presses)
            pressAnyButton();

        if (const int fault = below(100); fault < 10)
            killChildren();
        else if (fault < 13)
            restartGateway();
    }

    void ringAtTheDoor()
    {
        const auto statesBefore = panel.client.writesTo(kConnectionState).size();
        const Ear bell = panel.hardware.listen("ringdevice");
        m_calls.push_back(gateway.ring("Entrance"));
        const bool rings = bell.awaitTone(melodyHz(3)) && panel.client.awaitValue(kDisplayState, "3");
        // The panel may lose its registration to the lossy wire at this very moment.
        EXPECT_TRUE(rings || panel.client.writesTo(kConnectionState).size() > statesBefore) << "it did not ring";
        m_rung += rings;
    }

    void callOut()
    {
        constexpr std::array executions{"Cameras:1", "Cameras:3", "DoorStations:11", "DoorStations:12",
                                        "HomeStations:21"};
        constexpr std::array pickups{Pickup::Answers, Pickup::Answers, Pickup::Rings, Pickup::Busy};
        gateway.setPickup(pickups[below(pickups.size())]);
        panel.menu(executions[below(executions.size())]);
        // Before a home-station call the panel reloads their list; meanwhile it is busy, but does not show it yet.
        EXPECT_TRUE(eventually([this] { return !holds(kDisplayState, Display::Idle); }));
    }

    void pressAnyButton()
    {
        constexpr std::array buttons{kCallButton,  kCallButton,  kCallButton, kCameraButton,
                                     kFavoriteOne, kFavoriteTwo, kMuteButton, kDoorButton};
        // The user's own pace, which is what makes the presses meet every stage of a call.
        std::this_thread::sleep_for(std::chrono::milliseconds(below(700)));
        const auto button = buttons[below(buttons.size())];
        if (button == kDoorButton)
            m_doorPresses.push_back(Clock::now());
        panel.client.tap(button);
    }

    void killChildren()
    {
        for (const pid_t child : children())
            m_killed += kill(child, SIGKILL) == 0;
    }

    void restartGateway()
    {
        gateway.restart();
        ++m_restarts;
    }

    /// Ends whatever is going on, as the far end and the user would, and unmutes.
    void returnToIdle()
    {
        // After "busy" the display can be idle before the call is released, and a kept request follows the release by
        // its delay, even once the media are gone.
        auto settled = Clock::now() + kReleaseDelay + kMoment;
        const auto hasSettled = [&] {
            if (!isIdle()) {
                endCalls();
                settled = std::max(settled, Clock::now() + kReleaseDelay + kMoment);
            }
            return Clock::now() > settled;
        };
        ASSERT_TRUE(eventually(hasSettled, kRecoveryPatience))
            << "display " << panel.client.get(kDisplayState) << ", connection " << panel.client.get(kConnectionState);
        m_calls.clear();
    }

    bool isIdle()
    {
        return holds(kConnectionState, ConnectionState::Registered) && holds(kDisplayState, Display::Idle) &&
               holds(ruv::CONFIG_MODE_DATAPOINT, 0) && holds(ruv::RINGTONE_MUTE_DATAPOINT, 0) &&
               holds(kMuteButton + ruv::kButtonEnabledOffset, 1) && areMediaReleased() && gateway.isRegistered();
    }

    void endCalls()
    {
        while (const auto call = gateway.nextCall())
            m_calls.push_back(*call);
        for (const Call& call : std::exchange(m_calls, {}))
            call.hangUp();
        if (holds(ruv::RINGTONE_MUTE_DATAPOINT, 1))
            panel.client.set(ruv::RINGTONE_MUTE_DATAPOINT, "0");

        // A restarted gateway has forgotten its calls, which leaves it to the user.
        if (areMediaReleased() || Clock::now() - m_lastHangUp < 2s)
            return;
        m_lastHangUp = Clock::now();
        panel.client.tap(holds(kDisplayState, Display::Camera) ? kCameraButton : kCallButton);
    }

    /// Ends with a missed call, so that no bell that has rung out keeps its child.
    void rest()
    {
        gateway.setFaults({});
        ringAtTheDoor();
        returnToIdle();
        gateway.awaitIdle(kRecoveryPatience);
        gateway.setFaults({.loss = kLoss, .seed = static_cast<unsigned>(m_random())});
    }

    Resources resources()
    {
        const auto entries = [this](const char* folder) {
            const std::filesystem::directory_iterator first(
                fmt::format("/proc/{}/{}", panel.doorbridge().pid(), folder));
            return std::distance(first, {});
        };
        return {entries("task"), entries("fd"), std::ssize(children())};
    }

    long residentKib()
    {
        const std::string status = readFile(fmt::format("/proc/{}/status", panel.doorbridge().pid()));
        return kelo::Utility::scanNumber<long>(status.substr(status.find("VmRSS:") + 6)).value();
    }

    /// Whether the panel confirmed the gateway's answer to a request before it began the next exchange.
    static bool wasAcknowledged(const Request& request, const std::vector<SipMessage>& log)
    {
        const auto next = std::ranges::find_if(log, [&](const SipMessage& message) {
            return message.time >= request.time && message.fromPanel && !message.repeated &&
                   (message.body == "03" || message.body.starts_with("01"));
        });
        return next != log.end() && next->body == "03";
    }

    /// A press is used up by the opening that is acknowledged; only until then may it be repeated.
    void expectEveryOpeningHasItsPress()
    {
        const auto log = gateway.sipLog();
        long usedUp = 0;
        for (const Request& opening : gateway.requests(Request::Action, kOpenDoor)) {
            EXPECT_LT(usedUp, std::ranges::count_if(m_doorPresses, [&](auto press) { return press < opening.time; }));
            usedUp += wasAcknowledged(opening, log);
        }
        fmt::print(
            "{} door presses, {} openings, {} acknowledged; {} door calls rang; {} children killed; {} restarts\n",
            m_doorPresses.size(), gateway.doorOpenings(), usedUp, m_rung, m_killed, m_restarts);
    }

private:
    std::mt19937 m_random{static_cast<unsigned>(setting("SOAK_SEED", 1))};
    std::vector<Call> m_calls;
    std::vector<Clock::time_point> m_doorPresses;
    Clock::time_point m_lastHangUp;
    int m_rung = 0;
    int m_killed = 0;
    int m_restarts = 0;
};

TEST_F(Soak, RingsOpensOnlyOnRequestAndKeepsItsSize)
{
    const int calls = setting("SOAK_CALLS", 300);
    gateway.change([](Building& building) { building.melodies[3] = toneWav(melodyHz(3), 30s); });
    connect();
    ASSERT_NO_FATAL_FAILURE(returnToIdle());
    ASSERT_NO_FATAL_FAILURE(rest());
    const Resources idle = resources();

    long warmKib = residentKib();
    for (int call = 1; call <= calls && !HasFailure(); ++call) {
        SCOPED_TRACE(fmt::format("call {}", call));
        makeCall();
        ASSERT_NO_FATAL_FAILURE(returnToIdle());
        if (call % 25 != 0 && call != calls / 3 && call != calls)
            continue;

        ASSERT_NO_FATAL_FAILURE(rest());
        EXPECT_TRUE(eventually([&] { return resources() == idle; })) << "when idle at first: " << toText(idle);
        fmt::print("after {} calls: {}, {} KiB resident\n", call, toText(resources()), residentKib());
        std::fflush(stdout);
        if (call == calls / 3)
            warmKib = residentKib();
    }
    EXPECT_LT(residentKib() - warmKib, kMostGrowthKib);
    expectEveryOpeningHasItsPress();
}

} // namespace
