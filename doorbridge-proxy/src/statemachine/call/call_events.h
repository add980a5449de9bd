#pragma once

#include "plex/event.h"
#include "statemachine/call/call_types.h"

namespace ruv {
class IBaseCall;
class ISession;
} // namespace ruv

namespace ruv::call::event {

/// The payload of an invitation.
struct IncomingCallEvent : kelo::plex::Event {
    explicit IncomingCallEvent(std::shared_ptr<IBaseCall> call = {}) : call(std::move(call)) {}

    std::shared_ptr<IBaseCall> call; ///< not yet answered
};

/// A door station, or a caller of unknown kind, invites the panel.
struct IncomingButtonCall : kelo::plex::EventImpl<IncomingButtonCall, IncomingCallEvent> {
    using EventImpl::EventImpl;
};

/// Another station of the building invites the panel.
struct IncomingInternalCall : kelo::plex::EventImpl<IncomingInternalCall, IncomingCallEvent> {
    using EventImpl::EventImpl;
};

/// The payload of a request to call a station.
struct StationCallEvent : kelo::plex::Event {
    explicit StationCallEvent(int id = -1, std::string name = {}) : id(id), name(std::move(name)) {}

    int id;
    std::string name; ///< holds over the id unless it is empty
};

struct DoorStationCall : kelo::plex::EventImpl<DoorStationCall, StationCallEvent> {
    using EventImpl::EventImpl;
};

struct HomeStationCall : kelo::plex::EventImpl<HomeStationCall, StationCallEvent> {
    using EventImpl::EventImpl;
};

/// The payload of the events that name a camera.
struct CameraEvent : kelo::plex::Event {
    explicit CameraEvent(int camera = -1) : camera(camera) {}

    int camera; ///< the panel's camera index; 0 is no camera
};

/// The user asks to view a camera.
struct CameraCall : kelo::plex::EventImpl<CameraCall, CameraEvent> {
    using EventImpl::EventImpl;
};

/// A camera is chosen within a running call.
struct SelectCamera : kelo::plex::EventImpl<SelectCamera, CameraEvent> {
    using EventImpl::EventImpl;
};

/// The gateway is to switch to this camera.
struct CameraChangeGWAction : kelo::plex::EventImpl<CameraChangeGWAction, CameraEvent> {
    using EventImpl::EventImpl;
};

/// The session reports where the video comes from.
struct CameraChange : kelo::plex::EventImpl<CameraChange, CameraEvent> {
    using EventImpl::EventImpl;
};

struct FloorCall : kelo::plex::EventImpl<FloorCall> {
    explicit FloorCall(std::string name = {}, int melody = -1) : name(std::move(name)), melody(melody) {}

    std::string name;
    int melody; ///< -1 asks for the melody of the bell button of that name
};

/// Calls the last caller back.
struct ReCall : kelo::plex::EventImpl<ReCall> {
    explicit ReCall(bool fromButton = false) : fromButton(fromButton) {}

    bool fromButton; ///< false when the call manager posts it itself
};

/// Whom a recall calls back.
struct ReCallType : kelo::plex::EventImpl<ReCallType> {
    explicit ReCallType(CallType callType = CallType::None) : callType(callType) {}

    CallType callType; ///< DoorStation, HomeStation or None
};

/// The session has made a call object, which is now to be run.
struct CreateOutgoingCall : kelo::plex::EventImpl<CreateOutgoingCall> {
    explicit CreateOutgoingCall(std::shared_ptr<IBaseCall> call = {}, std::shared_ptr<ISession> session = {},
                                bool speechCall = false, CallType callType = CallType::None)
        : call(std::move(call)), session(std::move(session)), speechCall(speechCall), callType(callType)
    {
    }

    std::shared_ptr<IBaseCall> call; ///< empty if the session could not make one
    std::shared_ptr<ISession> session;
    bool speechCall; ///< false for a camera call
    CallType callType;
};

struct PlayRingtone : kelo::plex::EventImpl<PlayRingtone> {}; ///< the gateway asks the panel to ring now
struct HangUp : kelo::plex::EventImpl<HangUp> {};
struct AudioOnlyCall : kelo::plex::EventImpl<AudioOnlyCall> {}; ///< the call carries no camera
struct SwitchingVideo : kelo::plex::EventImpl<SwitchingVideo> {};
struct RTPTimeout : kelo::plex::EventImpl<RTPTimeout> {};
struct RTPActive : kelo::plex::EventImpl<RTPActive> {};

} // namespace ruv::call::event
