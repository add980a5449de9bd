#pragma once

#include "plex/event.h"

namespace ruv::guidisplay::event {

struct VideoStreamOnDelayed : kelo::plex::EventImpl<VideoStreamOnDelayed> {}; ///< The video has played long enough.
struct FloorCallTimeout : kelo::plex::EventImpl<FloorCallTimeout> {}; ///< One floor call's display time is over.

} // namespace ruv::guidisplay::event

namespace ruv::guidisplay::state {

struct BusyRelease : kelo::plex::EventImpl<BusyRelease> {}; ///< The busy display is over.

} // namespace ruv::guidisplay::state
