#pragma once

#include <string>

namespace kelo {

/// Names the calling thread (at most 15 characters). A failure is reported on standard output.
void setThreadName(const char* name);

/// The calling thread's name as the kernel holds it.
std::string threadName();

} // namespace kelo
