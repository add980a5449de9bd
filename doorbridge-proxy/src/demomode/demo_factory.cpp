#include "demomode/demo_factory.h"

#include "alsacontrol.h"
#include "demomode/demo_stm.h"
#include "devicestackclient.h"
#include "rtp/gst_bell.h"
#include "rtp/gst_pipeline.h"
#include "tracing.h"

#include <cstdlib>

namespace ruv {

namespace {

[[noreturn]] void refuseSession()
{
    TRACE(Fatal) << "session must not created in demo mode";
    std::exit(EXIT_FAILURE);
}

} // namespace

std::unique_ptr<IGstPipeline> RuvDemoFactory::createPipeline(const RtpPorts& ports)
{
    return std::make_unique<GstPipeline>(ports);
}

std::unique_ptr<IGstBell> RuvDemoFactory::createBell()
{
    return std::make_unique<GstBell>();
}

std::unique_ptr<kelo::plex::StateMachine> RuvDemoFactory::createLogic(Doorbridge* context,
                                                                      kelo::IDispatcher* dispatcher)
{
    return std::make_unique<demo::state::DemoStm>(context, dispatcher);
}

std::unique_ptr<kelo::IDeviceStackClient> RuvDemoFactory::createDeviceStackClient(kelo::IDispatcher* dispatcher)
{
    return std::make_unique<kelo::DeviceStackClient>(dispatcher);
}

std::shared_ptr<ISession> RuvDemoFactory::createSession(const std::string&, const std::string&, const std::string&)
{
    refuseSession();
}

std::shared_ptr<ISession> RuvDemoFactory::createSession(bool)
{
    refuseSession();
}

std::unique_ptr<IAlsaControl> RuvDemoFactory::createAlsaControl()
{
    return std::make_unique<AlsaControl>();
}

} // namespace ruv
