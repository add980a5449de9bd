#pragma once

#include "idispatcher.h"

#include <atomic>
#include <thread>

namespace ruv {

/// From now on SIGSEGV prints a backtrace and ends the process with status 1, and SIGHUP and SIGINT do nothing unless
/// a `StopOnSignal` exists. Call it once.
void installSignalHandlers();

/// While it exists, SIGHUP and SIGINT shut the dispatcher down. One at a time; forked children are not affected.
class StopOnSignal {
public:
    explicit StopOnSignal(kelo::IDispatcher& dispatcher);
    ~StopOnSignal();

private:
    std::atomic<bool> m_isEnding = false;
    std::thread m_thread;
};

} // namespace ruv
