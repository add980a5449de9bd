#pragma once

#include "encryption/records.h"
#include "plex/event.h"

#include <cstdint>
#include <functional>

namespace ruv::action {

// The gateway's action types.
inline constexpr int kDefaultAction = 0;
inline constexpr int kConfiguredAction = 3;
inline constexpr int kDoorOpenerAction = 4;

/// Tells a requester that its request is over, however it ended. May be empty. Runs on any thread, and may only post.
using DoneCallback = std::function<void()>;

} // namespace ruv::action

namespace ruv::action::event {

struct ActionRequest : kelo::plex::EventImpl<ActionRequest> {
    explicit ActionRequest(int actionType = 0, int id = 0, DoneCallback doneCallback = {})
        : m_actionType(actionType), m_id(id), m_doneCallback(std::move(doneCallback))
    {
    }

    int m_actionType;
    int m_id;
    DoneCallback m_doneCallback;
};

struct ActionNameRequest : kelo::plex::EventImpl<ActionNameRequest> {
    explicit ActionNameRequest(std::string name = {}, DoneCallback doneCallback = {})
        : m_name(std::move(name)), m_doneCallback(std::move(doneCallback))
    {
    }

    std::string m_name;
    DoneCallback m_doneCallback;
};

struct DoorOpenerRequest : kelo::plex::EventImpl<DoorOpenerRequest> {
    explicit DoorOpenerRequest(int doorId = 0) : m_doorId(doorId) {}

    int m_doorId;
};

/// A request is over.
struct OnDone : kelo::plex::EventImpl<OnDone> {
    explicit OnDone(std::uint64_t request = 0) : m_request(request) {}

    std::uint64_t m_request; ///< the action machine's number for it, so that a late one cannot end another
};

struct ActionFailed : kelo::plex::EventImpl<ActionFailed> {};
struct Ready : kelo::plex::EventImpl<Ready> {}; ///< nobody posts it

struct NewActionElement : kelo::plex::EventImpl<NewActionElement> {
    explicit NewActionElement(ActionData action = {}) : m_action(std::move(action)) {}

    ActionData m_action;
};

/// The configuration of a favourite key.
struct FunctionKeyUpdate : kelo::plex::EventImpl<FunctionKeyUpdate> {
    explicit FunctionKeyUpdate(int key = 0, FUNCTION_TYPE type = FUNCTION_TYPE::None, std::string text = {})
        : m_key(key), m_type(type), m_text(std::move(text))
    {
    }

    int m_key; ///< 1 or 2
    FUNCTION_TYPE m_type;
    std::string m_text;
};

} // namespace ruv::action::event
