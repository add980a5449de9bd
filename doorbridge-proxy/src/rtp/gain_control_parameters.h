#pragma once

#include <cstdint>
#include <vector>

namespace ruv::audio {

/// How the microphone is damped while the far end is loud. `GstGainControl::setParameters` puts a record in force.
struct GainControlParameters {
    double threshold = 0.1;           ///< linear level, 1.0 being full scale, from which on the volume is damped
    std::int32_t attackTimeBase = 10; ///< milliseconds between two damping steps
    std::int32_t decayTimeBase = 10;  ///< milliseconds between two restoring steps
    std::int32_t hangoverTime = 50;   ///< milliseconds below the threshold before the volume is restored
    bool logging = false;             ///< write levels and volumes to the debug files
    std::vector<double> attackLut{0.8, 0.6, 0.4, 0.2, 0.0}; ///< the volume after each damping step
    std::vector<double> decayLut{0.2, 0.4, 0.6, 0.8, 1.0};  ///< the volume after each restoring step

    bool operator==(const GainControlParameters&) const = default;
};

} // namespace ruv::audio
