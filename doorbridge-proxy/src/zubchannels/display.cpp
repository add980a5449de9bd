#include "zubchannels/display.h"

#include "zubchannels/datapoints.h"

namespace ruv::zubchannel {

Display::Display() : IZUBChannel(DISPLAY_CHANNEL)
{
    using enum guidisplay::DisplayValue;
    for (const auto id : {State, PeerName, VideoShown, CameraIndex, FloorCall})
        addDatapoint({.id = id});
}

} // namespace ruv::zubchannel
