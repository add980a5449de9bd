#include "zubchannelhandler.h"

#include "tracing.h"

#include <algorithm>
#include <utility>

namespace kelo {

namespace {

using Property = IDeviceStackClient::Property;
using Properties = IDeviceStackClient::Properties;
using PropertyType = Kelo::IDeviceStackClient::PropertyType;

Properties switchedTo(bool on)
{
    Properties properties;
    for (const auto type : {PropertyType::Enabled, PropertyType::Visible})
        properties[type] = {type, Property::Flag, on, {}};
    return properties;
}

void addText(Properties& properties, PropertyType type, const std::string& text)
{
    properties[type] = {type, Property::Text, 0, text};
}

void callIfSet(const ZUBChannelHandler::Done& done)
{
    if (done)
        done();
}

} // namespace

void ZUBChannelHandler::CallbackChain::start(Done done)
{
    m_done = std::move(done);
    ++m_group;
    m_added = 0;
    m_called = 0;
    m_armed = false;
}

IDeviceStackClient::ErrorCallback ZUBChannelHandler::CallbackChain::addCallback(ErrorCallback callback)
{
    ++m_added;
    return [this, group = m_group, callback = std::move(callback)](const Error& error) {
        if (group == m_group)
            ++m_called;
        callback(error);
        check();
    };
}

void ZUBChannelHandler::CallbackChain::arm()
{
    m_armed = true;
    check();
}

void ZUBChannelHandler::CallbackChain::check()
{
    if (!m_armed || m_called != m_added)
        return;

    // Reset first: the completion may begin the next group.
    const Done done = std::move(m_done);
    start({});
    callIfSet(done);
}

ZUBChannelHandler::ZUBChannelHandler(IDeviceStackClient* client, ErrorCallback errorCallback)
    : m_client(client), m_errorCallback(std::move(errorCallback))
{
}

void ZUBChannelHandler::addChannel(IZUBChannel* channel, const Done& done)
{
    m_channels.push_back(channel);
    if (m_enabled)
        enableChannel(channel);
    callIfSet(done);
}

void ZUBChannelHandler::removeChannel(IZUBChannel* channel, const Done& done)
{
    const auto found = std::ranges::find(m_channels, channel);
    if (found == m_channels.end()) {
        TRACE_TAG(Warn, kZubUtil) << "channel not found";
        return;
    }
    if (m_enabled)
        disableChannel(channel);
    m_channels.erase(found);
    callIfSet(done);
}

void ZUBChannelHandler::enableChannels(const Done& done)
{
    if (m_enabled) {
        TRACE(Info) << "channel already enabled";
        callIfSet(done);
        return;
    }
    m_enabled = true;
    m_callbackChain.start(done);
    for (auto* channel : m_channels)
        enableChannel(channel);
    m_callbackChain.arm();
}

void ZUBChannelHandler::disableChannels(const Done& done)
{
    if (!m_enabled) {
        callIfSet(done);
        return;
    }
    m_enabled = false;
    m_callbackChain.start(done);
    for (auto* channel : m_channels)
        disableChannel(channel);
    m_callbackChain.arm();
}

void ZUBChannelHandler::enableChannel(IZUBChannel* channel)
{
    const auto id = channel->getId();
    TRACE_TAG(Verbose, kZubUtil) << "enable channel" << Trace::Value("channelId", id);

    if (channel->stateCallback())
        m_client->RegisterStateChanged(channel->stateCallback());

    const auto registerCallback = [this, id, callback = channel->configurationCallback()] {
        if (callback)
            m_client->RegisterConfigurationChanged(id, callback);
    };
    // Id 0 is the device itself, which can be listened to but not published.
    if (id == 0 && channel->configurationCallback()) {
        registerCallback();
        return;
    }

    auto properties = switchedTo(true);
    if (const auto name = channel->getName(); !name.empty())
        addText(properties, PropertyType::Name, name);
    configure(id, properties, registerCallback);

    for (const auto& datapoint : channel->datapoints())
        enableDatapoint(datapoint);
}

void ZUBChannelHandler::enableDatapoint(const IZUBChannel::Datapoint& datapoint)
{
    auto properties = switchedTo(true);
    if (!datapoint.defaultValue.empty()) {
        addText(properties, PropertyType::DefaultValue, datapoint.defaultValue);
        addText(properties, PropertyType::DefaultTarget, "Value");
    }
    configure(datapoint.id, properties, [this, datapoint] {
        if (datapoint.valueChanged)
            m_client->RegisterValueChanged(datapoint.id, datapoint.valueChanged);
        if (datapoint.configurationChanged)
            m_client->RegisterConfigurationChanged(datapoint.id, datapoint.configurationChanged);
        if (datapoint.writeValue)
            m_client->RegisterWriteValue(datapoint.id, datapoint.writeValue);
    });
}

void ZUBChannelHandler::disableChannel(IZUBChannel* channel)
{
    const auto id = channel->getId();
    if (channel->stateCallback())
        m_client->UnregisterStateChanged();
    if (channel->configurationCallback())
        m_client->UnregisterConfigurationChanged(id);
    if (id == 0)
        return;

    configure(id, switchedTo(false));
    for (const auto& datapoint : channel->datapoints()) {
        if (datapoint.valueChanged)
            m_client->UnregisterValueChanged(datapoint.id);
        if (datapoint.configurationChanged)
            m_client->UnregisterConfigurationChanged(datapoint.id);
        if (datapoint.writeValue)
            m_client->UnregisterWriteValue(datapoint.id);
        configure(datapoint.id, switchedTo(false));
    }
}

void ZUBChannelHandler::configure(std::uint64_t id, const Properties& properties, Done onAccepted)
{
    const auto request = ++m_requestCounts[id];
    auto completion = [this, id, request, onAccepted = std::move(onAccepted)](const Error& error) {
        // What has been disabled in the meantime must not get its callbacks back: its channel may be gone.
        if (error.GetCode() == 0 && request == m_requestCounts[id])
            callIfSet(onAccepted);
        m_errorCallback(error);
    };
    m_client->SetConfiguration(id, properties, m_callbackChain.addCallback(std::move(completion)), false);
}

} // namespace kelo
