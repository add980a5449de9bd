#include "helpers/panic_helper.h"

#include "logging.h"
#include "threadname.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

namespace oxa {

namespace {

constexpr std::string_view kLogTarget = "oxa_app_common::helpers::panic_helper";

std::atomic<bool> hook_installed = false;

std::string thread_name()
{
    if (gettid() == getpid())
        return "main";

    // A thread that was given no name has the program's.
    std::string program;
    std::getline(std::ifstream("/proc/self/comm"), program);
    const std::string name = kelo::threadName();
    return name == program ? "<unnamed>" : name;
}

std::string current_message()
{
    try {
        if (const auto exception = std::current_exception())
            std::rethrow_exception(exception);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
    }
    return "<no message>";
}

void report(std::string_view message, SourceLocation where)
{
    const auto line = fmt::format("thread '{}' panicked at {}:{}:{}: {}", thread_name(), where.file_name(),
                                  where.line(), where.column(), message);
    if (hook_installed)
        LOG(Error, "{}", line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

void init_panic_hook()
{
    hook_installed = true;
    std::set_terminate([] { fatal(current_message()); });
}

void fatal(std::string_view message, SourceLocation where)
{
    report(message, where);
    std::abort();
}

bool run_reporting_panic(const std::function<void()>& work, SourceLocation where)
{
    try {
        work();
        return true;
    } catch (...) {
        report(current_message(), where);
        return false;
    }
}

void spawn_detached(std::function<void()> work, SourceLocation where)
{
    try {
        std::thread([work = std::move(work), where] { run_reporting_panic(work, where); }).detach();
    } catch (const std::system_error& error) {
        fatal(fmt::format("cannot create a thread: {}", error.what()), where);
    }
}

} // namespace oxa
