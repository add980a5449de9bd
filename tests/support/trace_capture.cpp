#include "support/trace_capture.h"

#include "support/temp_root.h"
#include "support/text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdio>

namespace test {

TraceCapture::TraceCapture(Trace::Level level)
    : m_previousLevel(Trace::getLevel()), m_previousOutput(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)),
      m_file(memfd_create("trace", MFD_CLOEXEC))
{
    std::fflush(stdout);
    fcntl(m_file.get(), F_SETFL, O_APPEND);
    dup2(m_file.get(), STDOUT_FILENO);
    Trace::setLevel(level);
    Trace::setMask(0xFFFFF);
}

TraceCapture::~TraceCapture()
{
    Trace::setLevel(m_previousLevel);
    Trace::setMasks({});
    const std::string collected = text();
    dup2(m_previousOutput.get(), STDOUT_FILENO);
    if (testing::Test::HasFailure())
        std::fwrite(collected.data(), 1, collected.size(), stdout);
}

std::string TraceCapture::text() const
{
    std::fflush(stdout);
    return readFile("/proc/self/fd/" + std::to_string(m_file.get()));
}

int TraceCapture::count(std::string_view piece) const
{
    return static_cast<int>(occurrences(piece, text()));
}

} // namespace test
