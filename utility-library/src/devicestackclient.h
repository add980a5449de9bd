#pragma once

#include "idevicestackclient.h"
#include "idispatcher.h"

#include <map>

namespace kelo {

/// Moves every call on the client library, and every callback from it, onto the dispatcher thread; so it needs no lock.
/// No request may be made unless `Init` has succeeded. Losing the connection shuts the dispatcher down.
class DeviceStackClient : public IDeviceStackClient {
public:
    /// The dispatcher must outlive the client.
    explicit DeviceStackClient(IDispatcher* dispatcher);
    ~DeviceStackClient() override;

    bool Init() override;

    void GetAppValue(const std::string& appName, const std::string& key, ResultCallback callback) override;
    void SetAppValue(const std::string& appName, const std::string& key, const std::string& value,
                     ResultCallback callback) override;
    void DeleteAppValue(const std::string& appName, const std::string& key, ResultCallback callback) override;
    void RegisterApplication(const std::string& appId, const std::string& appType, const std::string& appInstance,
                             ErrorCallback callback) override;
    void GetParameter(unsigned long id, const std::string& set, const std::string& key,
                      ResultCallback callback) override;
    void SetParameter(unsigned long id, const std::string& set, const std::string& key, const std::string& value,
                      ResultCallback callback) override;
    void GetMetadata(unsigned long id, const std::string& key, ResultCallback callback) override;
    void SetMetadata(unsigned long id, const std::string& key, const std::string& value,
                     ResultCallback callback) override;
    void SetConfiguration(unsigned long id, const Properties& properties, ErrorCallback callback,
                          bool replace) override;
    using IDeviceStackClient::SetConfiguration;
    void SetConfiguration(const std::string& configuration, ErrorCallback callback) override;
    void Request(const std::string& request, ResultCallback callback) override;
    void GetValue(unsigned long id, ValueCallback callback, bool internal) override;
    void SetValue(unsigned long id, const std::string& value, ValueCallback callback, bool internal) override;
    void SetValueState(unsigned long id, ValueState state, bool internal) override;
    void GetNameFromID(unsigned long id, ResultCallback callback, bool urn) override;
    void GetIDFromName(const std::string& nameOrUrn, ValueCallback callback) override;

    bool RegisterValueChanged(unsigned long id, ValueChangedCallback callback) override;
    bool UnregisterValueChanged(unsigned long id) override;
    bool RegisterConfigurationChanged(unsigned long id, ConfigurationCallback callback) override;
    bool UnregisterConfigurationChanged(unsigned long id) override;
    bool RegisterReadValue(unsigned long id, ReadValueCallback callback) override;
    bool UnregisterReadValue(unsigned long id) override;
    bool RegisterWriteValue(unsigned long id, WriteValueCallback callback) override;
    bool UnregisterWriteValue(unsigned long id) override;

    bool RegisterStateChanged(StateChangedCallback callback) override;
    bool UnregisterStateChanged() override;

    void RegisterReadyCallback(ReadyCallback callback) override;

    bool OnReadValue(unsigned long id) override;
    bool OnWriteValue(unsigned long id, const std::string& value) override;

private:
    using Library = Kelo::IDeviceStackClient;
    using ResponseConverter = std::function<std::string(const std::string& response)>;

    struct ResponseEntry {
        ResultCallback callback;
        ResponseConverter converter;
        std::string key; ///< what the request is about, which decides whether its answer may be traced
    };

    /// Receives the library's callbacks on its threads and posts copies to the client, which is their context.
    class ZubHandler : public Library::IEventHandler, public Library::IResponseHandler, public Library::IFieldHandler {
    public:
        explicit ZubHandler(IDispatcher* dispatcher) : m_dispatcher(dispatcher) {}

        using IEventHandler::OnValueChanged;
        bool OnValueChanged(void* context, unsigned long id, const std::string& urn, const std::string& newValue,
                            const std::string& oldValue) override;
        bool OnConfigurationChanged(void* context, unsigned long id, const std::string& urn,
                                    const std::string& configuration) override;
        bool OnStateChanged(void* context, StateChangedEvent event) override;
        bool OnDeviceDiscovery(void* context, unsigned long deviceId, const std::string& name,
                               const std::string& address) override;
        void OnConnectionLost() override;

        void OnResponse(void* context, const std::string& requestId, const std::string& response,
                        const Library::IError& error) override;
        void OnRegisterApplication(void* context, const std::string& requestId, const Library::IError& error) override;
        void OnGetConfiguration(void* context, const std::string& requestId, const std::string& configuration,
                                const Library::IError& error) override;
        void OnSetConfiguration(void* context, const std::string& requestId, const Library::IError& error) override;
        void OnGetValue(void* context, const std::string& requestId, unsigned long id, const std::string& urn,
                        const std::string& value, const Library::IError& error) override;
        void OnSetValue(void* context, const std::string& requestId, unsigned long id, const std::string& urn,
                        const std::string& value, const Library::IError& error) override;

        bool OnReadValue(void* context, unsigned long id) override;
        bool OnWriteValue(void* context, unsigned long id, const std::string& value) override;

    private:
        template <class Member, class... Arguments>
        bool post(void* context, Member member, Arguments... arguments);

        IDispatcher* m_dispatcher;
    };

    static constexpr unsigned long readyDatapointId = 1002;

    void StoreResponseCallback(const std::string& requestId, ResponseEntry entry);
    void StoreResultCallback(const std::string& requestId, ErrorCallback callback);
    void StoreValueCallback(const std::string& requestId, ValueCallback callback);

    void OnValueChanged(unsigned long id, const std::string& urn, const std::string& newValue,
                        const std::string& oldValue);
    void OnConfigurationChanged(unsigned long id, const std::string& urn, const std::string& configuration);
    void OnStateChanged(StateChangedEvent event);
    void OnDeviceDiscovery(unsigned long deviceId, const std::string& name, const std::string& address);

    void OnResponse(const std::string& requestId, const std::string& response, const Error& error);
    void OnRegisterApplication(const std::string& requestId, const Error& error);
    void OnGetConfiguration(const std::string& requestId, const std::string& configuration, const Error& error);
    void OnSetConfiguration(const std::string& requestId, const Error& error);
    void OnGetValue(const std::string& requestId, unsigned long id, const std::string& urn, const std::string& value,
                    const Error& error);
    void OnSetValue(const std::string& requestId, unsigned long id, const std::string& urn, const std::string& value,
                    const Error& error);

    void HandleResponse(const std::string& requestId, const std::string& response, const Error& error);
    void HandleResult(const std::string& requestId, const Error& error);
    void HandleValue(const std::string& requestId, unsigned long id, const std::string& urn, const std::string& value,
                     const Error& error);
    void HandleReadyValue(unsigned long id, const std::string& value);

    IDispatcher* m_dispatcher;
    std::unique_ptr<Library> m_client;
    ZubHandler m_handler;

    // Open requests, by request id.
    std::map<std::string, ResponseEntry> m_responseCallbacks;
    std::map<std::string, ValueCallback> m_valueCallbacks;
    std::map<std::string, ErrorCallback> m_resultCallbacks;

    std::map<unsigned long, ValueChangedCallback> m_valueChangedCallbacks;
    std::map<unsigned long, ConfigurationCallback> m_configurationChangedCallbacks;
    StateChangedCallback m_stateChangedCallback;
    std::map<unsigned long, ReadValueCallback> m_readValueCallbacks;
    std::map<unsigned long, WriteValueCallback> m_writeValueCallbacks;
    ReadyCallback m_readyCallback;
};

} // namespace kelo
