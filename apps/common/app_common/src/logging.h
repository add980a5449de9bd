#pragma once

#include <fmt/core.h>

#include <atomic>
#include <string_view>

namespace oxa {

enum class LevelFilter { Off, Error, Warn, Info, Debug, Trace };

/// The process-wide logger, which `LogHelper` sets up. Any thread may use it, even while the process is ending.
namespace logging {

inline std::atomic<LevelFilter> max_level = LevelFilter::Off;

void write(LevelFilter level, std::string_view target, std::string_view message);

} // namespace logging

} // namespace oxa

/// Writes one line. The arguments are not evaluated unless the level passes.
#define LOG_TO(target, level, ...)                                                                                     \
    do {                                                                                                               \
        if (::oxa::LevelFilter::level <= ::oxa::logging::max_level)                                                    \
            ::oxa::logging::write(::oxa::LevelFilter::level, target, ::fmt::format(__VA_ARGS__));                      \
    } while (false)

/// `LOG(Info, "connect - {}", text);` under the source file's own `kLogTarget`.
#define LOG(level, ...) LOG_TO(kLogTarget, level, __VA_ARGS__)
