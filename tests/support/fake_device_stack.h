#pragma once

#include "idevicestackclient.h"
#include "idispatcher.h"

#include <map>
#include <ostream>
#include <vector>

namespace test {

/// A device-stack client with the service in memory. Requests take effect at once and are answered in a later message
/// of the dispatcher, as are the reports that a test provokes. Dispatcher thread only.
class FakeDeviceStack : public kelo::IDeviceStackClient {
public:
    using Texts = std::map<std::string, std::string>;

    struct Write {
        unsigned long id;
        std::string value;
        bool internal = true;

        bool operator==(const Write&) const = default;
    };

    explicit FakeDeviceStack(kelo::IDispatcher& dispatcher) : m_dispatcher(dispatcher) {}

    // What the service holds. A test may fill and read it directly.
    std::map<unsigned long, std::string> values;
    std::map<std::string, Texts> appValues;                           ///< by application and key
    std::map<unsigned long, std::map<std::string, Texts>> parameters; ///< by channel, set and key
    std::map<unsigned long, Texts> metadata;                          ///< by channel and key
    std::map<unsigned long, Properties> properties;                   ///< the last that each id was configured with

    // What the program has asked for, in order, failed requests included.
    std::vector<Write> writes;
    std::vector<std::string> requests;
    std::vector<std::string> registrations; ///< "id/type/instance"

    /// Answers free-form requests. Without it they get a success that carries `ipAddress` as the device's address.
    std::function<std::string(const std::string& request)> answerRequest;
    std::string ipAddress = "127.0.0.1";
    /// While not 0, requests change nothing and fail with this code and the text "refused".
    int errorCode = 0;
    bool initFails = false;

    /// The values that the program has written to one data point, in order.
    std::vector<std::string> writesTo(unsigned long id) const;
    bool isEnabled(unsigned long id) const;

    /// Writes as another client of the service does.
    void write(unsigned long id, const std::string& value);
    /// Presses and releases a button channel.
    void tap(unsigned long channel);
    /// Id 0 announces a change of the device, such as "Network".
    void reportConfiguration(unsigned long id, const std::string& configuration = {});
    void reportState(StateChangedEvent event);
    /// The service is ready from the start.
    void setReady(bool ready);

    bool Init() override { return initFails; }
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
    void SetConfiguration(unsigned long id, const Properties& changed, ErrorCallback callback, bool) override;
    void SetConfiguration(const std::string& configuration, ErrorCallback callback) override;
    void Request(const std::string& request, ResultCallback callback) override;
    void GetValue(unsigned long id, ValueCallback callback, bool) override;
    void SetValue(unsigned long id, const std::string& value, ValueCallback callback, bool internal) override;
    void SetValueState(unsigned long, ValueState, bool) override {}
    void GetNameFromID(unsigned long id, ResultCallback callback, bool) override;
    void GetIDFromName(const std::string& nameOrUrn, ValueCallback callback) override;

    bool RegisterValueChanged(unsigned long id, ValueChangedCallback callback) override;
    bool UnregisterValueChanged(unsigned long id) override { return m_valueChanged.erase(id); }
    bool RegisterConfigurationChanged(unsigned long id, ConfigurationCallback callback) override;
    bool UnregisterConfigurationChanged(unsigned long id) override { return m_configurationChanged.erase(id); }
    bool RegisterReadValue(unsigned long id, ReadValueCallback callback) override;
    bool UnregisterReadValue(unsigned long id) override { return m_readValue.erase(id); }
    bool RegisterWriteValue(unsigned long id, WriteValueCallback callback) override;
    bool UnregisterWriteValue(unsigned long id) override { return m_writeValue.erase(id); }
    bool RegisterStateChanged(StateChangedCallback callback) override;
    bool UnregisterStateChanged() override { return RegisterStateChanged({}); }
    void RegisterReadyCallback(ReadyCallback callback) override;
    bool OnReadValue(unsigned long id) override;
    bool OnWriteValue(unsigned long id, const std::string& value) override;

private:
    /// Posts the answer; true if the request is to take effect.
    template <class Callback, class... Results>
    bool answer(Callback callback, Results... results);
    void store(unsigned long id, const std::string& value);

    kelo::IDispatcher& m_dispatcher;
    bool m_ready = true;
    std::map<unsigned long, ValueChangedCallback> m_valueChanged;
    std::map<unsigned long, ConfigurationCallback> m_configurationChanged;
    std::map<unsigned long, ReadValueCallback> m_readValue;
    std::map<unsigned long, WriteValueCallback> m_writeValue;
    StateChangedCallback m_stateChanged;
    ReadyCallback m_readyCallback;
};

std::ostream& operator<<(std::ostream& stream, const FakeDeviceStack::Write& write);

} // namespace test
