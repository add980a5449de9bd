#pragma once

#include "idoorbridgefactory.h"

namespace ruv {

/// Puts the program into demonstration mode: media run in this process, and there is no gateway.
class RuvDemoFactory : public IDoorbridgeFactory {
public:
    std::unique_ptr<IGstPipeline> createPipeline(const RtpPorts& ports) override;
    std::unique_ptr<IGstBell> createBell() override;
    std::unique_ptr<kelo::plex::StateMachine> createLogic(Doorbridge* context, kelo::IDispatcher* dispatcher) override;
    std::unique_ptr<kelo::IDeviceStackClient> createDeviceStackClient(kelo::IDispatcher* dispatcher) override;
    /// These two end the process with status 1.
    std::shared_ptr<ISession> createSession(const std::string&, const std::string&, const std::string&) override;
    std::shared_ptr<ISession> createSession(bool) override;
    std::unique_ptr<IAlsaControl> createAlsaControl() override;
};

} // namespace ruv
