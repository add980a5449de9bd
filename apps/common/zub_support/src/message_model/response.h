#pragma once

#include "message_model/common.h"

#include <functional>

namespace oxa {

/// The service's echo of the request that it answers.
struct ResponseRequestNode {
    std::string command;
    std::optional<std::string> key;
    std::string _app_query_id;

    static constexpr auto layout()
    {
        using R = ResponseRequestNode;
        return RecordLayout("ResponseRequestNode", member("command", &R::command), member("key", &R::key),
                            member("_app_query_id", &R::_app_query_id));
    }
};

struct ObjectMetadataResponseNode {
    std::string key;
    std::string value;

    static constexpr auto layout()
    {
        using R = ObjectMetadataResponseNode;
        return RecordLayout("ObjectMetadataResponseNode", member("key", &R::key), member("value", &R::value));
    }
};

struct ObjectParameterResponseNode {
    std::string key;
    std::string set;
    std::string value;

    static constexpr auto layout()
    {
        using R = ObjectParameterResponseNode;
        return RecordLayout("ObjectParameterResponseNode", member("key", &R::key), member("set", &R::set),
                            member("value", &R::value));
    }
};

/// The description of a channel.
struct ObjectResponseNode {
    bool enabled = false;
    std::uint32_t id = 0;
    std::string name;
    std::string display_name;
    std::string urn;
    std::vector<ObjectMetadataResponseNode> metadata;
    std::optional<std::vector<ObjectParameterResponseNode>> parameters;

    using Condition = std::function<bool(const ObjectParameterResponseNode&)>;

    /// The value of the first parameter that meets the condition: as a `std::string`, with "true" and "false" in lower
    /// case, or as a `std::int32_t`. A value that is no such number is logged and counts as absent.
    template <class T>
    std::optional<T> get_parameter(const Condition& condition) const;

    static constexpr auto layout()
    {
        using R = ObjectResponseNode;
        return RecordLayout("ObjectResponseNode", member<TextCoded>("enabled", &R::enabled),
                            member<TextCoded>("id", &R::id), member("name", &R::name),
                            member("display_name", &R::display_name, "displayName"), member("urn", &R::urn),
                            member("metadata", &R::metadata), member("parameters", &R::parameters));
    }
};

template <>
std::optional<std::string> ObjectResponseNode::get_parameter(const Condition& condition) const;
template <>
std::optional<std::int32_t> ObjectResponseNode::get_parameter(const Condition& condition) const;

/// The panel's identity and log setting.
struct DeviceConfigIpcResponseNode {
    std::string device_name;
    std::string manufacturer_id;
    std::string device_id;
    std::string syslog_severity;

    static constexpr auto layout()
    {
        using R = DeviceConfigIpcResponseNode;
        return RecordLayout("DeviceConfigIpcResponseNode", member("device_name", &R::device_name, "DeviceName"),
                            member("manufacturer_id", &R::manufacturer_id, "ManufacturerId"),
                            member("device_id", &R::device_id, "DeviceId"),
                            member("syslog_severity", &R::syslog_severity, "SyslogSeverity"));
    }
};

struct DeviceConfigResponseNode {
    DeviceConfigIpcResponseNode ipc;

    static constexpr auto layout()
    {
        return RecordLayout("DeviceConfigResponseNode", member("ipc", &DeviceConfigResponseNode::ipc));
    }
};

/// One answer of the service.
struct ResponseNode {
    ErrorNode error;
    ResponseRequestNode request;
    std::optional<ObjectResponseNode> object;
    std::optional<DeviceConfigResponseNode> device_config;
    std::optional<JsonValue> value;
    VersionNode version;

    static constexpr auto layout()
    {
        using R = ResponseNode;
        return RecordLayout("ResponseNode", member("error", &R::error), member("request", &R::request),
                            member("object", &R::object), member("device_config", &R::device_config, "deviceConfig"),
                            member("value", &R::value), member("version", &R::version));
    }
};

/// A whole response frame.
struct ResponseData {
    ResponseNode response;

    static constexpr auto layout() { return RecordLayout("ResponseData", member("response", &ResponseData::response)); }
};

} // namespace oxa
