#include "doorbridgefactory.h"

#include "alsacontrol.h"
#include "devicestackclient.h"
#include "rtp/gst_bell_controller.h"
#include "rtp/gst_pipeline_controller.h"
#include "session.h"
#include "statemachine/doorbridgestm.h"

namespace ruv {

std::unique_ptr<IGstPipeline> DoorbridgeFactory::createPipeline(const RtpPorts& ports)
{
    return std::make_unique<pipeline::GstPipelineController>(ports);
}

std::unique_ptr<IGstBell> DoorbridgeFactory::createBell()
{
    return std::make_unique<GstBellController>();
}

std::unique_ptr<kelo::plex::StateMachine> DoorbridgeFactory::createLogic(Doorbridge* context,
                                                                         kelo::IDispatcher* dispatcher)
{
    return std::make_unique<DoorbridgeLogic>(context, dispatcher);
}

std::unique_ptr<kelo::IDeviceStackClient> DoorbridgeFactory::createDeviceStackClient(kelo::IDispatcher* dispatcher)
{
    return std::make_unique<kelo::DeviceStackClient>(dispatcher);
}

std::shared_ptr<ISession> DoorbridgeFactory::createSession(const std::string& user, const std::string& password,
                                                           const std::string& gatewayAddress)
{
    return std::make_shared<Session>(user, password, gatewayAddress);
}

std::shared_ptr<ISession> DoorbridgeFactory::createSession(bool directIp)
{
    return std::make_shared<Session>(directIp);
}

std::unique_ptr<IAlsaControl> DoorbridgeFactory::createAlsaControl()
{
    return std::make_unique<AlsaControl>();
}

} // namespace ruv
