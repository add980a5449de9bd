#pragma once

#include <devlink/client.h>

#include <cstdint>
#include <functional>
#include <string>

namespace kelo {

/// The program's way to the device-stack service.
///
/// Any thread may make a request. It returns at once, and its callback, which must be callable, runs in a later
/// message of the dispatcher. There is no time-out. Everything else belongs to the dispatcher thread, or to the main
/// thread before the loop starts.
class IDeviceStackClient {
public:
    /// The outcome of a request; code 0 is success.
    class Error {
    public:
        explicit Error(int code = 0, std::string message = {}, std::string description = {}, std::string text = {})
            : m_code(code), m_message(std::move(message)), m_description(std::move(description)),
              m_text(std::move(text))
        {
        }

        int GetCode() const { return m_code; }
        const std::string& GetMessage() const { return m_message; }
        const std::string& GetDescription() const { return m_description; }
        /// What trace lines print. Empty for the errors that the client makes itself.
        std::string ToString() const { return m_text; }

    private:
        int m_code;
        std::string m_message;
        std::string m_description;
        std::string m_text;
    };

    using ValueState = std::int32_t;
    using Property = Kelo::IDeviceStackClient::Property;
    using Properties = Kelo::IDeviceStackClient::Properties;
    using StateChangedEvent = Kelo::IDeviceStackClient::StateChangedEvent;

    using ResultCallback = std::function<void(const std::string& result, const Error& error)>;
    using ErrorCallback = std::function<void(const Error& error)>;
    using ValueCallback =
        std::function<void(unsigned long id, const std::string& urn, const std::string& value, const Error& error)>;
    using ValueChangedCallback = std::function<void(unsigned long id, const std::string& urn,
                                                    const std::string& newValue, const std::string& oldValue)>;
    using ConfigurationCallback =
        std::function<void(unsigned long id, const std::string& urn, const std::string& configuration)>;
    using ReadValueCallback = std::function<void(unsigned long id)>;
    using WriteValueCallback = std::function<void(unsigned long id, const std::string& value)>;
    using StateChangedCallback = std::function<void(StateChangedEvent event)>;
    using ReadyCallback = std::function<void(bool ready)>;

    static ValueCallback IgnoreValueCallback()
    {
        return [](unsigned long, const std::string&, const std::string&, const Error&) {};
    }

    /// Open requests are dropped uncalled. The dispatcher must run no message of this client afterwards.
    virtual ~IDeviceStackClient() = default;

    /// Connects, which may block for many seconds. Returns true on FAILURE.
    virtual bool Init() = 0;

    /// The getters of texts yield the empty text for what is not set; the setters yield the service's whole answer.
    virtual void GetAppValue(const std::string& appName, const std::string& key, ResultCallback callback) = 0;
    virtual void SetAppValue(const std::string& appName, const std::string& key, const std::string& value,
                             ResultCallback callback) = 0;
    virtual void DeleteAppValue(const std::string& appName, const std::string& key, ResultCallback callback) = 0;
    virtual void RegisterApplication(const std::string& appId, const std::string& appType,
                                     const std::string& appInstance, ErrorCallback callback) = 0;
    virtual void GetParameter(unsigned long id, const std::string& set, const std::string& key,
                              ResultCallback callback) = 0;
    /// An empty key and value clear the set.
    virtual void SetParameter(unsigned long id, const std::string& set, const std::string& key,
                              const std::string& value, ResultCallback callback) = 0;
    virtual void GetMetadata(unsigned long id, const std::string& key, ResultCallback callback) = 0;
    virtual void SetMetadata(unsigned long id, const std::string& key, const std::string& value,
                             ResultCallback callback) = 0;
    virtual void SetConfiguration(unsigned long id, const Properties& properties, ErrorCallback callback,
                                  bool replace) = 0;
    void SetConfiguration(unsigned long id, const Property& property, ErrorCallback callback, bool replace)
    {
        SetConfiguration(id, Properties{{property.type, property}}, std::move(callback), replace);
    }
    virtual void SetConfiguration(const std::string& configuration, ErrorCallback callback) = 0;
    virtual void Request(const std::string& request, ResultCallback callback) = 0;
    virtual void GetValue(unsigned long id, ValueCallback callback, bool internal) = 0;
    virtual void SetValue(unsigned long id, const std::string& value, ValueCallback callback, bool internal) = 0;
    virtual void SetValueState(unsigned long id, ValueState state, bool internal) = 0;
    virtual void GetNameFromID(unsigned long id, ResultCallback callback, bool urn) = 0;
    virtual void GetIDFromName(const std::string& nameOrUrn, ValueCallback callback) = 0;

    /// One callback an id, and id 0 is no wildcard. False if the id has one already, or has none to unregister.
    virtual bool RegisterValueChanged(unsigned long id, ValueChangedCallback callback) = 0;
    virtual bool UnregisterValueChanged(unsigned long id) = 0;
    virtual bool RegisterConfigurationChanged(unsigned long id, ConfigurationCallback callback) = 0;
    virtual bool UnregisterConfigurationChanged(unsigned long id) = 0;
    virtual bool RegisterReadValue(unsigned long id, ReadValueCallback callback) = 0;
    virtual bool UnregisterReadValue(unsigned long id) = 0;
    virtual bool RegisterWriteValue(unsigned long id, WriteValueCallback callback) = 0;
    virtual bool UnregisterWriteValue(unsigned long id) = 0;

    /// Replaces the one state callback.
    virtual bool RegisterStateChanged(StateChangedCallback callback) = 0;
    virtual bool UnregisterStateChanged() = 0;

    /// Replaces the one ready callback and asks the service. It hears every report, repeats included.
    virtual void RegisterReadyCallback(ReadyCallback callback) = 0;

    /// Call the callback registered for the id, if any.
    virtual bool OnReadValue(unsigned long id) = 0;
    virtual bool OnWriteValue(unsigned long id, const std::string& value) = 0;
};

} // namespace kelo
