#pragma once

#include "idoorbridgefactory.h"
#include "rtp/igst_pipeline.h"

#include <map>
#include <optional>
#include <vector>

namespace test {

/// What the bells that a `FakeFactory` has made were told, and the way to their callbacks.
struct FakeBell {
    /// "play <location>", "play <location> with silence", "playSilence", "pause", "resume" or "stop".
    std::vector<std::string> calls;
    /// While false, the bell reports nothing by itself.
    bool reports = true;

    std::function<void()> reportPlaying;
    std::function<void()> reportStopped;
};

/// Likewise for the pipelines. They report nothing by themselves.
struct FakePipeline {
    /// "init", "start", "start <address>:<port>", "accept", "addCapsProbe", "stop" or "destroy".
    std::vector<std::string> calls;
    ruv::RtpPorts ports;
    std::optional<ruv::MediaAgreement> media; ///< of the latest "start"
    ruv::IGstPipeline::GstInitStates initResult = ruv::IGstPipeline::GST_INIT_OK;
    bool audioPlaying = false;

    /// Empty while there is no pipeline.
    ruv::IGstPipeline::Callback report;
};

/// The installed factory while it exists. It must outlive its products.
class FakeFactory : public ruv::IDoorbridgeFactory {
public:
    FakeFactory() { ruv::setFactory(this); }
    FakeFactory(const FakeFactory&) = delete;
    FakeFactory& operator=(const FakeFactory&) = delete;
    ~FakeFactory() override { ruv::setFactory(nullptr); }

    FakeBell bell;
    FakePipeline pipeline;
    /// The level that each mixer element was last given. Capture elements read "<name> capture".
    std::map<std::string, float> volumes;
    /// Set by tests that need a bell other than `bell`.
    std::function<std::unique_ptr<ruv::IGstBell>()> makeBell;
    /// Set by tests that need sessions. A direct-IP session is asked for with three empty texts.
    std::function<std::shared_ptr<ruv::ISession>(const std::string& user, const std::string& password,
                                                 const std::string& gatewayAddress)>
        makeSession;

    std::unique_ptr<ruv::IGstPipeline> createPipeline(const ruv::RtpPorts& ports) override;
    std::unique_ptr<ruv::IGstBell> createBell() override;
    std::unique_ptr<IAlsaControl> createAlsaControl() override;
    std::shared_ptr<ruv::ISession> createSession(const std::string& user, const std::string& password,
                                                 const std::string& gatewayAddress) override;
    std::shared_ptr<ruv::ISession> createSession(bool directIp) override;

    /// These two throw: only the main object asks for them.
    std::unique_ptr<kelo::plex::StateMachine> createLogic(Doorbridge*, kelo::IDispatcher*) override;
    std::unique_ptr<kelo::IDeviceStackClient> createDeviceStackClient(kelo::IDispatcher*) override;
};

} // namespace test
