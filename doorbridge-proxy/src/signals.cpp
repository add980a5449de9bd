#include "signals.h"

#include "threadname.h"

#include <execinfo.h>
#include <semaphore.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <string_view>

namespace ruv {

namespace {

constexpr int kBacktraceFrames = 10;

// A handler may neither lock nor allocate, so it only counts the request, and a thread does the rest.
sem_t g_stopRequests;
std::atomic<pid_t> g_listeningProcess = 0;

void writeToStandardError(std::string_view text)
{
    [[maybe_unused]] const auto written = write(STDERR_FILENO, text.data(), text.size());
}

void onFatalSignal(int number)
{
    std::array<void*, kBacktraceFrames> frames;
    const int frameCount = backtrace(frames.data(), frames.size());

    std::array<char, 16> digits;
    writeToStandardError("Error: signal ");
    writeToStandardError({digits.begin(), std::to_chars(digits.begin(), digits.end(), number).ptr});
    writeToStandardError(":\n");
    backtrace_symbols_fd(frames.data(), frameCount, STDERR_FILENO);
    _exit(1);
}

void onStopSignal(int)
{
    const int interruptedError = errno;
    if (g_listeningProcess == getpid())
        sem_post(&g_stopRequests);
    errno = interruptedError;
}

} // namespace

void installSignalHandlers()
{
    // The first backtrace loads a library, which is no work for a handler.
    void* frame = nullptr;
    backtrace(&frame, 1);
    sem_init(&g_stopRequests, 0, 0);

    std::signal(SIGSEGV, onFatalSignal);
    std::signal(SIGHUP, onStopSignal);
    std::signal(SIGINT, onStopSignal);
}

StopOnSignal::StopOnSignal(kelo::IDispatcher& dispatcher)
{
    g_listeningProcess = getpid();
    m_thread = std::thread([this, &dispatcher] {
        kelo::setThreadName("signals");
        while (TEMP_FAILURE_RETRY(sem_wait(&g_stopRequests)) == 0 && !m_isEnding) {
            std::puts("shutting down");
            std::fflush(stdout);
            dispatcher.shutdown();
        }
    });
}

StopOnSignal::~StopOnSignal()
{
    g_listeningProcess = 0;
    m_isEnding = true;
    sem_post(&g_stopRequests);
    m_thread.join();
}

} // namespace ruv
