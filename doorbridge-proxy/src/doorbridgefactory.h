#pragma once

#include "idoorbridgefactory.h"

namespace ruv {

/// Gateway mode: real SIP sessions, and media in child processes.
class DoorbridgeFactory : public IDoorbridgeFactory {
public:
    std::unique_ptr<IGstPipeline> createPipeline(const RtpPorts& ports) override;
    std::unique_ptr<IGstBell> createBell() override;
    std::unique_ptr<kelo::plex::StateMachine> createLogic(Doorbridge* context, kelo::IDispatcher* dispatcher) override;
    std::unique_ptr<kelo::IDeviceStackClient> createDeviceStackClient(kelo::IDispatcher* dispatcher) override;
    std::shared_ptr<ISession> createSession(const std::string& user, const std::string& password,
                                            const std::string& gatewayAddress) override;
    std::shared_ptr<ISession> createSession(bool directIp) override;
    std::unique_ptr<IAlsaControl> createAlsaControl() override;
};

} // namespace ruv
