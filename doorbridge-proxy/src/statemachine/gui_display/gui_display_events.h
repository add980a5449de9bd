#pragma once

#include "plex/event.h"

namespace ruv::guidisplay::event {

struct VideoStreamOnDelayed : kelo::plex::EventImpl<VideoStreamOnDelayed> {}; ///< the video has played long enough
struct FloorCallTimeout : kelo::plex::EventImpl<FloorCallTimeout> {};         ///< one floor call's display time is over

} // namespace ruv::guidisplay::event

namespace ruv::guidisplay::state {

struct BusyRelease : kelo::plex::EventImpl<BusyRelease> {}; ///< the busy display is over

} // namespace ruv::guidisplay::state
