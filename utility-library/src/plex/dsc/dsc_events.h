#pragma once

#include "idevicestackclient.h"
#include "plex/event.h"

#include <optional>

/// Requests to the device-stack service. Send them with `dispatchEvent`; `kelo::dsc::state::DSC` serves them.
///
/// A callback runs once, on the dispatcher thread, whatever state its sender has reached by then. Without a callback a
/// failure becomes `kelo::error::event::FATAL`, except that a data-point write is retried after a transient one.
namespace kelo::dsc::event {

/// Reads a data point. Needs a callback.
struct GetValue : plex::EventImpl<GetValue> {
    explicit GetValue(std::uint64_t id = 0, IDeviceStackClient::ValueCallback callback = {})
        : m_id(id), m_callback(std::move(callback))
    {
    }

    std::uint64_t m_id;
    IDeviceStackClient::ValueCallback m_callback;
};

/// Writes a data point; held back, in order, while the device stack is not ready. With a callback it is never internal.
struct SetValue : plex::EventImpl<SetValue> {
    explicit SetValue(std::uint64_t id = 0, std::string value = {}, bool internal = true,
                      IDeviceStackClient::ErrorCallback callback = {})
        : m_id(id), m_value(std::move(value)), m_internal(internal), m_callback(std::move(callback))
    {
    }

    std::uint64_t m_id;
    std::string m_value;
    bool m_internal;
    IDeviceStackClient::ErrorCallback m_callback;
    std::optional<std::uint64_t> m_retryOf; ///< set by the device-stack machine: the number of the write that failed
};

/// Writes a data point whether or not the device stack is ready.
struct SetValueTunneling : plex::EventImpl<SetValueTunneling> {
    explicit SetValueTunneling(std::uint64_t id = 0, std::string value = {},
                               IDeviceStackClient::ErrorCallback callback = {})
        : m_id(id), m_value(std::move(value)), m_callback(std::move(callback))
    {
    }

    std::uint64_t m_id;
    std::string m_value;
    IDeviceStackClient::ErrorCallback m_callback;
};

/// Needs a callback.
struct GetAppValue : plex::EventImpl<GetAppValue> {
    explicit GetAppValue(std::string appName = {}, std::string key = {},
                         IDeviceStackClient::ResultCallback callback = {})
        : m_appName(std::move(appName)), m_key(std::move(key)), m_callback(std::move(callback))
    {
    }

    std::string m_appName;
    std::string m_key;
    IDeviceStackClient::ResultCallback m_callback;
};

struct SetAppValue : plex::EventImpl<SetAppValue> {
    explicit SetAppValue(std::string appName = {}, std::string key = {}, std::string value = {},
                         IDeviceStackClient::ErrorCallback callback = {})
        : m_appName(std::move(appName)), m_key(std::move(key)), m_value(std::move(value)),
          m_callback(std::move(callback))
    {
    }

    std::string m_appName;
    std::string m_key;
    std::string m_value;
    IDeviceStackClient::ErrorCallback m_callback;
};

/// An empty key and value clear the set.
struct SetParameter : plex::EventImpl<SetParameter> {
    explicit SetParameter(std::uint64_t id = 0, std::string set = {}, std::string key = {}, std::string value = {})
        : m_id(id), m_set(std::move(set)), m_key(std::move(key)), m_value(std::move(value))
    {
    }

    std::uint64_t m_id;
    std::string m_set;
    std::string m_key;
    std::string m_value;
    IDeviceStackClient::ErrorCallback m_callback;
};

/// Needs a callback.
struct GetMetadata : plex::EventImpl<GetMetadata> {
    explicit GetMetadata(std::uint64_t id = 0, std::string key = {}, IDeviceStackClient::ResultCallback callback = {})
        : m_id(id), m_key(std::move(key)), m_callback(std::move(callback))
    {
    }

    std::uint64_t m_id;
    std::string m_key;
    IDeviceStackClient::ResultCallback m_callback;
};

struct SetMetadata : plex::EventImpl<SetMetadata> {
    explicit SetMetadata(std::uint64_t id = 0, std::string key = {}, std::string value = {},
                         IDeviceStackClient::ErrorCallback callback = {})
        : m_id(id), m_key(std::move(key)), m_value(std::move(value)), m_callback(std::move(callback))
    {
    }

    std::uint64_t m_id;
    std::string m_key;
    std::string m_value;
    IDeviceStackClient::ErrorCallback m_callback;
};

/// Sends a complete JSON request.
struct StartRequest : plex::EventImpl<StartRequest> {
    explicit StartRequest(std::string request = {}, IDeviceStackClient::ResultCallback callback = {})
        : m_request(std::move(request)), m_callback(std::move(callback))
    {
    }

    std::string m_request;
    IDeviceStackClient::ResultCallback m_callback;
};

/// Readiness reports, which the device-stack machine sends to itself.
struct GoToIdle : plex::EventImpl<GoToIdle> {};
struct GoToNotReady : plex::EventImpl<GoToNotReady> {};

} // namespace kelo::dsc::event

/// The events of `kelo::zub::state::Configuration`.
namespace kelo::zub::event {

struct ConfigurationResult : plex::EventImpl<ConfigurationResult> {};
struct ConfigurationEnd : plex::EventImpl<ConfigurationEnd> {};

} // namespace kelo::zub::event
