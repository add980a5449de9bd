#pragma once

#include "idevicestackclient.h"
#include "plex/basestatemachine.h"
#include "zubchannelhandler.h"

#include <memory>

/// The application object. It owns the device-stack client, the logic machine and the published channels, all made
/// through the installed factory, and turns the device stack's notifications into events.
///
/// Construct it before the dispatcher runs and destroy it after; in between it belongs to the dispatcher thread.
class Doorbridge {
public:
    /// Blocks while the client tries to connect, and shuts the dispatcher down if it cannot.
    explicit Doorbridge(kelo::IDispatcher& dispatcher);
    Doorbridge(const Doorbridge&) = delete;
    Doorbridge& operator=(const Doorbridge&) = delete;
    virtual ~Doorbridge();

    kelo::IDeviceStackClient* deviceStackClient() const { return m_deviceStackClient.get(); }
    /// For the channels that are published from the start. Empty until the logic machine adds one.
    kelo::ZUBChannelHandler* startupChannelHandler() const { return m_startupChannelHandler.get(); }
    /// For the channels of the user interface, which are published while the panel is registered.
    kelo::ZUBChannelHandler* registerChannelHandler() const { return m_registerChannelHandler.get(); }

private:
    using Error = kelo::IDeviceStackClient::Error;
    using Channel = std::unique_ptr<kelo::IZUBChannel>;

    void createChannels();
    void createChannelHandlers();
    static void nameDispatcherThread();
    void startLogic();

    void OnConfigurationChanged(const std::string& configuration);
    void OnStateChanged(kelo::IDeviceStackClient::StateChangedEvent value);
    void onInternalError(const Error& error);
    void onNetworkConfig(const std::string& address);

    kelo::IDispatcher& m_dispatcher;
    std::unique_ptr<kelo::IDeviceStackClient> m_deviceStackClient;
    std::unique_ptr<kelo::plex::StateMachine> m_logic;
    std::unique_ptr<kelo::ZUBChannelHandler> m_startupChannelHandler;
    std::unique_ptr<kelo::ZUBChannelHandler> m_registerChannelHandler;
    Channel m_cameraButton;
    Channel m_callButton;
    Channel m_favoriteOneButton;
    Channel m_favoriteTwoButton;
    Channel m_ringtoneButton;
    Channel m_doorOpenerButton;
    Channel m_menu;
    Channel m_display;
    Channel m_floorButton;
    bool m_projectChangePending = false;
};
