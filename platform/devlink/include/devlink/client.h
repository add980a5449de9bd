#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Kelo {

/// A connection to the device-stack service, which ends with the object. Any thread may make requests.
///
/// A request returns its id, under which the answer later reaches the response handler; an empty id means refused.
/// Handlers are called on the library's thread, with the context given when attaching, and must outlive the client.
class IDeviceStackClient {
public:
    enum class StateChangedEvent : int { Configuring = 0, Running = 1 };

    enum class PropertyType : int { Name = 1, Enabled = 2, Visible = 3, DefaultValue = 15, DefaultTarget = 16 };

    struct Property {
        /// Which of the two fields below holds the property.
        enum Kind : std::uint32_t { Text = 1, Flag = 2 };

        PropertyType type{};
        Kind kind = Text;
        std::uint32_t flag = 0;
        std::string text;

        bool operator==(const Property&) const = default;
    };
    using Properties = std::map<PropertyType, Property>;

    class IError {
    public:
        /// 0 is success.
        virtual int GetCode() const = 0;
        virtual std::string GetMessage() const = 0;
        virtual std::string GetDescription() const = 0;
        virtual std::string ToString() const = 0;

    protected:
        ~IError() = default;
    };

    class IEventHandler {
    public:
        virtual ~IEventHandler() = default;

        virtual bool OnValueChanged(void* context, unsigned long id, const std::string& urn,
                                    const std::string& newValue, const std::string& oldValue) = 0;
        virtual bool OnValueChanged(void* context, unsigned long id, const std::string& urn,
                                    const std::string& newValue, const std::string& oldValue,
                                    const std::string& /*state*/)
        {
            return OnValueChanged(context, id, urn, newValue, oldValue);
        }
        /// Id 0 is the device itself; `configuration` then names what has changed, such as "Network".
        virtual bool OnConfigurationChanged(void* context, unsigned long id, const std::string& urn,
                                            const std::string& configuration) = 0;
        virtual bool OnStateChanged(void* context, StateChangedEvent event) = 0;
        virtual bool OnDeviceDiscovery(void* context, unsigned long deviceId, const std::string& name,
                                       const std::string& address) = 0;
        /// The last call: requests that are still open get no answer.
        virtual void OnConnectionLost() = 0;
        virtual void OnLoggingChanged(void* /*context*/) {}
        virtual void OnServiceShutdown(void* /*context*/) {}
    };

    class IResponseHandler {
    public:
        virtual ~IResponseHandler() = default;

        virtual void OnResponse(void* context, const std::string& requestId, const std::string& response,
                                const IError& error) = 0;
        virtual void OnRegisterApplication(void* context, const std::string& requestId, const IError& error) = 0;
        virtual void OnGetConfiguration(void* context, const std::string& requestId, const std::string& configuration,
                                        const IError& error) = 0;
        virtual void OnSetConfiguration(void* context, const std::string& requestId, const IError& error) = 0;
        virtual void OnGetValue(void* context, const std::string& requestId, unsigned long id, const std::string& urn,
                                const std::string& value, const IError& error) = 0;
        virtual void OnSetValue(void* context, const std::string& requestId, unsigned long id, const std::string& urn,
                                const std::string& value, const IError& error) = 0;
    };

    /// What clients ask of the data points that this connection has enabled.
    class IFieldHandler {
    public:
        virtual ~IFieldHandler() = default;

        virtual bool OnReadValue(void* context, unsigned long id) = 0;
        virtual bool OnWriteValue(void* context, unsigned long id, const std::string& value) = 0;
    };

    virtual ~IDeviceStackClient() = default;

    virtual std::string GetAppValue(const std::string& appName, const std::string& key) = 0;
    virtual std::string SetAppValue(const std::string& appName, const std::string& key, const std::string& value) = 0;
    virtual std::string DeleteAppValue(const std::string& appName, const std::string& key) = 0;
    /// `request` is a JSON object with a "command".
    virtual std::string Request(const std::string& request) = 0;
    virtual std::string RegisterApplication(const std::string& appId, const std::string& appType,
                                            const std::string& appInstance) = 0;
    /// `configuration` is the JSON "object" of the command.
    virtual std::string SetConfiguration(const std::string& configuration) = 0;
    /// Whoever enables an object owns it. With `replace`, the properties that are not named are dropped.
    virtual std::string SetConfiguration(unsigned long id, const Properties& properties, bool replace) = 0;
    /// An internal access stays within the service; any other also reaches the owner's field handler.
    virtual std::string GetValue(unsigned long id, bool internal) = 0;
    virtual std::string SetValue(unsigned long id, const std::string& value, bool internal, bool reserved) = 0;
    virtual std::string SetValueState(unsigned long id, std::int32_t state, bool internal) = 0;

    virtual void AttachEventHandler(IEventHandler* handler, void* context) = 0;
    virtual void AttachResponseHandler(IResponseHandler* handler, void* context) = 0;
    virtual void AttachFieldHandler(IFieldHandler* handler, void* context) = 0;

    /// These two wait for the service, so no handler may call them. 0 and the empty name mean unknown.
    virtual unsigned long GetIDFromName(const std::string& nameOrUrn) = 0;
    virtual std::string GetNameFromID(unsigned long id, bool urn) = 0;
};

/// Connects to the service on this machine; null if it does not answer now.
std::unique_ptr<IDeviceStackClient> CreateDeviceStackClient();

} // namespace Kelo
