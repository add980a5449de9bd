#include "usage.h"

#include "support/temp_root.h"
#include "utility.h"

#include <fmt/format.h>

#include <ctime>
#include <thread>
#include <utility>

namespace bench {

namespace {

using Seconds = std::chrono::duration<double>;

/// The length of a clip, so that every window holds the same frames.
constexpr std::chrono::seconds kWindow{2};

struct Counters {
    std::chrono::steady_clock::time_point time = std::chrono::steady_clock::now();
    Seconds cpu{};
    long wakeUps = 0;
    std::map<std::string, long> wakeUpsByThread;
    long proportionalKib = 0;
};

long numberAfter(std::string_view label, const std::string& text)
{
    return kelo::Utility::scanNumber<long>(text.substr(text.find(label) + label.size())).value();
}

Seconds cpuTime(pid_t process)
{
    clockid_t clock{};
    timespec time{};
    if (clock_getcpuclockid(process, &clock) != 0 || clock_gettime(clock, &time) != 0)
        throw std::runtime_error("a watched process has ended");
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

Counters readCounters(const std::vector<pid_t>& processes)
{
    Counters counters;
    for (const pid_t process : processes) {
        counters.cpu += cpuTime(process);
        counters.proportionalKib +=
            numberAfter("\nPss:", test::readFile(fmt::format("/proc/{}/smaps_rollup", process)));
        for (const auto& thread : std::filesystem::directory_iterator(fmt::format("/proc/{}/task", process))) {
            const std::string status = test::readFile(thread.path() / "status");
            if (status.empty())
                continue;
            const std::size_t name = status.find('\t') + 1;
            const long sleeps = numberAfter("\nvoluntary_ctxt_switches:", status);
            counters.wakeUps += sleeps;
            counters.wakeUpsByThread[status.substr(name, status.find('\n') - name)] += sleeps;
        }
    }
    return counters;
}

} // namespace

Usage watch(const std::vector<pid_t>& processes, int windows)
{
    Usage usage;
    Counters first = readCounters(processes);
    Counters last = first;
    for (int window = 0; window < windows; ++window) {
        std::this_thread::sleep_until(last.time + kWindow);
        const Counters before = std::exchange(last, readCounters(processes));
        const Seconds length = last.time - before.time;
        usage.cpuPercent.add(100 * (last.cpu - before.cpu) / length);
        usage.wakeUpsPerSecond.add((last.wakeUps - before.wakeUps) / Seconds(kWindow).count());
        usage.proportionalMib.add(last.proportionalKib / 1024.0);
    }
    for (const auto& [name, count] : last.wakeUpsByThread)
        usage.wakeUpsPerSecondByThread[name] =
            (count - first.wakeUpsByThread[name]) / Seconds(last.time - first.time).count();
    return usage;
}

} // namespace bench
