#pragma once

#include "gateway/simulated_gateway.h"
#include "system/panel.h"

namespace test {

/// A panel in gateway mode on one wire with the simulated gateway, whose address and login it has stored.
class Installation {
public:
    static constexpr int kAudioPort = 10500;

    Installation();
    ~Installation();

    /// Starts the panel; it does not connect by itself.
    void start() { panel.start({"DOORBRIDGE_MODE=gateway"}); }
    /// Starts and connects it, and waits until it is idle and has the melodies.
    void connect();
    /// Waits until a registration under way has ended likewise.
    void awaitConnected(std::chrono::milliseconds patience = kPatience);

    /// Rings at a door and waits until the panel shows the call and has answered with 180.
    gateway::Call ring(const std::string& button = "Entrance");
    /// Accepts a ringing call and waits for the microphone.
    void accept(const gateway::Call& call);

    /// The media children of `doorbridge`.
    std::vector<pid_t> children();
    /// Whether no call's media hold their ports. A bell that has rung out may still have its child.
    static bool areMediaReleased();

    Panel panel;
    gateway::SimulatedGateway gateway;
};

} // namespace test
