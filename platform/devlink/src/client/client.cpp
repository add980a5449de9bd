#include "devlink/client.h"

#include "utility.h"
#include "wire/connection.h"

namespace devlink {

namespace {

using Kelo::IDeviceStackClient;

/// The "error" of a response.
class Error final : public IDeviceStackClient::IError {
public:
    explicit Error(const Json& frame) : m_error(at(frame, "response", "error")) {}

    int GetCode() const override { return kelo::Utility::parseNumber<int>(textAt(m_error, "code")).value_or(-1); }
    std::string GetMessage() const override { return textAt(m_error, "text"); }
    std::string GetDescription() const override { return textAt(m_error, "hint"); }
    std::string ToString() const override
    {
        return GetDescription().empty() ? GetMessage() : GetMessage() + ": " + GetDescription();
    }

private:
    const Json& m_error;
};

template <class Handler>
struct Attached {
    Handler* handler = nullptr;
    void* context = nullptr;
};

unsigned long idOf(const Json& node)
{
    return toId(at(node, "id")).value_or(0);
}

const char* memberFor(IDeviceStackClient::PropertyType type)
{
    using enum IDeviceStackClient::PropertyType;
    switch (type) {
    case Name:
        return "name";
    case Enabled:
        return "enabled";
    case Visible:
        return "visible";
    case DefaultValue:
        return "defaultValue";
    case DefaultTarget:
        return "defaultTarget";
    }
    return "unknown";
}

class Client final : public IDeviceStackClient {
public:
    Client() : m_connection([this](const Json& frame) { onNotice(frame); }, [this] { onLost(); }) {}

    std::string GetAppValue(const std::string& appName, const std::string& key) override
    {
        return sendForText({{"command", "GetAppValue"}, {"appName", appName}, {"key", key}});
    }

    std::string SetAppValue(const std::string& appName, const std::string& key, const std::string& value) override
    {
        return sendForText({{"command", "SetAppValue"}, {"appName", appName}, {"key", key}, {"value", value}});
    }

    std::string DeleteAppValue(const std::string& appName, const std::string& key) override
    {
        return sendForText({{"command", "DeleteAppValue"}, {"appName", appName}, {"key", key}});
    }

    std::string Request(const std::string& request) override
    {
        Json document = parseLeniently(request);
        return document.is_object() ? sendForText(std::move(document)) : std::string();
    }

    std::string RegisterApplication(const std::string& appId, const std::string& appType,
                                    const std::string& appInstance) override
    {
        return sendForResult({{"command", "RegisterApplication"},
                              {"applicationId", appId},
                              {"applicationType", appType},
                              {"instanceId", appInstance}},
                             &IResponseHandler::OnRegisterApplication);
    }

    std::string SetConfiguration(const std::string& configuration) override
    {
        Json object = parseLeniently(configuration);
        return object.is_object() ? configure(std::move(object)) : std::string();
    }

    std::string SetConfiguration(unsigned long id, const Properties& properties, bool replace) override
    {
        Json object = {{"id", std::to_string(id)}};
        if (replace)
            object.update({{"name", ""}, {"enabled", "false"}});
        for (const auto& [type, property] : properties) {
            const std::string flag = property.flag ? "true" : "false";
            object[memberFor(type)] = property.kind == Property::Flag ? flag : property.text;
        }
        return configure(std::move(object));
    }

    std::string GetValue(unsigned long id, bool internal) override
    {
        return sendForValue(id, {{"command", "GetValue"}, {"internal", internal}}, &IResponseHandler::OnGetValue);
    }

    std::string SetValue(unsigned long id, const std::string& value, bool internal, bool) override
    {
        return sendForValue(id, {{"command", "SetValue"}, {"internal", internal}, {"value", value}},
                            &IResponseHandler::OnSetValue);
    }

    std::string SetValueState(unsigned long id, std::int32_t state, bool) override
    {
        return m_connection.send(
            {{"command", "SetValueState"}, {"id", std::to_string(id)}, {"state", std::to_string(state)}}, {});
    }

    void AttachEventHandler(IEventHandler* handler, void* context) override
    {
        const std::lock_guard lock(m_mutex);
        m_events = {handler, context};
        if (m_lost && handler)
            handler->OnConnectionLost();
    }

    void AttachResponseHandler(IResponseHandler* handler, void* context) override
    {
        const std::lock_guard lock(m_mutex);
        m_responses = {handler, context};
    }

