#pragma once

#include "idevicestackclient.h"

#include <vector>

namespace kelo {

/// The base of a channel that a `ZUBChannelHandler` publishes. Every callback may be empty, and runs on the dispatcher
/// thread. Destruction unregisters nothing.
class IZUBChannel {
public:
    /// Name the fields that matter: `addDatapoint({.id = 500201, .writeValue = ...})`.
    struct Datapoint {
        std::uint64_t id = 0;
        IDeviceStackClient::ValueChangedCallback valueChanged{};
        IDeviceStackClient::ConfigurationCallback configurationChanged{};
        std::string defaultValue{};
        IDeviceStackClient::WriteValueCallback writeValue{}; ///< what clients of the service write
    };

    explicit IZUBChannel(std::uint64_t id, IDeviceStackClient::ConfigurationCallback configurationCallback = {},
                         IDeviceStackClient::StateChangedCallback stateCallback = {})
        : m_configurationCallback(std::move(configurationCallback)), m_stateCallback(std::move(stateCallback)), m_id(id)
    {
    }
    IZUBChannel(const IZUBChannel&) = delete;
    IZUBChannel& operator=(const IZUBChannel&) = delete;
    virtual ~IZUBChannel() = default;

    virtual std::uint64_t getId() const { return m_id; }
    virtual const std::vector<Datapoint>& datapoints() const { return m_datapoints; }
    virtual std::string getName() const { return {}; }

    void addDatapoint(const Datapoint& datapoint) { m_datapoints.push_back(datapoint); }

    const IDeviceStackClient::ConfigurationCallback& configurationCallback() const { return m_configurationCallback; }
    const IDeviceStackClient::StateChangedCallback& stateCallback() const { return m_stateCallback; }

private:
    IDeviceStackClient::ConfigurationCallback m_configurationCallback;
    IDeviceStackClient::StateChangedCallback m_stateCallback;
    std::uint64_t m_id;
    std::vector<Datapoint> m_datapoints;
};

} // namespace kelo
