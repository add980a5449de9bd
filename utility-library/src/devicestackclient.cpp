#include "devicestackclient.h"

#include "devicestackjson.h"
#include "secret.h"
#include "tracing.h"

#include <thread>

namespace kelo {

namespace {

constexpr int kInitRetries = 7;
constexpr std::chrono::seconds kInitRetryDelay{3};

IDeviceStackClient::Error refusal()
{
    const IDeviceStackClient::Error error(1, "did not get a requestId");
    TRACE_TAG(Warn, kDsClient) << "FAILED (" << Trace::Value("message", error.GetMessage());
    return error;
}

template <class Callback>
bool addCallback(std::map<unsigned long, Callback>& table, const std::string& name, unsigned long id, Callback callback)
{
    TRACE_TAG(Verbose, kDsClient) << "Register" + name << Trace::Value("dwID", id);
    if (table.try_emplace(id, std::move(callback)).second)
        return true;
    TRACE_TAG(Error, kDsClient) << name + " Callback for (" << Trace::Value("dwID", id) << "): already registered";
    return false;
}

template <class Callback>
bool removeCallback(std::map<unsigned long, Callback>& table, const std::string& name, unsigned long id,
                    const char* nameInError = nullptr)
{
    TRACE_TAG(Verbose, kDsClient) << "Unregister" + name << Trace::Value("dwID", id);
    if (table.erase(id) != 0)
        return true;
    TRACE_TAG(Error, kDsClient) << (nameInError ? nameInError : name) + " Callback for (" << Trace::Value("dwID", id)
                                << "): not registered";
    return false;
}

} // namespace

DeviceStackClient::DeviceStackClient(IDispatcher* dispatcher) : m_dispatcher(dispatcher), m_handler(dispatcher)
{
    TRACE_TAG(Verbose, kDsClient) << "create devicestackclient";
}

DeviceStackClient::~DeviceStackClient()
{
    TRACE_TAG(Verbose, kDsClient) << "release devicestackclient";
    // The library's threads call the receiver for as long as the library client exists.
    m_client.reset();
}

bool DeviceStackClient::Init()
{
    TRACE_TAG(Verbose, kDsClient) << "Initialize DeviceStackClient";
    if (m_client) {
        TRACE(Error) << "ZUB Handler already initialized";
        return true;
    }

    int retries = 0;
    while (!(m_client = Kelo::CreateDeviceStackClient())) {
        if (retries == kInitRetries) {
            TRACE(Error) << "Failed to initialize DeviceStackClient. No of retries exceeded"
                         << Trace::Value("nRetryCounter", retries);
            return true;
        }
        ++retries;
        TRACE(Error) << "Init DeviceStackClient retry #: " << Trace::Value("nRetryCounter", retries);
        std::this_thread::sleep_for(kInitRetryDelay);
    }

    m_client->AttachEventHandler(&m_handler, this);
    m_client->AttachResponseHandler(&m_handler, this);
    m_client->AttachFieldHandler(&m_handler, this);
    TRACE_TAG(Verbose, kDsClient) << "Initialized DeviceStackClient";
    return false;
}

void DeviceStackClient::GetAppValue(const std::string& appName, const std::string& key, ResultCallback callback)
{
    const auto converter = [appName, key](const std::string& response) {
        auto value = dsc::readAppValue(response);
        TRACE_TAG(Verbose, kDsClient) << "GotAppValue" << Trace::Value("sAppName", appName) << Trace::Value("sKey", key)
                                      << Trace::Value("value", secret::mask(key, value));
        return value;
    };
    m_dispatcher->post([=, this] {
        TRACE_TAG(Verbose, kDsClient) << "GetAppValue" << Trace::Value("sAppName", appName)
                                      << Trace::Value("sKey", key);
        StoreResponseCallback(m_client->GetAppValue(appName, key), {callback, converter, key});
    });
}

void DeviceStackClient::SetAppValue(const std::string& appName, const std::string& key, const std::string& value,
                                    ResultCallback callback)
{
    m_dispatcher->post([=, this] {
        TRACE_TAG(Verbose, kDsClient) << "SetAppValue" << Trace::Value("sAppName", appName) << Trace::Value("sKey", key)
                                      << Trace::Value("sValue", secret::mask(key, value));
        StoreResponseCallback(m_client->SetAppValue(appName, key, value), {callback, {}, key});
    });
}

void DeviceStackClient::DeleteAppValue(const std::string& appName, const std::string& key, ResultCallback callback)
{
    m_dispatcher->post([=, this] {
        TRACE_TAG(Verbose, kDsClient) << "DeleteAppValue" << Trace::Value("sAppName", appName)
                                      << Trace::Value("sKey", key);
        StoreResponseCallback(m_client->DeleteAppValue(appName, key), {callback, {}, key});
    });
}

void DeviceStackClient::RegisterApplication(const std::string& appId, const std::string& appType,
                                            const std::string& appInstance, ErrorCallback callback)
{
    const auto completion = [this, callback = std::move(callback)](const Error& error) {
        callback(error);
        if (m_readyCallback)
            GetValue(readyDatapointId, IgnoreValueCallback(), false);
    };
    m_dispatcher->post([=, this] {
        TRACE_TAG(Verbose, kDsClient) << "RegisterApplication" << Trace::Value("sAppId", appId)
                                      << Trace::Value("sAppType", appType) << Trace::Value("sAppInstance", appInstance);
        StoreResultCallback(m_client->RegisterApplication(appId, appType, appInstance), completion);
    });
}

void DeviceStackClient::GetParameter(unsigned long id, const std::string& set, const std::string& key,
                                     ResultCallback callback)
{
    m_dispatcher->post([=, this] {
        TRACE_TAG(Verbose, kDsClient) << "GetParameter" << Trace::Value("dwID", id) << Trace::Value("set", set)
                                      << Trace::Value("key", key);
        const auto converter = [set, key](const std::string& response) {
            return dsc::readParameter(response, set, key);
        };
        StoreResponseCallback(m_client->Request(dsc::getParameterRequest(id, set, key)), {callback, converter, key});
    });
}

void DeviceStackClient::SetParameter(unsigned long id, const std::string& set, const std::string& key,
                                     const std::string& value, ResultCallback callback)
{
    m_dispatcher->post([=, this] {
        TRACE_TAG(Verbose, kDsClient) << "SetParameter" << Trace::Value("dwID", id) << Trace::Value("set", set)
                                      << Trace::Value("key", key) << Trace::Value("value", secret::mask(key, value));
        StoreResponseCallback(m_client->Request(dsc::setParameterRequest(id, set, key, value)), {callback, {}, key});
    });
}

void DeviceStackClient::GetMetadata(unsigned long id, const std::string& key, ResultCallback callback)
{
    m_dispatcher->post([=, this] {
        TRACE_TAG(Verbose, kDsClient) << "GetMetadata" << Trace::Value("dwID", id);
        const auto converter = [key](const std::string& response) { return dsc::readMetadata(response, key); };
        StoreResponseCallback(m_client->Request(dsc::getMetadataRequest(id)), {callback, converter, key});
    });
}

void DeviceStackClient::SetMetadata(unsigned long id, const std::string& key, const std::string& value,
                                    ResultCallback callback)
{
    m_dispatcher->post([=, this] {
        TRACE_TAG(Verbose, kDsClient) << "SetMetadata" << Trace::Value("dwID", id) << Trace::Value("key", key)
                                      << Trace::Value("value", secret::mask(key, value));
        StoreResponseCallback(m_client->Request(dsc::setMetadataRequest(id, key, value)), {callback, {}, key});
    });
}

void DeviceStackClient::SetConfiguration(unsigned long id, const Properties& properties, ErrorCallback callback,
                                         bool replace)
{
    m_dispatcher->post([=, this] {
        TRACE_TAG(Verbose, kDsClient) << "SetConfiguration" << Trace::Value("dwID", id);
        const auto requestId = m_client->SetConfiguration(id, properties, replace);
        TRACE_TAG(Verbose, kDsClient) << "SetConfiguration" << Trace::Value("requestId", requestId)
                                      << Trace::Value("dwID", id);
        StoreResultCallback(requestId, callback);
    });
}

void DeviceStackClient::SetConfiguration(const std::string& configuration, ErrorCallback callback)
{
    m_dispatcher->post([=, this] {
        TRACE_TAG(Verbose, kDsClient) << "SetConfiguration"
                                      << Trace::Value("sConfig", secret::maskDocument(configuration));
        const auto requestId = m_client->SetConfiguration(configuration);
        TRACE_TAG(Verbose, kDsClient) << "SetConfiguration" << Trace::Value("sRequestId", requestId)
                                      << Trace::Value("sConfig", secret::maskDocument(configuration));
        StoreResultCallback(requestId, callback);
    });
}

void DeviceStackClient::Request(const std::string& request, ResultCallback callback)
{
    m_dispatcher->post([=, this] {
        TRACE_TAG(Verbose, kDsClient) << "Request" << Trace::Value("sRequest", secret::maskDocument(request));
        StoreResponseCallback(m_client->Request(request), {callback, {}, {}});
    });
}

void DeviceStackClient::GetValue(unsigned long id, ValueCallback callback, bool internal)
{
    m_dispatcher->post([=, this] {
        TRACE_TAG(Verbose, kDsClient) << "GetValue" << Trace::Value("dwID", id) << Trace::Value("bInternal", internal);
        const auto requestId = m_client->GetValue(id, internal);
        TRACE_TAG(Verbose, kDsClient) << "GetValue" << Trace::Value("sRequestId", requestId) << Trace::Value("dwID", id)
                                      << Trace::Value("bInternal", internal);
        StoreValueCallback(requestId, callback);
    });
}

void DeviceStackClient::SetValue(unsigned long id, const std::string& value, ValueCallback callback, bool internal)
{
    m_dispatcher->post([=, this] {
        TRACE_TAG(Verbose, kDsClient) << "SetValue" << Trace::Value("dwID", id) << Trace::Value("value", value)
                                      << Trace::Value("bInternal", internal);
        const auto requestId = m_client->SetValue(id, value, internal, false);
        TRACE_TAG(Verbose, kDsClient) << "SetValue" << Trace::Value("sRequestId", requestId) << Trace::Value("dwID", id)
                                      << Trace::Value("value", value) << Trace::Value("bInternal", internal);
        StoreValueCallback(requestId, callback);
    });
}

void DeviceStackClient::SetValueState(unsigned long id, ValueState state, bool internal)
{
    m_dispatcher->post([=, this] {
        TRACE_TAG(Verbose, kDsClient) << "SetValueState" << Trace::Value("dwID", id)
                                      << Trace::Value("valueState", state) << Trace::Value("bInternal", internal);
        m_client->SetValueState(id, state, internal);
    });
}

void DeviceStackClient::GetNameFromID(unsigned long id, ResultCallback callback, bool urn)
{
    m_dispatcher->post([=, this] {
        TRACE_TAG(Verbose, kDsClient) << "GetNameFromID" << Trace::Value("dwID", id) << Trace::Value("bUrn", urn);
        callback(m_client->GetNameFromID(id, urn), Error());
    });
}

void DeviceStackClient::GetIDFromName(const std::string& nameOrUrn, ValueCallback callback)
{
    m_dispatcher->post([=, this] {
        TRACE_TAG(Verbose, kDsClient) << "GetIDFromName" << Trace::Value("sNameOrUrn", nameOrUrn);
        if (const auto id = m_client->GetIDFromName(nameOrUrn))
            callback(id, nameOrUrn, nameOrUrn, Error());
        else
            callback(0, {}, {}, Error(1, "failed"));
    });
}

void DeviceStackClient::StoreResponseCallback(const std::string& requestId, ResponseEntry entry)
{
    if (requestId.empty())
        entry.callback({}, refusal());
    else
        m_responseCallbacks[requestId] = std::move(entry);
}

void DeviceStackClient::StoreResultCallback(const std::string& requestId, ErrorCallback callback)
{
    if (requestId.empty())
        callback(refusal());
    else
        m_resultCallbacks[requestId] = std::move(callback);
}

void DeviceStackClient::StoreValueCallback(const std::string& requestId, ValueCallback callback)
{
    if (requestId.empty())
        callback(0, {}, {}, refusal());
    else
        m_valueCallbacks[requestId] = std::move(callback);
}

bool DeviceStackClient::RegisterValueChanged(unsigned long id, ValueChangedCallback callback)
{
    return addCallback(m_valueChangedCallbacks, "ValueChanged", id, std::move(callback));
}

bool DeviceStackClient::UnregisterValueChanged(unsigned long id)
{
    return removeCallback(m_valueChangedCallbacks, "ValueChanged", id);
}

bool DeviceStackClient::RegisterConfigurationChanged(unsigned long id, ConfigurationCallback callback)
{
    return addCallback(m_configurationChangedCallbacks, "ConfigurationChanged", id, std::move(callback));
}

bool DeviceStackClient::UnregisterConfigurationChanged(unsigned long id)
{
    return removeCallback(m_configurationChangedCallbacks, "ConfigurationChanged", id, "ConfiguationChangedChanged");
}

bool DeviceStackClient::RegisterReadValue(unsigned long id, ReadValueCallback callback)
{
    return addCallback(m_readValueCallbacks, "ReadValue", id, std::move(callback));
}

bool DeviceStackClient::UnregisterReadValue(unsigned long id)
{
    return removeCallback(m_readValueCallbacks, "ReadValue", id);
}

bool DeviceStackClient::RegisterWriteValue(unsigned long id, WriteValueCallback callback)
{
    return addCallback(m_writeValueCallbacks, "WriteValue", id, std::move(callback));
}

bool DeviceStackClient::UnregisterWriteValue(unsigned long id)
{
    return removeCallback(m_writeValueCallbacks, "WriteValue", id);
}

bool DeviceStackClient::RegisterStateChanged(StateChangedCallback callback)
{
    m_stateChangedCallback = std::move(callback);
    return true;
}

bool DeviceStackClient::UnregisterStateChanged()
{
    return RegisterStateChanged({});
}

void DeviceStackClient::RegisterReadyCallback(ReadyCallback callback)
{
    m_readyCallback = std::move(callback);
    GetValue(readyDatapointId, IgnoreValueCallback(), false);
}

} // namespace kelo
