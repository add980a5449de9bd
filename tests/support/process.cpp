#include "support/process.h"

#include "support/temp_root.h"
#include "support/text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <iostream>

namespace test {

namespace {

constexpr std::size_t kShownOutputBytes = 30000;

std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<std::string> withOwnEnvironment(const std::vector<std::string>& overrides)
{
    std::vector<std::string> entries = overrides;
    for (char** own = environ; *own; ++own) {
        const std::string_view entry = *own;
        const auto name = entry.substr(0, entry.find('=') + 1);
        if (std::ranges::none_of(overrides, [&](const std::string& other) { return other.starts_with(name); }))
            entries.emplace_back(entry);
    }
    return entries;
}

} // namespace

bool hasSanitizerReport(std::string_view output)
{
    // Not a finding: in a forked child, a new thread has been given the stack, and so the id, of one of the parent's.
    const auto notices = occurrences("ThreadSanitizer: dup thread with used id", output);
    return occurrences("Sanitizer:", output) > notices || occurrences(": runtime error: ", output) > 0;
}

Process::Process(std::vector<std::string> command, const std::vector<std::string>& environment)
    : m_name(command.at(0)), m_output(memfd_create("output", MFD_CLOEXEC))
{
    fcntl(m_output.get(), F_SETFL, O_APPEND);

    // A socket, not a pipe, so that writing to a program that has ended raises no signal.
    int ends[2] = {-1, -1};
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
    m_input.reset(ends[0]);
    const kelo::UniqueFd childInput(ends[1]);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, childInput.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files, m_output.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, m_output.get(), STDERR_FILENO);

    // A test run in the background inherits an ignored SIGINT.
    sigset_t allSignals;
    sigfillset(&allSignals);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    auto entries = withOwnEnvironment(environment);
    const int error = posix_spawnp(&m_pid, m_name.c_str(), &files, &attributes, pointersTo(command).data(),
                                   pointersTo(entries).data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "cannot start " + m_name);
}

Process::~Process()
{
    if (isRunning()) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    const std::string text = output();
    if (hasSanitizerReport(text))
        ADD_FAILURE() << "a sanitizer reported in " << m_name;
    if (testing::Test::HasFailure() || std::uncaught_exceptions() > 0) {
        std::cerr << "--- output of " << m_name << '\n'
                  << text.substr(text.size() - std::min(text.size(), kShownOutputBytes)) << '\n';
    }
}

bool Process::isRunning()
{
    if (int status = 0; !m_status && waitpid(m_pid, &status, WNOHANG) == m_pid)
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return !m_status;
}

void Process::signal(int number)
{
    if (isRunning())
        kill(m_pid, number);
}

void Process::writeInput(std::string_view text)
{
    send(m_input.get(), text.data(), text.size(), MSG_NOSIGNAL);
}

std::optional<int> Process::awaitExit(std::chrono::milliseconds patience)
{
    return eventually([this] { return !isRunning(); }, patience) ? m_status : std::nullopt;
}

std::string Process::output() const
{
    return readFile("/proc/self/fd/" + std::to_string(m_output.get()));
}

bool Process::awaitOutput(std::string_view piece, std::chrono::milliseconds patience) const
{
    return eventually([&] { return output().find(piece) != std::string::npos; }, patience);
}

std::string run(std::vector<std::string> command, const std::vector<std::string>& environment)
{
    const std::string name = command.at(0);
    Process process(std::move(command), environment);
    if (process.awaitExit() != 0)
        throw std::runtime_error(name + " failed");
    return process.output();
}

} // namespace test
