#pragma once

#include "izubchannel.h"

namespace ruv::zubchannel {

/// Declares the data points that the display machine writes.
class Display : public kelo::IZUBChannel {
public:
    Display();
};

} // namespace ruv::zubchannel
