#pragma once

#include <string>

/// Frames as the device-stack service writes them. `more` is further members, each after a comma.
namespace test::frame {

inline const std::string kEnvelope =
    R"("version":{"major":1,"minor":"0","text":"v"},"error":{"code":404,"hint":"","text":"no"})";

inline std::string event(const std::string& type, const std::string& more = {})
{
    return R"({"event":{)" + kEnvelope + R"(,"type":")" + type + '"' + more + "}}";
}

inline std::string configuration_event(const std::string& members)
{
    return event("Configuration", R"(,"configuration":{)" + members + "}");
}

inline std::string response(const std::string& command, const std::string& more = {}, const std::string& id = "0")
{
    return R"({"response":{)" + kEnvelope + R"(,"request":{"command":")" + command + R"(","_app_query_id":")" + id +
           "\"}" + more + "}}";
}

/// For the device M7.
inline std::string device_config(const std::string& severity, const std::string& id = "0")
{
    return response(
        "GetDeviceConfig",
        R"(,"deviceConfig":{"ipc":{"DeviceName":"x","ManufacturerId":"M","DeviceId":"7","SyslogSeverity":")" +
            severity + "\"}}",
        id);
}

inline std::string object(const std::string& more = {})
{
    return response("GetConfiguration",
                    R"(,"object":{"enabled":"true","id":"+7","name":"n","displayName":"d","urn":"u","metadata":[])" +
                        more + "}");
}

} // namespace test::frame
