#pragma once

#include <string>

namespace ruv {

/// What the display name of an INVITE's From header says about the caller.
struct CallerInfo {
    int callType = 0;  ///< a `CALLER_TYPE`
    int cameraId = -1; ///< the gateway's id
    bool hasCamera = false;
    int melody = -1;
    std::string stationName;
    std::string buttonName;

    bool operator==(const CallerInfo&) const = default;
};

/// Reads a text such as `"TR|CAMID=2|CAM=1|M=5|Entrance|Button 1"`. False, with `info` unchanged, if it names no kind
/// of caller or a value is not a number.
bool parseFrom(const std::string& display, CallerInfo& info);

} // namespace ruv
