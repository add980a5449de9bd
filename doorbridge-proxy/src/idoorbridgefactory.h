#pragma once

#include <memory>
#include <string>

class Doorbridge;
class IAlsaControl;

namespace kelo {
class IDeviceStackClient;
class IDispatcher;
namespace plex {
class StateMachine;
}
} // namespace kelo

namespace ruv {

class IGstBell;
class IGstPipeline;
class ISession;
struct RtpPorts;

/// Makes everything in which gateway mode and demonstration mode differ. No result is null; what a product's
/// constructor throws reaches the caller.
class IDoorbridgeFactory {
public:
    virtual ~IDoorbridgeFactory() = default;

    virtual std::unique_ptr<IGstPipeline> createPipeline(const RtpPorts& ports) = 0;
    virtual std::unique_ptr<IGstBell> createBell() = 0;
    /// The root machine, bound to the dispatcher but not started.
    virtual std::unique_ptr<kelo::plex::StateMachine> createLogic(Doorbridge* context,
                                                                  kelo::IDispatcher* dispatcher) = 0;
    /// A client that is not yet initialised.
    virtual std::unique_ptr<kelo::IDeviceStackClient> createDeviceStackClient(kelo::IDispatcher* dispatcher) = 0;
    virtual std::shared_ptr<ISession> createSession(const std::string& user, const std::string& password,
                                                    const std::string& gatewayAddress) = 0;
    /// A session that never registers with a gateway.
    virtual std::shared_ptr<ISession> createSession(bool directIp) = 0;
    virtual std::unique_ptr<IAlsaControl> createAlsaControl() = 0;
};

/// Installs the factory behind the functions below. It stays the caller's, and must outlive the last call of them.
void setFactory(IDoorbridgeFactory* factory);

std::unique_ptr<IGstPipeline> createPipeline(const RtpPorts& ports);
std::unique_ptr<IGstBell> createBell();
std::unique_ptr<kelo::plex::StateMachine> createLogic(Doorbridge* context, kelo::IDispatcher* dispatcher);
std::unique_ptr<kelo::IDeviceStackClient> createDeviceStackClient(kelo::IDispatcher* dispatcher);
std::shared_ptr<ISession> createSession(const std::string& user, const std::string& password,
                                        const std::string& gatewayAddress);
std::shared_ptr<ISession> createSession(bool directIp);
std::unique_ptr<IAlsaControl> createAlsaControl();

} // namespace ruv
