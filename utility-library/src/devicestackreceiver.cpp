// The way back from the client library: its callbacks are posted by the receiver and handled by the client.

#include "devicestackclient.h"
#include "secret.h"
#include "tracing.h"

namespace kelo {

namespace {

IDeviceStackClient::Error copyOf(const Kelo::IDeviceStackClient::IError& error)
{
    return IDeviceStackClient::Error(error.GetCode(), error.GetMessage(), error.GetDescription(), error.ToString());
}

/// Calls a copy of the id's callback, which may therefore unregister itself.
template <class Callback, class... Arguments>
void notify(const std::map<unsigned long, Callback>& table, unsigned long id, const Arguments&... arguments)
{
    if (const auto found = table.find(id); found != table.end()) {
        const Callback callback = found->second;
        callback(id, arguments...);
    }
}

void reportStrayAnswer(const char* complaint, const std::string& requestId, const IDeviceStackClient::Error& error)
{
    TRACE_TAG(Error, kDsClient) << complaint << Trace::Value("sRequestID", requestId)
                                << "): " << Trace::Value("sError", error.ToString());
}

} // namespace

template <class Member, class... Arguments>
bool DeviceStackClient::ZubHandler::post(void* context, Member member, Arguments... arguments)
{
    m_dispatcher->post(std::bind_front(member, static_cast<DeviceStackClient*>(context), std::move(arguments)...));
    return true;
}

bool DeviceStackClient::ZubHandler::OnValueChanged(void* context, unsigned long id, const std::string& urn,
                                                   const std::string& newValue, const std::string& oldValue)
{
    TRACE_TAG(Verbose, kDsClient) << "OnValueChanged (" << Trace::Value("dwID", id) << "," << Trace::Value("sUrn", urn)
                                  << "): '" << oldValue << "' -> '" << newValue << "'";
    return post(context, &DeviceStackClient::OnValueChanged, id, urn, newValue, oldValue);
}

bool DeviceStackClient::ZubHandler::OnConfigurationChanged(void* context, unsigned long id, const std::string& urn,
                                                           const std::string& configuration)
{
    TRACE_TAG(Verbose, kDsClient) << "OnConfigurationChanged(" << Trace::Value("dwID", id) << ")";
    return post(context, &DeviceStackClient::OnConfigurationChanged, id, urn, configuration);
}

bool DeviceStackClient::ZubHandler::OnStateChanged(void* context, StateChangedEvent event)
{
    TRACE_TAG(Verbose, kDsClient) << "OnStateChanged(" << Trace::Value("eventType", event) << ")";
    return post(context, &DeviceStackClient::OnStateChanged, event);
}

bool DeviceStackClient::ZubHandler::OnDeviceDiscovery(void* context, unsigned long deviceId, const std::string& name,
                                                      const std::string& address)
{
    TRACE_TAG(Verbose, kDsClient) << "OnDeviceDiscovery(" << Trace::Value("dwDeviceID", deviceId)
                                  << Trace::Value("sDeviceName", name) << Trace::Value("sAddress", address) << ")";
    return post(context, &DeviceStackClient::OnDeviceDiscovery, deviceId, name, address);
}

void DeviceStackClient::ZubHandler::OnConnectionLost()
{
    TRACE_TAG(Warn, kDsClient) << "Connection to the device stack was lost, shutting down.";
    m_dispatcher->shutdown();
}

void DeviceStackClient::ZubHandler::OnResponse(void* context, const std::string& requestId, const std::string& response,
                                               const Library::IError& error)
{
    post(context, &DeviceStackClient::OnResponse, requestId, response, copyOf(error));
}

void DeviceStackClient::ZubHandler::OnRegisterApplication(void* context, const std::string& requestId,
                                                          const Library::IError& error)
{
    post(context, &DeviceStackClient::OnRegisterApplication, requestId, copyOf(error));
}

void DeviceStackClient::ZubHandler::OnGetConfiguration(void* context, const std::string& requestId,
                                                       const std::string& configuration, const Library::IError& error)
{
    post(context, &DeviceStackClient::OnGetConfiguration, requestId, configuration, copyOf(error));
}

void DeviceStackClient::ZubHandler::OnSetConfiguration(void* context, const std::string& requestId,
                                                       const Library::IError& error)
{
    post(context, &DeviceStackClient::OnSetConfiguration, requestId, copyOf(error));
}

void DeviceStackClient::ZubHandler::OnGetValue(void* context, const std::string& requestId, unsigned long id,
                                               const std::string& urn, const std::string& value,
                                               const Library::IError& error)
{
    post(context, &DeviceStackClient::OnGetValue, requestId, id, urn, value, copyOf(error));
}

void DeviceStackClient::ZubHandler::OnSetValue(void* context, const std::string& requestId, unsigned long id,
                                               const std::string& urn, const std::string& value,
                                               const Library::IError& error)
{
    post(context, &DeviceStackClient::OnSetValue, requestId, id, urn, value, copyOf(error));
}

bool DeviceStackClient::ZubHandler::OnReadValue(void* context, unsigned long id)
{
    return post(context, &DeviceStackClient::OnReadValue, id);
}

bool DeviceStackClient::ZubHandler::OnWriteValue(void* context, unsigned long id, const std::string& value)
{
    return post(context, &DeviceStackClient::OnWriteValue, id, value);
}

void DeviceStackClient::OnValueChanged(unsigned long id, const std::string& urn, const std::string& newValue,
                                       const std::string& oldValue)
{
    TRACE_TAG(Verbose, kDsClient) << "OnValueChanged: " << Trace::Value("dwID", id) << Trace::Value("sUrn", urn)
                                  << Trace::Value("sNewValue", newValue) << Trace::Value("sOldValue", oldValue);
    notify(m_valueChangedCallbacks, id, urn, newValue, oldValue);
    HandleReadyValue(id, newValue);
}

void DeviceStackClient::OnConfigurationChanged(unsigned long id, const std::string& urn,
                                               const std::string& configuration)
{
    TRACE_TAG(Verbose, kDsClient) << "OnConfigurationChanged: " << Trace::Value("dwID", id) << Trace::Value("sUrn", urn)
                                  << Trace::Value("sConfiguration", secret::maskDocument(configuration));
    notify(m_configurationChangedCallbacks, id, urn, configuration);
}

void DeviceStackClient::OnStateChanged(StateChangedEvent event)
{
    TRACE_TAG(Verbose, kDsClient) << "OnStateChanged: " << Trace::Value("eventType", event);
    if (const auto callback = m_stateChangedCallback)
        callback(event);
}

void DeviceStackClient::OnDeviceDiscovery(unsigned long deviceId, const std::string& name, const std::string& address)
{
    TRACE_TAG(Debug, kDsClient) << "On device discovery: " << Trace::Value("dwDeviceID", deviceId)
                                << Trace::Value("sDeviceName", name) << Trace::Value("sAddress", address);
}

bool DeviceStackClient::OnReadValue(unsigned long id)
{
    TRACE_TAG(Debug, kDsClient) << "On read value: " << Trace::Value("dwID", id);
    notify(m_readValueCallbacks, id);
    return true;
}

bool DeviceStackClient::OnWriteValue(unsigned long id, const std::string& value)
{
    TRACE_TAG(Debug, kDsClient) << "On write value: " << Trace::Value("dwID", id) << Trace::Value("sValue", value);
    notify(m_writeValueCallbacks, id, value);
    return true;
}

void DeviceStackClient::OnResponse(const std::string& requestId, const std::string& response, const Error& error)
{
    TRACE_TAG(Debug, kDsClient) << "On response (" << Trace::Value("sRequestID", requestId)
                                << "): " << Trace::Value("sError", error.ToString());
    HandleResponse(requestId, response, error);
}

void DeviceStackClient::OnRegisterApplication(const std::string& requestId, const Error& error)
{
    TRACE_TAG(Debug, kDsClient) << "On Register Application (" << Trace::Value("sRequestID", requestId)
                                << "): " << Trace::Value("sError", error.ToString());
    HandleResult(requestId, error);
}

void DeviceStackClient::OnGetConfiguration(const std::string& requestId, const std::string& configuration,
                                           const Error& error)
{
    TRACE_TAG(Warn, kDsClient) << "On Get Configuration (" << Trace::Value("sRequestID", requestId)
                               << "): " << Trace::Value("sConfig", secret::maskDocument(configuration))
                               << Trace::Value("sError", error.ToString());
}

void DeviceStackClient::OnSetConfiguration(const std::string& requestId, const Error& error)
{
    TRACE_TAG(Debug, kDsClient) << "On Set Configuration (" << Trace::Value("sRequestID", requestId)
                                << "): " << Trace::Value("sError", error.ToString());
    HandleResult(requestId, error);
}

void DeviceStackClient::OnGetValue(const std::string& requestId, unsigned long id, const std::string& urn,
                                   const std::string& value, const Error& error)
{
    TRACE_TAG(Debug, kDsClient) << "On Get Value" << Trace::Value("sRequestID", requestId)
                                << Trace::Value("sValue", value) << Trace::Value("error.ToString()", error.ToString())
                                << Trace::Value("dwID", id);
    HandleReadyValue(id, value);
    HandleValue(requestId, id, urn, value, error);
}

void DeviceStackClient::OnSetValue(const std::string& requestId, unsigned long id, const std::string& urn,
                                   const std::string& value, const Error& error)
{
    TRACE_TAG(Debug, kDsClient) << "On Set Value (" << Trace::Value("sRequestID", requestId) << ") "
                                << Trace::Value("dwID", id) << ": " << Trace::Value("sError", error.ToString());
    HandleValue(requestId, id, urn, value, error);
}

void DeviceStackClient::HandleResponse(const std::string& requestId, const std::string& response, const Error& error)
{
    const auto pending = m_responseCallbacks.extract(requestId);
    TRACE_TAG(Verbose, kDsClient) << "HandleResponse" << Trace::Value("sRequestID", requestId)
                                  << Trace::Value("sResponse", secret::mask(pending ? pending.mapped().key : "",
                                                                            secret::maskDocument(response)))
                                  << Trace::Value("sError", error.ToString());
    if (!pending) {
        reportStrayAnswer("No Response Callback for (", requestId, error);
        return;
    }
    const ResponseEntry& entry = pending.mapped();
    entry.callback(entry.converter ? entry.converter(response) : response, error);
}

void DeviceStackClient::HandleResult(const std::string& requestId, const Error& error)
{
    TRACE_TAG(Verbose, kDsClient) << "HandleResult" << Trace::Value("sRequestID", requestId)
                                  << Trace::Value("sError", error.ToString());
    if (const auto pending = m_resultCallbacks.extract(requestId))
        pending.mapped()(error);
    else
        reportStrayAnswer("No Result Callback for (", requestId, error);
}

void DeviceStackClient::HandleValue(const std::string& requestId, unsigned long id, const std::string& urn,
                                    const std::string& value, const Error& error)
{
    TRACE_TAG(Verbose, kDsClient) << "HandleValue" << Trace::Value("sRequestID", requestId) << Trace::Value("dwID", id)
                                  << Trace::Value("sUrn", urn) << Trace::Value("sValue", value)
                                  << Trace::Value("sError", error.ToString());
    if (const auto pending = m_valueCallbacks.extract(requestId))
        pending.mapped()(id, urn, value, error);
    else
        reportStrayAnswer("No Value Callback for (", requestId, error);
}

void DeviceStackClient::HandleReadyValue(unsigned long id, const std::string& value)
{
    if (id == readyDatapointId && m_readyCallback)
        m_readyCallback(value == "1");
}

} // namespace kelo
