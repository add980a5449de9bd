#pragma once

#include "record_layout.h"

#include <cstdint>
#include <string>

namespace oxa {

/// The parameter set "MissedCallsWithPictures" of the application's channel.
struct ChannelParameters {
    std::string status;
    std::int32_t number = 0;
    std::int32_t interval = 0;

    static constexpr auto layout()
    {
        using R = ChannelParameters;
        return RecordLayout("ChannelParameters", member("status", &R::status), member("number", &R::number),
                            member("interval", &R::interval));
    }
};

} // namespace oxa
