// The connection machine's actions that face the device stack. The gateway's address and login persist as application
// values; clients read and edit them as metadata of the connection channel.

#include "statemachine/connection/connection.h"

#include "device_config.h"
#include "isession.h"
#include "plex/dsc/configuration.h"
#include "plex/dsc/dsc_events.h"
#include "settings.h"
#include "statemachine/root_events.h"
#include "statemachine/test_flags.h"
#include "tracing.h"
#include "utility.h"

#include <utility>

namespace ruv::connection::state {

using namespace std::chrono_literals;
namespace dsc = kelo::dsc::event;

namespace {

constexpr auto kDirectIpConfigurationTime = 500ms;
constexpr auto kConfigModeReleaseDelay = 1000ms;
constexpr auto kRetryConfigDelay = 120000ms;

} // namespace

void Connection::requestStartupChannel()
{
    m_configKeyIndex = 0;
    dispatchEvent(ruv::event::AddStartupChannel(m_channel.get()));
    dispatchEvent(ruv::event::EnableStartupChannels{});
}

void Connection::continueZUBConfiguration()
{
    if (m_configKeyIndex >= keys::CONNECTION_KEYS.size()) {
        dispatchEvent(kelo::zub::event::ConfigurationEnd{});
        return;
    }
    const std::string& key = keys::CONNECTION_KEYS[m_configKeyIndex++];
    dispatchEvent(dsc::GetAppValue(APP_NAME, key, [this, key](const std::string& value, const auto&) {
        takeAppValue(key, value);
        dispatchEvent(kelo::zub::event::ConfigurationResult{});
    }));
}

void Connection::takeAppValue(const std::string& key, const std::string& value)
{
    if (value.empty())
        return;
    if (key != keys::DSC_CONFIG_RELEASE_DELAY) {
        m_appValues[key] = value;
        dispatchEvent(dsc::SetMetadata(CONNECTION_CHANNEL, key, value));
    } else if (!value.starts_with('-')) {
        m_dscConfigReleaseDelay = kelo::Utility::parseNumber<int>(value).value_or(m_dscConfigReleaseDelay);
    }
}

void Connection::requestConfigurationCheck()
{
    dispatchEvent(event::CheckConfiguration{});
}

void Connection::onChannelConfigurationChanged()
{
    localEvent(event::CheckConfiguration{});
}

void Connection::startGetConfiguration()
{
    localEvent(event::Configuring({
        {keys::IP_ADDRESS, [this](const std::string& value) { m_ipAddress = value; }},
        {keys::USERNAME, [this](const std::string& value) { m_user = value; }},
        {keys::PASSWORD, [this](const std::string& value) { m_password = value; }},
    }));
}

void Connection::getConfiguration(const event::Configuring& step)
{
    if (step.m_index < step.m_items.size()) {
        const auto onAnswer = [this, step](const std::string& value, const auto&) {
            step.m_items[step.m_index].second(value);
            localEvent(event::Configuring(step.m_items, step.m_index + 1));
        };
        dispatchEvent(dsc::GetMetadata(CONNECTION_CHANNEL, step.m_items[step.m_index].first, onAnswer));
    } else if (hasLogin()) {
        storeAppValue(keys::IP_ADDRESS, m_ipAddress);
        storeAppValue(keys::USERNAME, m_user);
        storeAppValue(keys::PASSWORD, m_password);
        dispatchEvent(event::DoRegistration{});
    } else if (!directIpCall) {
        dispatchEvent(event::Failed(kLoginIncomplete));
    }
}

void Connection::storeAppValue(const std::string& key, const std::string& value)
{
    if (std::exchange(m_appValues[key], value) != value)
        dispatchEvent(dsc::SetAppValue(APP_NAME, key, value));
}

bool Connection::hasLogin() const
{
    return !m_ipAddress.empty() && !m_user.empty() && !m_password.empty();
}

void Connection::loadGatewayConfiguration()
{
    if (directIpCall)
        m_thisSession.dispatchEventDelayed(event::EndConfigure{}, kDirectIpConfigurationTime);
    else if (m_session)
        m_session->loadAllConfigurations();
}

void Connection::onConfigurationDone()
{
    publishResult(kNoFailure);
    if (m_bConfigFailure)
        dispatchEventDelayed(event::RetryConfig{}, kRetryConfigDelay);
    if (std::exchange(m_disconnectRequested, false))
        localEvent(event::DoUnregistration{});
}

void Connection::doRetryConfig()
{
    TRACE(Info) << "doRetryConfig: " << Trace::Value("m_bConfigFailure", m_bConfigFailure);
    if (std::exchange(m_bConfigFailure, false))
        localEvent(event::CheckConfiguration{});
}

void Connection::onGetConfigurationFailed(const event::GetConfigurationFailed& report)
{
    TRACE(Info) << "onGetConfigurationFailed: " << Trace::Value("event.m_result", report.m_result);
    m_bConfigFailure = report.m_result;
}

void Connection::setConfigMode()
{
    TRACE(Debug) << "setConfigMode";
    dispatchEvent(dsc::SetValue(CONFIG_MODE_DATAPOINT, "1", true));
}

void Connection::releaseConfigMode()
{
    TRACE(Debug) << "releaseConfigMode";
    dispatchEventDelayed(dsc::SetValue(CONFIG_MODE_DATAPOINT, "0", true), kConfigModeReleaseDelay);
}

void Connection::getNetworkIpAddress()
{
    dispatchEvent(requestLocalIpAddress([this](const std::string& address) {
        m_LocalIpAddress = address;
        TRACE(Debug) << "onEntry Ip Address: " << Trace::Value("m_LocalIpAddress", m_LocalIpAddress);
    }));
}

void Connection::checkNetworkIpAddress(const event::NetworkIpAddress& report)
{
    TRACE(Debug) << "checkNetworkIpAddress: " << Trace::Value("sIpAddress", report.m_address)
                 << Trace::Value("m_LocalIpAddress", m_LocalIpAddress);
    if (report.m_address == ANY_IP_ADDRESS) {
        localEvent(event::NetworkGone{});
    } else if (m_LocalIpAddress == ANY_IP_ADDRESS) {
        localEvent(event::NetworkBack{});
    } else if (m_session) {
        m_session->setLocalIp(report.m_address);
        localEvent(event::CheckConfiguration{});
    }
    m_LocalIpAddress = report.m_address;
}

void Connection::requestRegistration()
{
    localEvent(event::DoRegistration{});
}

void Connection::onNetworkGone()
{
    doUnregister();
    dismissSession();
    forgetDisconnect();
    publish(CONNECTION_STATE_DATAPOINT, static_cast<int>(StateCode::ConnectionLost));
}

void Connection::storeLastConnectionRequest(const event::LastConnectionRequest& request)
{
    m_lastConnectionRequest = request.m_request;
    TRACE(Debug) << "storeLastConnectionRequest: " << Trace::Value("m_lastConnectionRequest", m_lastConnectionRequest);
}

} // namespace ruv::connection::state
