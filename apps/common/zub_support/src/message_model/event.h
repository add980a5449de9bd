#pragma once

#include "message_model/common.h"

namespace oxa {

/// A data point's value has changed.
struct EventValueData {
    std::string id;
    std::string urn;
    std::string new_value;
    std::string old;
    std::string state;
    std::string source;

    static constexpr auto layout()
    {
        using R = EventValueData;
        return RecordLayout("EventValueData", member("id", &R::id), member("urn", &R::urn),
                            member("new", &R::new_value), member("old", &R::old), member("state", &R::state),
                            member("source", &R::source));
    }
};

struct EventConfigurationData {
    std::optional<std::uint32_t> id;
    std::optional<std::string> urn;
    std::string what;
    std::optional<std::int32_t> level;

    static constexpr auto layout()
    {
        using R = EventConfigurationData;
        return RecordLayout("EventConfigurationData", member<TypesToString>("id", &R::id), member("urn", &R::urn),
                            member("what", &R::what), member("level", &R::level));
    }
};

struct EventStateChangedData {
    std::string event_type;

    static constexpr auto layout()
    {
        return RecordLayout("EventStateChangedData",
                            member("event_type", &EventStateChangedData::event_type, "eventType"));
    }
};

struct EventNode {
    VersionNode version;
    ErrorNode error;
    std::string event_type;
    std::optional<EventValueData> value;
    std::optional<EventConfigurationData> configuration;
    std::optional<EventStateChangedData> state_changed;

    static constexpr auto layout()
    {
        using R = EventNode;
        return RecordLayout("EventNode", member("version", &R::version), member("error", &R::error),
                            member("event_type", &R::event_type, "type"), member("value", &R::value),
                            member("configuration", &R::configuration),
                            member("state_changed", &R::state_changed, "stateChanged"));
    }
};

/// A whole event frame.
struct EventData {
    EventNode event;

    static constexpr auto layout() { return RecordLayout("EventData", member("event", &EventData::event)); }
};

} // namespace oxa
