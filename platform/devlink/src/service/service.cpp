#include "service/service.h"

#include "ipv4.h"
#include "utility.h"

#include <fmt/core.h>

namespace devlink {

namespace {

constexpr ObjectId kReady = 1002;
constexpr ObjectId kFloorCall = 1100;
constexpr ObjectId kCallBook = 1200;
constexpr ObjectId kConfigurationMode = 501011;
constexpr ObjectId kForwardingsActive = 501021;

/// The owner of the service's own objects, which is no connection.
constexpr ClientId kService = -1;

constexpr const char* kManufacturerId = "0000";
constexpr const char* kDeviceId = "00000001";
constexpr std::string_view kIdUrn = "urn:zub:id:";

const char* describe(Code code)
{
    switch (code) {
    case Code::Ok:
        return "OK";
    case Code::NotReady:
        return "invalid state";
    case Code::BadRequest:
        return "bad request";
    case Code::NotFound:
        return "not found";
    case Code::StorageFailed:
        break;
    }
    return "storage failed";
}

/// Completes a response or an event.
std::string frameOf(const char* kind, Json body, Code code = Code::Ok, const std::string& hint = {})
{
    body["error"] = {{"code", std::to_string(static_cast<int>(code))}, {"text", describe(code)}, {"hint", hint}};
    body["version"] = {{"major", "1"}, {"minor", "0"}, {"text", "1.0"}};
    return kelo::json::write({{kind, std::move(body)}});
}

void merge(std::vector<Store::Entry>& entries, const Store::Entry& entry)
{
    const auto found =
        std::ranges::find_if(entries, [&](const auto& held) { return held.set == entry.set && held.key == entry.key; });
    if (found == entries.end())
        entries.push_back(entry);
    else
        found->value = entry.value;
}

Store::Settings merged(Store::Settings settings, const Fields& change)
{
    for (const Fields& entry : change.list("metadata"))
        merge(settings.metadata, {{}, entry.text("key"), entry.text("value", {})});
    for (const Fields& entry : change.list("parameters")) {
        const auto set = entry.text("set");
        if (entry.has("key") || entry.has("value"))
            merge(settings.parameters, {set, entry.text("key", {}), entry.text("value", {})});
        else
            std::erase_if(settings.parameters, [&](const auto& held) { return held.set == set; });
    }
    return settings;
}

} // namespace

Service::Service(WebsocketServer& server, Store& store)
    : m_server(server), m_store(store), m_deviceConfig{{"DeviceName", "Door panel"},
                                                       {"ManufacturerId", kManufacturerId},
                                                       {"DeviceId", kDeviceId},
                                                       {"SyslogSeverity", "6"}}
{
    const auto device = std::string(kManufacturerId) + kDeviceId;
    m_objects[kReady] = {.name = "Ready", .value = "1", .owner = kService};
    m_objects[kConfigurationMode] = {.name = "ConfigurationMode", .value = "0", .owner = kService};
    m_objects[kForwardingsActive] = {.name = "ForwardingsActive", .value = "0", .owner = kService};
    m_objects[kFloorCall] = {.name = "FloorCall", .urn = "urn:zub:chn::FloorCall", .owner = kService};
    m_objects[kCallBook] = {.name = "Call-Book", .urn = "urn:zub:chn:" + device + ":Call-Book", .owner = kService};
}

void Service::onFrame(ClientId client, const std::string& frame)
{
    const Json document = parseLeniently(frame);
    const Json& request = at(document, "request");

    // The echo leaves out the values: one of them may be a password.
    Json response = {{"request", {{"command", textAt(request, "command")}, {kQueryId, textAt(request, kQueryId)}}}};
    if (at(request, "key").is_string())
        response["request"]["key"] = at(request, "key");

    try {
        if (document.is_discarded())
            throw Refusal(Code::BadRequest, "the frame is not JSON");
        execute({client, Fields(request, "request"), response});
        m_server.send(client, frameOf("response", std::move(response)));
    } catch (const Refusal& refusal) {
        m_server.send(client, frameOf("response", std::move(response), refusal.code, refusal.what()));
    }
}

void Service::onClosed(ClientId client)
{
    for (auto& [id, object] : m_objects) {
        if (object.owner == client)
            object.owner = 0;
    }
}

void Service::onStopSignal()
{
    publish("Shutdown", {});
    m_server.finish();
}

void Service::execute(const Call& call)
{
    static const std::map<std::string, void (Service::*)(const Call&)> kCommands = {
        {"RegisterApplication", &Service::registerApplication},
        {"GetValue", &Service::getValue},
        {"SetValue", &Service::setValue},
        {"SetValueState", &Service::setValueState},
        {"GetAppValue", &Service::getAppValue},
        {"SetAppValue", &Service::setAppValue},
        {"DeleteAppValue", &Service::deleteAppValue},
        {"GetConfiguration", &Service::getConfiguration},
        {"SetConfiguration", &Service::setConfiguration},
        {"GetDeviceConfig", &Service::getDeviceConfig},
        {"SetDeviceConfig", &Service::setDeviceConfig},
        {"ForceSave", &Service::forceSave},
        {"Announce", &Service::announce},
        {"Shutdown", &Service::shutdown},
    };
    const auto command = call.request.text("command");
    const auto found = kCommands.find(command);
    if (found == kCommands.end())
        throw Refusal(Code::NotFound, fmt::format("there is no command \"{}\"", command));
    (this->*found->second)(call);
}

void Service::registerApplication(const Call& call)
{
    call.response["applicationId"] = call.request.text("applicationId");
}

void Service::getValue(const Call& call)
{
    const ObjectId id = resolve(call.request);
    const Object& target = object(id);
    const Json address = {{"id", std::to_string(id)}, {"urn", target.urn}};
    if (!call.request.flag("internal"))
        tellOwner(target, "read", address);
    call.response.update(address);
    call.response["value"] = target.value.value_or("");
}

void Service::setValue(const Call& call)
{
    const ObjectId id = resolve(call.request);
    const auto value = call.request.text("value");
    const bool internal = call.request.flag("internal");
    Object& target = object(id);
    const auto idText = std::to_string(id);
    const auto source = std::to_string(call.client);

    call.response.update({{"id", idText}, {"urn", target.urn}, {"value", value}});
    if (internal && id != kReady && object(kReady).value != "1")
        throw Refusal(Code::NotReady, "the device stack is not ready");

    const auto old = std::exchange(target.value, value).value_or("");
    if (!internal)
        tellOwner(
            target, "write",
            {{"id", idText}, {"urn", target.urn}, {"value", value}, {"valueInternal", value}, {"triggerId", source}});
    const Json change = {{"id", idText}, {"urn", target.urn},     {"new", value},
                         {"old", old},   {"state", target.state}, {"source", source}};
    publish("Value", {{"value", change}});
}

void Service::setValueState(const Call& call)
{
    object(resolve(call.request)).state = call.request.text("state");
}

void Service::getAppValue(const Call& call)
{
    call.response["value"] = m_store.appValue(call.request.text("appName"), call.request.text("key"));
}

void Service::setAppValue(const Call& call)
{
    m_store.setAppValue(call.request.text("appName"), call.request.text("key"), call.request.text("value"));
}

void Service::deleteAppValue(const Call& call)
{
    m_store.setAppValue(call.request.text("appName"), call.request.text("key"), {});
}

void Service::getConfiguration(const Call& call)
{
    const ObjectId id = resolve(call.request.object("object"));
    const Object& target = object(id);
    Json description = m_store.settings(id);
    for (Json& entry : description["metadata"])
        entry.erase("set");
    description.update({{"id", std::to_string(id)},
                        {"urn", target.urn},
                        {"name", target.name},
                        {"displayName", target.name},
                        {"enabled", target.owner != 0 ? "true" : "false"}});
    call.response["object"] = std::move(description);
}

void Service::setConfiguration(const Call& call)
{
    const Fields change = call.request.object("object");
    const ObjectId id = resolve(change);

    // On a copy, so that a request that is refused halfway changes nothing.
    Object target = object(id);
    target.name = change.text("name", target.name);
    if (change.has("enabled") && target.owner != kService)
        target.owner = change.flag("enabled") ? call.client : 0;
    if (change.has("defaultValue") && !target.value)
        target.value = change.text("defaultValue");
    m_store.setSettings(id, merged(m_store.settings(id), change));
    m_objects[id] = target;

    publish("Configuration", {{"configuration", {{"what", "Object"}, {"id", std::to_string(id)}, {"urn", target.urn}}}},
            call.client);
}

void Service::getDeviceConfig(const Call& call)
{
    Json& ipc = call.response["deviceConfig"]["ipc"] = m_deviceConfig;
    if (!ipc.contains("IpAddress"))
        ipc["IpAddress"] = kelo::firstInterfaceAddress();
}

void Service::setDeviceConfig(const Call& call)
{
    const Fields ipc = call.request.object("ipc");
    auto changed = m_deviceConfig;
    for (const char* key : {"IpAddress", "SyslogSeverity"}) {
        if (ipc.has(key))
            changed[key] = ipc.text(key);
    }
    if (!kelo::Utility::parseNumber<int>(changed["SyslogSeverity"]))
        throw Refusal(Code::BadRequest, "\"SyslogSeverity\" must hold a number");
    m_deviceConfig = std::move(changed);

    if (ipc.has("IpAddress"))
        announceChange("Network");
    if (ipc.has("SyslogSeverity"))
        announceChange("Logging");
}

void Service::forceSave(const Call&)
{
    m_store.flush();
}

void Service::announce(const Call& call)
{
    const auto what = call.request.text("what");
    if (what == "Network" || what == "Project" || what == "Logging")
        announceChange(what);
    else if (what == "configurationChangeBegin" || what == "configurationChangeEnd")
        publish("stateChanged", {{"stateChanged", {{"eventType", what}}}});
    else
        throw Refusal(Code::BadRequest,
                      "\"what\" must be Network, Project, Logging, configurationChangeBegin or configurationChangeEnd");
}

void Service::shutdown(const Call&)
{
    onStopSignal();
}

ObjectId Service::resolve(const Fields& address) const
{
    if (!address.has("urn"))
        return address.id();

    const auto urn = address.text("urn");
    if (urn.starts_with(kIdUrn)) {
        if (const ObjectId id = toId(urn.substr(kIdUrn.size())).value_or(0))
            return id;
    }
    for (const auto& [id, object] : m_objects) {
        if (!urn.empty() && (object.urn == urn || object.name == urn))
            return id;
    }
    throw Refusal(Code::NotFound, fmt::format("there is no object \"{}\"", urn));
}

Service::Object& Service::object(ObjectId id)
{
    Object& object = m_objects[id];
    if (object.urn.empty())
        object.urn = fmt::format("{}{}", kIdUrn, id);
    return object;
}

void Service::tellOwner(const Object& object, const char* type, const Json& details)
{
    m_server.send(object.owner, kelo::json::write({{"field", {{"type", type}, {type, details}}}}));
}

void Service::announceChange(const std::string& what)
{
    Json change = {{"what", what}};
    if (what == "Logging")
        change["level"] = std::stoi(m_deviceConfig["SyslogSeverity"]);
    publish("Configuration", {{"configuration", change}});
}

void Service::publish(const char* type, Json event, ClientId except)
{
    event["type"] = type;
    m_server.broadcast(frameOf("event", std::move(event)), except);
}

} // namespace devlink
