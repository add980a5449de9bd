#include "idoorbridgefactory.h"

#include "ialsacontrol.h"
#include "idevicestackclient.h"
#include "plex/basestatemachine.h"
#include "rtp/igst_bell.h"
#include "rtp/igst_pipeline.h"

namespace ruv {

namespace {

IDoorbridgeFactory* g_factory = nullptr;

} // namespace

void setFactory(IDoorbridgeFactory* factory)
{
    g_factory = factory;
}

std::unique_ptr<IGstPipeline> createPipeline(const RtpPorts& ports)
{
    return g_factory->createPipeline(ports);
}

std::unique_ptr<IGstBell> createBell()
{
    return g_factory->createBell();
}

std::unique_ptr<kelo::plex::StateMachine> createLogic(Doorbridge* context, kelo::IDispatcher* dispatcher)
{
    return g_factory->createLogic(context, dispatcher);
}

std::unique_ptr<kelo::IDeviceStackClient> createDeviceStackClient(kelo::IDispatcher* dispatcher)
{
    return g_factory->createDeviceStackClient(dispatcher);
}

std::shared_ptr<ISession> createSession(const std::string& user, const std::string& password,
                                        const std::string& gatewayAddress)
{
    return g_factory->createSession(user, password, gatewayAddress);
}

std::shared_ptr<ISession> createSession(bool directIp)
{
    return g_factory->createSession(directIp);
}

std::unique_ptr<IAlsaControl> createAlsaControl()
{
    return g_factory->createAlsaControl();
}

} // namespace ruv
