#pragma once

#include "gateway/simulated_gateway.h"
#include "isession.h"
#include "isessioneventfactory.h"
#include "support/manual_dispatcher.h"
#include "support/trace_capture.h"

#include <gmock/gmock.h>

namespace test {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

/// Writes down what a session reports, one line each. Any thread.
class Reports : public ruv::ISessionEventFactory {
public:
    void add(std::string line);
    /// Takes the lines up to the first that begins with `last`. Throws if none comes.
    Lines takeUntil(const std::string& last, std::chrono::milliseconds patience = kPatience);
    Lines take();
    /// The oldest incoming call not yet taken. Throws if none comes.
    std::shared_ptr<ruv::IBaseCall> takeCall();

    ruv::ISession::Callback note(std::string line);
    /// Adds `line` and the result.
    ruv::ISession::Completion noteResult(std::string line);

    void startConfigure() override;
    void endConfigure() override;
    void ringtonesChanged(const std::map<int, std::string>& ringtones) override;
    void incomingButtonCall(std::shared_ptr<ruv::IBaseCall> call) override { addCall("door call", call); }
    void incomingInternalCall(std::shared_ptr<ruv::IBaseCall> call) override { addCall("internal call", call); }
    void incomingMelodyCall(std::shared_ptr<ruv::IBaseCall> call) override { addCall("panel call", call); }
    void playRingtone() override;
    void newActionElement(const ruv::ActionData& action) override;
    void newButtonElement(int id, const ruv::Button& button) override;
    void newCameraElement(int id, const std::string& name) override;
    void newDoorStationElement(int id, const std::string& name) override;
    void newHomeStationElement(int id, const std::string& name, int prefixed, const std::string& address,
                               bool flag) override;
    void doorOpenerAutomatic(bool state) override;
    void functionKeyUpdate(int key, ruv::FUNCTION_TYPE type, const std::string& text) override;
    void cameraChange(int camera) override;
    void floorCall(const std::string& name, const int& melody) override;
    void newDoorCallForwardingElement(int id, const ruv::Forwarding& forwarding) override;
    void getConfigurationFailed(bool result) override;

private:
    void addCall(const char* kind, const std::shared_ptr<ruv::IBaseCall>& call);

    std::mutex m_mutex;
    std::condition_variable m_added;
    Lines m_lines;
    std::deque<std::shared_ptr<ruv::IBaseCall>> m_calls;
};

/// The real session and the simulated gateway. The session's delays stand still until the test moves `clock`; without
/// that they run on their own thread. Every test also checks that the password is in no trace line.
class GatewayClient : public testing::Test {
protected:
    static constexpr auto kLoadDelay = 1000ms;
    static constexpr auto kAnswerTime = 3000ms;
    static constexpr int kDoorOpener = 4;

    ~GatewayClient() override;

    /// What the first load of the default building reports.
    static const Lines kFirstLoad;

    /// Replaces the session and lets the new one register.
    void startSession(const std::string& password = gateway::kPassword);
    /// A registered session.
    void connect();
    /// Returns what the load reports.
    Lines load(std::chrono::milliseconds patience = kPatience);
    /// A configured session.
    void connectAndLoad();

    /// Waits for its completion, and returns all that has been reported until then.
    Lines openDoor();
    /// Returns when the panel has sent that many MESSAGEs in all.
    void awaitMessages(std::size_t count);
    static bool reaches(const std::shared_ptr<ruv::IBaseCall>& call, ruv::IBaseCall::STATE state);

    TraceCapture trace;
    gateway::SimulatedGateway gateway;
    std::optional<ManualDispatcher> clock{std::in_place};
    Reports reports;
    std::shared_ptr<ruv::ISession> session;
};

} // namespace test
