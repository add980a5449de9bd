#pragma once

#include "plex/event.h"
#include "sip/media_formats.h"
#include "statemachine/call/call_types.h"

#include <functional>
#include <optional>

namespace ruv::pipeline::event {

// From the call machines

struct InitPipeline : kelo::plex::EventImpl<InitPipeline> {
    explicit InitPipeline(int cameraIndex = 0, std::function<void()> keyFrameRequest = {},
                          call::CallType callType = call::CallType::Incoming, bool hasCamera = false)
        : cameraIndex(cameraIndex), keyFrameRequest(std::move(keyFrameRequest)), callType(callType),
          hasCamera(hasCamera)
    {
    }

    int cameraIndex;
    std::function<void()> keyFrameRequest; ///< asks the far end for a video key frame
    call::CallType callType;
    bool hasCamera;
};

struct StartPipeline : kelo::plex::EventImpl<StartPipeline> {
    explicit StartPipeline(std::optional<MediaAgreement> media = {}) : media(media) {}

    /// What the call took of the far end's description: what the pipeline sends and plays. Nothing without one.
    std::optional<MediaAgreement> media;
};

struct PlayAudio : kelo::plex::EventImpl<PlayAudio> {};
struct HangUp : kelo::plex::EventImpl<HangUp> {};       ///< the panel ends the call
struct Cancelled : kelo::plex::EventImpl<Cancelled> {}; ///< the call did not come about
struct Closed : kelo::plex::EventImpl<Closed> {};       ///< the SIP call is over

// From the media engine

struct Ready : kelo::plex::EventImpl<Ready> {};
struct PipelineError : kelo::plex::EventImpl<PipelineError> {};
struct Shutdown : kelo::plex::EventImpl<Shutdown> {};
struct VideoLinked : kelo::plex::EventImpl<VideoLinked> {};
struct VideoPlaying : kelo::plex::EventImpl<VideoPlaying> {};
struct VideoPaused : kelo::plex::EventImpl<VideoPaused> {};
struct VideoFlushing : kelo::plex::EventImpl<VideoFlushing> {};
struct AudioPlaying : kelo::plex::EventImpl<AudioPlaying> {};
struct UDPTimeout : kelo::plex::EventImpl<UDPTimeout> {};
struct CapsDetectionTimeout : kelo::plex::EventImpl<CapsDetectionTimeout> {};

// From the media machine

struct StopPipeline : kelo::plex::EventImpl<StopPipeline> {};
struct IFrameTimeout : kelo::plex::EventImpl<IFrameTimeout> {};
struct FreePipeline : kelo::plex::EventImpl<FreePipeline> {};
struct BlockPipeline : kelo::plex::EventImpl<BlockPipeline> {};

/// The camera on which the user's swiping has come to rest.
struct SelectCameraInternal : kelo::plex::EventImpl<SelectCameraInternal> {
    explicit SelectCameraInternal(int camera = -1) : camera(camera) {}

    int camera;
};

/// The media are gone, which ends the call for every listener.
struct Released : kelo::plex::EventImpl<Released> {
    explicit Released(call::CallType callType = call::CallType::None) : callType(callType) {}

    call::CallType callType;
};

} // namespace ruv::pipeline::event
