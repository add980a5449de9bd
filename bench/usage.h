#pragma once

#include "samples.h"

#include <sys/types.h>

#include <map>
#include <string>

namespace bench {

/// What some processes use together; one sample for each window of time.
struct Usage {
    Samples cpuPercent; ///< of one core
    Samples wakeUpsPerSecond;
    Samples proportionalMib;
    std::map<std::string, double> wakeUpsPerSecondByThread; ///< over all windows
};

/// Watches for `windows` times two seconds. Throws if one of the processes ends meanwhile.
Usage watch(const std::vector<pid_t>& processes, int windows);

} // namespace bench
