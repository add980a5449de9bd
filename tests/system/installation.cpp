#include "system/installation.h"

#include "settings.h"

#include <fmt/format.h>

#include <fstream>

namespace test {

Installation::Installation()
{
    panel.store(ruv::keys::IP_ADDRESS, gateway::kGatewayAddress);
    panel.store(ruv::keys::USERNAME, gateway::kUser);
    panel.store(ruv::keys::PASSWORD, gateway::kPassword);
    panel.store(ruv::keys::RECALL_TIMEOUT, "1");
}

Installation::~Installation()
{
    // While the gateway is still there.
    panel.stopIfRunning();
}

void Installation::connect()
{
    start();
    panel.client.set(ruv::CONNECTION_REQUEST_DATAPOINT, "1");
    awaitConnected();
}

void Installation::awaitConnected(std::chrono::milliseconds patience)
{
    panel.await(kConnectionState, ConnectionState::Registered, patience);
    panel.await(kDisplayState, Display::Configure);
    panel.await(kDisplayState, Display::Idle);
    // The mute button shows up when the melodies are in step.
    if (!panel.client.awaitValue(kMuteButton + ruv::kButtonEnabledOffset, "1"))
        throw std::runtime_error("the panel has not fetched the melodies");
}

gateway::Call Installation::ring(const std::string& button)
{
    auto call = gateway.ring(button);
    panel.await(kDisplayState, Display::IncomingDoorCall);
    call.awaitRinging();
    return call;
}

void Installation::accept(const gateway::Call& call)
{
    constexpr int kAcceptIcon = 11;
    if (!panel.client.awaitValue(iconOf(kCallButton), std::to_string(kAcceptIcon)))
        throw std::runtime_error("the call button does not offer to accept");
    panel.tap(kCallButton);
    call.awaitAnswered();
    if (!call.hearsMicrophone())
        throw std::runtime_error("the microphone does not reach the gateway");
}

std::vector<pid_t> Installation::children()
{
    std::vector<pid_t> found;
    const auto threads = "/proc/" + std::to_string(panel.doorbridge().pid()) + "/task";
    for (const auto& thread : std::filesystem::directory_iterator(threads)) {
        std::ifstream list(thread.path() / "children");
        for (pid_t child = 0; list >> child;)
            found.push_back(child);
    }
    return found;
}

bool Installation::areMediaReleased()
{
    return readFile("/proc/thread-self/net/udp").find(fmt::format(":{:04X} ", kAudioPort)) == std::string::npos;
}

} // namespace test
