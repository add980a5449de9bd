// The panel's speed beside two yardsticks. bench/run.sh runs it; BENCH_CALLS sets its length. It fails only if it
// cannot measure: a missed target is a line in its table.

#include "figures.h"
#include "utility.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace bench {

namespace {

constexpr int kDefaultCalls = 20;
constexpr int kFewestWindows = 2;
constexpr double kIdleCpuPercent = 0.05;
/// The bell's controller waits for a second at a time; so does its child. Besides, a window may hold one of the
/// service's pings.
constexpr double kIdleWakeUpsPerSecond = 1.5;

constexpr const char* kRow = "{:<38}{:>5}{:>9}{:>9}  {:<22}{:>5}{:>9}{:>9}  {:>16}  {}\n";

struct Row {
    const char* figure;
    const Samples& panel;
    const char* yardstickName;
    const Samples& yardstick;
    double factor = 0; ///< The target is so many times the yardstick's median,
    double limit = 0;  ///< or this; without either there is none
};

std::string toText(double value)
{
    return fmt::format("{:.{}f}", value, value < 1 ? 3 : value < 10 ? 2 : 1);
}

void print(const Row& row)
{
    const double limit = row.factor > 0 ? row.factor * row.yardstick.median() : row.limit;
    const std::string target = (row.factor > 0 ? fmt::format("{} x = ", row.factor) : "") + toText(limit);
    const char* verdict = row.panel.median() <= limit ? "yes" : "NO";
    const bool hasYardstick = row.yardstick.count() > 0;
    fmt::print(kRow, row.figure, row.panel.count(), toText(row.panel.median()), toText(row.panel.percentile(99)),
               row.yardstickName, hasYardstick ? std::to_string(row.yardstick.count()) : "",
               hasYardstick ? toText(row.yardstick.median()) : "",
               hasYardstick ? toText(row.yardstick.percentile(99)) : "", limit > 0 ? target : "none",
               limit > 0 ? verdict : "");
}

void printTable(const PanelFigures& panel, const CalleeFigures& callee, const PipelineFigures& pipeline)
{
    const Samples none;
    // clang-format off
    const Row rows[] = {
        {"INVITE to display state 3, ms",        panel.inviteToDisplay,               "baresip, INVITE to 180", callee.inviteToRinging,       10},
        {"call button to 200 OK, ms",            panel.releaseToAnswer,               "baresip, INVITE to 200", callee.inviteToAnswer,        4},
        {"door button to the action, ms",        panel.releaseToDoorAction,           "baresip, INVITE to 200", callee.inviteToAnswer,        10},
        {"INVITE to 180, ms",                    panel.inviteToRinging,               "pipeline, to PLAYING",   pipeline.startToPlaying,      0.5},
        {"PT 96: INVITE to first frame, ms",     panel.inviteToFirstFrame,            "",                       none},
        {"video: CPU, % of a core",              panel.video.cpuPercent,              "pipeline",               pipeline.video.cpuPercent,    1.25},
        {"video and voice: CPU, % of a core",    panel.videoAndVoice.cpuPercent,      "pipeline, video only",   pipeline.video.cpuPercent},
        {"idle: CPU, % of a core",               panel.idle.cpuPercent,               "baresip",                callee.idle.cpuPercent,       0, kIdleCpuPercent},
        {"idle: wake-ups a second",              panel.idle.wakeUpsPerSecond,         "baresip",                callee.idle.wakeUpsPerSecond, 0, kIdleWakeUpsPerSecond},
        {"idle: proportional set size, MiB",     panel.idle.proportionalMib,          "baresip",                callee.idle.proportionalMib,  3},
        {"rung out: CPU, % of a core",           panel.idleWithBell.cpuPercent,       "baresip",                callee.idle.cpuPercent,       0, kIdleCpuPercent},
        {"rung out: wake-ups a second",          panel.idleWithBell.wakeUpsPerSecond, "baresip",                callee.idle.wakeUpsPerSecond, 0, kIdleWakeUpsPerSecond + 1},
        {"rung out: proportional set size, MiB", panel.idleWithBell.proportionalMib,  "baresip",                callee.idle.proportionalMib,  3},
    };
    // clang-format on

    fmt::print(kRow, "Figure", "n", "median", "99th", "Yardstick", "n", "median", "99th", "Target", "Reached");
    for (const Row& row : rows)
        print(row);

    fmt::print(
        "\nn counts calls, starts, or windows of 2 s; of fewer than 100 the 99th percentile is the largest.\n"
        "\"Rung out\" is idle after a melody has played to its end, which leaves the bell's child running.\n"
        "The wake-ups allowed are the bell's wait of 1 s, one more in that child, and the service's ping every 5 s.\n"
        "Idle wake-ups a second, by thread:");
    for (const auto& [name, rate] : panel.idle.wakeUpsPerSecondByThread)
        fmt::print(" {} {:.1f};", name, rate);
    fmt::print("\n");
}

TEST(Bench, MeasuresThePanelBesideItsYardsticks)
{
    const char* setting = std::getenv("BENCH_CALLS");
    const int calls = setting ? kelo::Utility::parseNumber<int>(setting).value_or(0) : kDefaultCalls;
    ASSERT_GT(calls, 0) << "the number of calls";
    const int windows = std::max(kFewestWindows, calls / 4);

    const CalleeFigures callee = measureCallee(calls, windows);
    const PipelineFigures pipeline = measurePipeline(calls, windows);
    printTable(measurePanel(calls, windows), callee, pipeline);
}

} // namespace

} // namespace bench
