#pragma once

#include "tracing.h"
#include "uniquefd.h"

#include <string>

namespace test {

/// Collects standard output, and with it the trace lines, while it exists; all categories are on. If the test has
/// failed, the collected text is passed on at the end.
class TraceCapture {
public:
    explicit TraceCapture(Trace::Level level = Trace::Verbose);
    ~TraceCapture();

    std::string text() const;
    /// How often `piece` has been written.
    int count(std::string_view piece) const;

private:
    int m_previousLevel;
    kelo::UniqueFd m_previousOutput;
    kelo::UniqueFd m_file;
};

} // namespace test
