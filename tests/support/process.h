#pragma once

#include "support/eventually.h"
#include "uniquefd.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace test {

/// A program that a test runs. Its standard output and error are collected, and shown if the test fails.
/// Destruction kills it, and fails the test if a sanitizer has reported in it.
class Process {
public:
    /// The program is looked up in PATH. `environment` holds NAME=value entries on top of the test's own.
    explicit Process(std::vector<std::string> command, const std::vector<std::string>& environment = {});
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    pid_t pid() const { return m_pid; }
    bool isRunning();
    void signal(int number);

    void writeInput(std::string_view text);
    void closeInput() { m_input.reset(); }

    /// The exit status, or 128 plus the signal that ended it; nothing if it still runs after `patience`.
    std::optional<int> awaitExit(std::chrono::milliseconds patience = kPatience);

    std::string output() const;
    [[nodiscard]] bool awaitOutput(std::string_view piece, std::chrono::milliseconds patience = kPatience) const;

private:
    std::string m_name;
    kelo::UniqueFd m_input;
    kelo::UniqueFd m_output;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

bool hasSanitizerReport(std::string_view output);

/// Runs a program to its end and returns what it wrote. Throws unless its status is 0.
std::string run(std::vector<std::string> command, const std::vector<std::string>& environment = {});

} // namespace test
