#pragma once

#include "plex/basestatemachine.h"
#include "statemachine/connection/connection_events.h"
#include "statemachine/event_gate.h"
#include "statemachine/sessionevents.h"
#include "zubchannels/connection.h"
#include "zubchannels/datapoints.h"

namespace ruv::connection::state {

/// Keeps the panel registered with the gateway and publishes how that stands. Its four regions follow the
/// registration, read the gateway's address and login, host the ready machine while the panel is registered, and
/// take what applies at any time. Dispatcher thread only.
class Connection : public kelo::plex::StateMachineImpl<Connection> {
public:
    ~Connection() override;

    void onEntry(const kelo::plex::Event&) override;
    void onExit(const kelo::plex::Event&) override;

private:
    /// The panel's address while it has no network.
    static constexpr const char* ANY_IP_ADDRESS = "0.0.0.0";

    void setup() override;
    void publish(std::uint64_t datapoint, int code);
    void publishResult(int result);

    // The session and its registration, in registration.cpp
    void doRuvRegistration();
    void registerSession();
    void requestRegisterChannels();
    void enterReady();
    void scheduleRefresh();
    void scheduleRefreshTimeout();
    bool isCurrent(const event::RegistrationTimer& timer, std::uint64_t newestSequence) const;
    void doUpdateProlongation();
    void updateRegistration(const event::UpdateRegistration& timer);
    void onUpdateRegistrationTimeout(const event::UpdateRegistrationTimeout& timer);
    void onConnectionFailed(const event::Failed& failure);
    void onReconnect();
    void doUnregister();
    void doneUnregister();
    void dismissSession();
    void dismissLostSession();
    void releaseSession();
    void onNotReadyYetActive();
    void onNotReadyYetGone();
    void checkReadyAfterRefresh();

    // Address and login, the gateway's configuration, the network and clients' requests, in configuration.cpp
    void requestStartupChannel();
    void continueZUBConfiguration();
    void takeAppValue(const std::string& key, const std::string& value);
    void requestConfigurationCheck();
    void onChannelConfigurationChanged();
    void startGetConfiguration();
    void getConfiguration(const event::Configuring& step);
    void storeAppValue(const std::string& key, const std::string& value);
    bool hasLogin() const;
    void loadGatewayConfiguration();
    void onConfigurationDone();
    void doRetryConfig();
    void onGetConfigurationFailed(const event::GetConfigurationFailed& report);
    void setConfigMode();
    void releaseConfigMode();
    void getNetworkIpAddress();
    void checkNetworkIpAddress(const event::NetworkIpAddress& report);
    void requestRegistration();
    void onNetworkGone();
    void storeLastConnectionRequest(const event::LastConnectionRequest& request);
    void rememberDisconnect() { m_disconnectRequested = true; }
    void forgetDisconnect() { m_disconnectRequested = false; }

    std::shared_ptr<ISession> m_session;
    std::string m_ipAddress;
    std::string m_user;
    std::string m_password;
    std::map<std::string, std::string> m_appValues; ///< what the device stack has stored of those three
    std::size_t m_configKeyIndex = 0;
    kelo::plex::PerInstance<std::unique_ptr<zubchannel::Connection>> m_channel;
    kelo::plex::PerInstance<std::unique_ptr<SessionEvents>> m_sessionEvents;
    int m_dscConfigReleaseDelay = 0; ///< read, but the configuration mode is always released after a second
    int m_lastFailureReason = kNoFailure;
    std::string m_lastConnectionRequest;
    bool m_disconnectRequested = false; ///< while a registration was under way, which has to finish first
    bool m_notReadyYetActive = false;
    int m_refreshesWhileNotReady = 0;
    std::uint64_t m_updateRegistrationSeq = 0;
    std::uint64_t m_updateTimeoutSeq = 0;
    bool m_bConfigFailure = false;
    std::string m_LocalIpAddress = ANY_IP_ADDRESS;
    EventGate m_thisSession; ///< the current session's callbacks and timers
    EventGate m_anySession;  ///< a released session may still confirm its unregistration
};

} // namespace ruv::connection::state