    void AttachFieldHandler(IFieldHandler* handler, void* context) override
    {
        const std::lock_guard lock(m_mutex);
        m_fields = {handler, context};
    }

    unsigned long GetIDFromName(const std::string& nameOrUrn) override { return idOf(describe({{"urn", nameOrUrn}})); }

    std::string GetNameFromID(unsigned long id, bool urn) override
    {
        return textAt(describe({{"id", std::to_string(id)}}), urn ? "urn" : "name");
    }

private:
    template <class Handler, class Member, class... Arguments>
    void notify(const Attached<Handler>& attached, Member member, const Arguments&... arguments)
    {
        std::unique_lock lock(m_mutex);
        const auto [handler, context] = attached;
        lock.unlock();
        if (handler)
            std::invoke(member, handler, context, arguments...);
    }

    std::string sendForText(Json request)
    {
        return m_connection.send(std::move(request), [this](const std::string& queryId, const Json& frame) {
            notify(m_responses, &IResponseHandler::OnResponse, queryId, kelo::json::write(frame), Error(frame));
        });
    }

    std::string sendForResult(Json request, decltype(&IResponseHandler::OnSetConfiguration) member)
    {
        return m_connection.send(std::move(request), [this, member](const std::string& queryId, const Json& frame) {
            notify(m_responses, member, queryId, Error(frame));
        });
    }

    std::string sendForValue(unsigned long id, Json request, decltype(&IResponseHandler::OnGetValue) member)
    {
        request["id"] = std::to_string(id);
        return m_connection.send(std::move(request), [this, member, id](const std::string& queryId, const Json& frame) {
            notify(m_responses, member, queryId, id, textAt(frame, "response", "urn"),
                   textAt(frame, "response", "value"), Error(frame));
        });
    }

    std::string configure(Json object)
    {
        return sendForResult({{"command", "SetConfiguration"}, {"object", std::move(object)}},
                             &IResponseHandler::OnSetConfiguration);
    }

    Json describe(Json object)
    {
        try {
            return at(m_connection.call({{"command", "GetConfiguration"}, {"object", std::move(object)}}), "object");
        } catch (const std::runtime_error&) {
            return {};
        }
    }

    void onNotice(const Json& frame)
    {
        if (const Json& write = at(frame, "field", "write"); write.is_object())
            notify(m_fields, &IFieldHandler::OnWriteValue, idOf(write), textAt(write, "value"));
        else if (const Json& read = at(frame, "field", "read"); read.is_object())
            notify(m_fields, &IFieldHandler::OnReadValue, idOf(read));
        else
            onEvent(at(frame, "event"));
    }

    void onEvent(const Json& event)
    {
        const auto type = textAt(event, "type");
        const Json& change = at(event, "configuration");
        if (type == "Value") {
            notify(m_events, [&value = at(event, "value")](IEventHandler* handler, void* context) {
                handler->OnValueChanged(context, idOf(value), textAt(value, "urn"), textAt(value, "new"),
                                        textAt(value, "old"), textAt(value, "state"));
            });
        } else if (type == "Configuration" && textAt(change, "what") == "Logging") {
            notify(m_events, &IEventHandler::OnLoggingChanged);
        } else if (type == "Configuration") {
            notify(m_events, &IEventHandler::OnConfigurationChanged, idOf(change), textAt(change, "urn"),
                   textAt(change, "what"));
        } else if (type == "stateChanged") {
            const bool ended = textAt(event, "stateChanged", "eventType") == "configurationChangeEnd";
            notify(m_events, &IEventHandler::OnStateChanged,
                   ended ? StateChangedEvent::Running : StateChangedEvent::Configuring);
        } else if (type == "Shutdown") {
            notify(m_events, &IEventHandler::OnServiceShutdown);
        }
    }

    void onLost()
    {
        const std::lock_guard lock(m_mutex);
        m_lost = true;
        if (m_events.handler)
            m_events.handler->OnConnectionLost();
    }

    std::mutex m_mutex;
    Attached<IEventHandler> m_events;
    Attached<IResponseHandler> m_responses;
    Attached<IFieldHandler> m_fields;
    bool m_lost = false;     ///< for an event handler that is attached too late to hear it
    Connection m_connection; ///< last, so that its thread ends first
};

} // namespace

} // namespace devlink

std::unique_ptr<Kelo::IDeviceStackClient> Kelo::CreateDeviceStackClient()
{
    try {
        return std::make_unique<devlink::Client>();
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}
