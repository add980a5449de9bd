#pragma once

#include <experimental/source_location>

#include <functional>
#include <string_view>

// An unrecoverable failure is an exception that nobody catches. It ends the work of its thread.
namespace oxa {

/// The standard one needs Clang 15.
using SourceLocation = std::experimental::source_location;

/// From now on every unrecoverable failure is one ERROR line of the log, instead of a line on standard error.
void init_panic_hook();

/// Reports a failure that the whole program cannot go on from, and aborts.
[[noreturn]] void fatal(std::string_view message, SourceLocation where = SourceLocation::current());

/// Runs the work of a thread. If it throws, reports that as a failure at `where` and returns false.
bool run_reporting_panic(const std::function<void()>& work, SourceLocation where = SourceLocation::current());

/// Runs `work` in that way on a new, detached thread. It is fatal if there is no thread to be had.
void spawn_detached(std::function<void()> work, SourceLocation where = SourceLocation::current());

} // namespace oxa
