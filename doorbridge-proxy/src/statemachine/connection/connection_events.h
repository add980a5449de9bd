#pragma once

#include "encryption/records.h"
#include "plex/event.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace ruv {
class ISession;
}

namespace ruv::connection::event {

// Registration, network and readiness

struct DoRegistration : kelo::plex::EventImpl<DoRegistration> {};
struct DoUnregistration : kelo::plex::EventImpl<DoUnregistration> {};
struct UnregistrationDone : kelo::plex::EventImpl<UnregistrationDone> {};
struct StartConfiguration : kelo::plex::EventImpl<StartConfiguration> {}; ///< a client asks to connect
/// The gateway's address and login are to be read again.
struct CheckConfiguration : kelo::plex::EventImpl<CheckConfiguration> {};
struct ConnectionLost : kelo::plex::EventImpl<ConnectionLost> {};
struct Reconnect : kelo::plex::EventImpl<Reconnect> {};
struct NetworkGone : kelo::plex::EventImpl<NetworkGone> {};
struct NetworkBack : kelo::plex::EventImpl<NetworkBack> {};
struct RetryConfig : kelo::plex::EventImpl<RetryConfig> {};
struct NotReadyYetActive : kelo::plex::EventImpl<NotReadyYetActive> {};
struct NotReadyYetGone : kelo::plex::EventImpl<NotReadyYetGone> {};

/// The panel is registered. Enters the ready machine and all its children.
struct Success : kelo::plex::EventImpl<Success> {
    explicit Success(std::shared_ptr<ISession> session = {}) : m_session(std::move(session)) {}

    std::shared_ptr<ISession> m_session; ///< empty in demonstration mode
};

/// The registration did not come about.
struct Failed : kelo::plex::EventImpl<Failed> {
    explicit Failed(int reason = 0) : m_reason(reason) {}

    int m_reason; ///< the result code that clients get to see
};

/// What the registration's timers remember of their start. They wait long, and must not keep a replaced session alive.
struct RegistrationTimer : kelo::plex::Event {
    explicit RegistrationTimer(std::weak_ptr<ISession> session = {}, int registerId = 0, std::uint64_t sequence = 0)
        : m_session(std::move(session)), m_registerId(registerId), m_sequence(sequence)
    {
    }

    std::weak_ptr<ISession> m_session;
    int m_registerId;
    std::uint64_t m_sequence;
};

struct UpdateRegistration : kelo::plex::EventImpl<UpdateRegistration, RegistrationTimer> {
    using EventImpl::EventImpl;
};

struct UpdateRegistrationTimeout : kelo::plex::EventImpl<UpdateRegistrationTimeout, RegistrationTimer> {
    using EventImpl::EventImpl;
};

/// What a client wrote to the connection request data point.
struct LastConnectionRequest : kelo::plex::EventImpl<LastConnectionRequest> {
    explicit LastConnectionRequest(std::string request = {}) : m_request(std::move(request)) {}

    std::string m_request;
};

/// The panel's own IPv4 address, in dotted notation.
struct NetworkIpAddress : kelo::plex::EventImpl<NetworkIpAddress> {
    explicit NetworkIpAddress(std::string address = {}) : m_address(std::move(address)) {}

    std::string m_address;
};

/// The keys of the gateway's metadata, each with the function that takes its value.
using ConfigurationItems = std::vector<std::pair<std::string, std::function<void(const std::string&)>>>;

/// One step of reading the gateway's metadata.
struct Configuring : kelo::plex::EventImpl<Configuring> {
    explicit Configuring(ConfigurationItems items = {}, unsigned index = 0) : m_items(std::move(items)), m_index(index)
    {
    }

    ConfigurationItems m_items;
    unsigned m_index; ///< the item to read next
};

// The gateway's configuration

struct StartConfigure : kelo::plex::EventImpl<StartConfigure> {};
struct EndConfigure : kelo::plex::EventImpl<EndConfigure> {};
struct ForwardingsChanged : kelo::plex::EventImpl<ForwardingsChanged> {}; ///< the forwardings will be reported anew

struct GetConfigurationFailed : kelo::plex::EventImpl<GetConfigurationFailed> {
    explicit GetConfigurationFailed(bool result = false) : m_result(result) {}

    bool m_result; ///< false when a new load makes an earlier failure void
};

struct NewCameraElement : kelo::plex::EventImpl<NewCameraElement> {
    explicit NewCameraElement(int id = 0, std::string name = {}) : m_id(id), m_name(std::move(name)) {}

    int m_id; ///< the panel's camera index, from 1
    std::string m_name;
};

struct NewDoorStationElement : kelo::plex::EventImpl<NewDoorStationElement> {
    explicit NewDoorStationElement(int id = 0, std::string name = {}) : m_id(id), m_name(std::move(name)) {}

    int m_id;
    std::string m_name;
};

struct NewHomeStationElement : kelo::plex::EventImpl<NewHomeStationElement> {
    explicit NewHomeStationElement(int id = 0, std::string name = {}, int prefixed = 0, std::string address = {},
                                   bool flag = false)
        : m_id(id), m_name(std::move(name)), m_prefixed(prefixed), m_address(std::move(address)), m_flag(flag)
    {
    }

    int m_id;
    std::string m_name;
    int m_prefixed;
    std::string m_address;
    bool m_flag;
};

struct NewButtonElement : kelo::plex::EventImpl<NewButtonElement> {
    explicit NewButtonElement(int id = -1, Button button = {}) : m_id(id), m_button(std::move(button)) {}

    int m_id; ///< the key in the bell-button list, which is not the record's own id
    Button m_button;
};

struct NewDoorCallForwardingElement : kelo::plex::EventImpl<NewDoorCallForwardingElement> {
    explicit NewDoorCallForwardingElement(int id = -1, Forwarding forwarding = {})
        : m_id(id), m_forwarding(std::move(forwarding))
    {
    }

    int m_id;
    Forwarding m_forwarding;
};

struct DoorOpenerAutomatic : kelo::plex::EventImpl<DoorOpenerAutomatic> {
    explicit DoorOpenerAutomatic(bool state = false) : m_state(state) {}

    bool m_state; ///< whether the gateway offers the automatic
};

struct RingtonesChanged : kelo::plex::EventImpl<RingtonesChanged> {
    explicit RingtonesChanged(std::map<int, std::string> ringtones = {}) : m_ringtones(std::move(ringtones)) {}

    std::map<int, std::string> m_ringtones; ///< melody number to name
};

} // namespace ruv::connection::event
