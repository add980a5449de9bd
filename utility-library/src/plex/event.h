#pragma once

#include <memory>
#include <string>
#include <typeinfo>

namespace kelo::plex {

namespace detail {

std::string typeName(const std::type_info& type);

/// Reports a class that derives from an event or state without an `Impl` base of its own, whose clones are sliced.
void checkDefinition(const char* complaint, const std::type_info& actual, const std::type_info& cloned);

[[noreturn]] void failCast(const std::type_info& from, const std::type_info& to);

template <class To, class From>
const To& exactCast(const From& from)
{
    if (typeid(from) != typeid(To))
        failCast(typeid(from), typeid(To));
    return static_cast<const To&>(from);
}

} // namespace detail

/// What machines say to each other. An event is identified by its exact class, never by its payload.
class Event {
public:
    virtual ~Event() = default;

    virtual std::unique_ptr<Event> clone() const = 0;

    std::string getName() const { return detail::typeName(typeid(*this)); }
};

/// The base of every concrete event: `struct Ring : EventImpl<Ring> {};`
///
/// Tables name an event as `Ring{}`, so give a payload's constructor default arguments. Events that share a payload
/// pass its class, derived from `Event`, as `Base`.
template <class E, class Base = Event>
class EventImpl : public Base {
public:
    using Base::Base;

    std::unique_ptr<Event> clone() const override
    {
        detail::checkDefinition("wrong Event definition", typeid(*this), typeid(E));
        return std::make_unique<E>(static_cast<const E&>(*this));
    }
};

/// Enters a root machine.
struct Start : EventImpl<Start> {};

/// The event as exactly an `E`; otherwise a FATAL line and std::bad_cast, which the framework catches.
template <class E>
const E& eventCast(const Event& event)
{
    return detail::exactCast<E>(event);
}

} // namespace kelo::plex
