#include "doorbridge.h"

#include "device_config.h"
#include "idoorbridgefactory.h"
#include "plex/error.h"
#include "statemachine/connection/connection_events.h"
#include "statemachine/root_events.h"
#include "threadname.h"
#include "tracing.h"
#include "zubchannels/datapoints.h"
#include "zubchannels/display.h"
#include "zubchannels/floor_button.h"
#include "zubchannels/menu.h"
#include "zubchannels/virtualgui_button.h"

#include <utility>

namespace {

constexpr unsigned long kDeviceConfigurationId = 0;

} // namespace

Doorbridge::Doorbridge(kelo::IDispatcher& dispatcher)
    : m_dispatcher(dispatcher), m_deviceStackClient(ruv::createDeviceStackClient(&dispatcher)),
      m_logic(ruv::createLogic(this, &dispatcher))
{
    createChannels();
    m_deviceStackClient->RegisterConfigurationChanged(
        kDeviceConfigurationId, [this](unsigned long, const std::string&, const std::string& configuration) {
            OnConfigurationChanged(configuration);
        });
    m_deviceStackClient->RegisterStateChanged(std::bind_front(&Doorbridge::OnStateChanged, this));
    createChannelHandlers();

    m_dispatcher.post(nameDispatcherThread);
    if (const bool hasFailed = m_deviceStackClient->Init(); hasFailed) {
        TRACE(Error) << "initialization of ZubHandler failed";
        m_dispatcher.shutdown();
        return;
    }
    m_dispatcher.post([this] { startLogic(); });
}

// The client goes first, so that nothing calls back into the others; the channels go last.
Doorbridge::~Doorbridge()
{
    m_deviceStackClient.reset();
    m_startupChannelHandler.reset();
    m_registerChannelHandler.reset();
    m_logic.reset();
}

void Doorbridge::createChannels()
{
    using namespace ruv;
    using namespace ruv::zubchannel;

    kelo::plex::StateMachine* logic = m_logic.get();
    m_cameraButton = std::make_unique<VirtualGuiButton>(logic, CAMERA_BUTTON_CHANNEL);
    m_callButton = std::make_unique<VirtualGuiButton>(logic, CALL_BUTTON_CHANNEL);
    m_favoriteOneButton = std::make_unique<VirtualGuiButton>(logic, FAVORITE_ONE_CHANNEL);
    m_favoriteTwoButton = std::make_unique<VirtualGuiButton>(logic, FAVORITE_TWO_CHANNEL);
    m_ringtoneButton = std::make_unique<VirtualGuiButtonRingTone>(logic, RINGTONE_BUTTON_CHANNEL);
    m_doorOpenerButton = std::make_unique<VirtualGuiButton>(logic, DOOR_OPENER_BUTTON_CHANNEL);
    m_menu = std::make_unique<Menu>(logic);
    m_display = std::make_unique<Display>();
    m_floorButton = std::make_unique<FloorButton>(logic);
}

void Doorbridge::createChannelHandlers()
{
    const auto onError = std::bind_front(&Doorbridge::onInternalError, this);
    m_startupChannelHandler = std::make_unique<kelo::ZUBChannelHandler>(m_deviceStackClient.get(), onError);
    m_registerChannelHandler = std::make_unique<kelo::ZUBChannelHandler>(m_deviceStackClient.get(), onError);

    for (const Channel* channel :
         {&m_display, &m_cameraButton, &m_callButton, &m_favoriteOneButton, &m_favoriteTwoButton, &m_ringtoneButton,
          &m_doorOpenerButton, &m_menu, &m_floorButton})
        m_registerChannelHandler->addChannel(channel->get());
}

void Doorbridge::nameDispatcherThread()
{
    kelo::setThreadName("dispatcher");
}

void Doorbridge::startLogic()
{
    m_logic->start();
    m_logic->dispatchEvent(ruv::event::InitializationDone{});
}

void Doorbridge::OnConfigurationChanged(const std::string& configuration)
{
    if (configuration == "Network") {
        TRACE(Info) << "Network Configuration Changed";
        m_logic->dispatchEvent(ruv::requestLocalIpAddress(std::bind_front(&Doorbridge::onNetworkConfig, this)));
    } else if (configuration == "Project") {
        m_projectChangePending = true;
    }
}

void Doorbridge::OnStateChanged(kelo::IDeviceStackClient::StateChangedEvent value)
{
    if (value == kelo::IDeviceStackClient::StateChangedEvent::Running && std::exchange(m_projectChangePending, false))
        m_logic->dispatchEvent(ruv::event::ProjectChanged{});
}

void Doorbridge::onInternalError(const Error& error)
{
    if (error.GetCode() != 0)
        m_logic->dispatchEvent(kelo::error::event::FATAL("ZUB internal response Error:  " + error.ToString()));
}

void Doorbridge::onNetworkConfig(const std::string& address)
{
    m_logic->localEvent(ruv::connection::event::NetworkIpAddress(address));
}
