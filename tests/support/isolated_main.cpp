// The main function of tests that open ports or message queues or start programs. It runs itself again in new user,
// network, IPC, mount and process namespaces, so that it meets nothing of the machine and leaves nothing running.
//
// Each case gets namespaces of its own, as under ctest, which runs one case a process: a case may take a port or add a
// route for good, and the process-wide SIP handler keeps its port until the process ends.

#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kIsolatedMark = "PANEL_TEST_ISOLATED";

// The shell stays as process 1: it reaps orphans, and the test keeps the usual effects of signals.
constexpr const char* kInit = R"(PATH="$PATH:/usr/sbin:/sbin"; ip link set lo up && "$@"; exit $?)";

std::string self()
{
    return std::filesystem::read_symlink("/proc/self/exe");
}

int runAgainIsolated(const std::vector<std::string>& arguments)
{
    const std::string program = self();
    std::vector<const char*> command = {"unshare",      "--map-root-user", "--net", "--ipc", "--pid",
                                        "--kill-child", "--mount-proc",    "sh",    "-c",    kInit,
                                        "sh",           program.c_str()};
    for (const std::string& argument : arguments)
        command.push_back(argument.c_str());
    command.push_back(nullptr);

    setenv(kIsolatedMark, "1", 1);
    execvp(command.front(), const_cast<char* const*>(command.data()));
    std::perror("unshare");
    return EXIT_FAILURE;
}

std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (const char c : text)
        result += c == '\'' ? std::string(R"('\'')") : std::string(1, c);
    return result + "'";
}

/// The full names of the cases that the arguments select, as the program itself lists them.
std::vector<std::string> selectedCases(const std::vector<std::string>& arguments)
{
    std::string command = quoted(self()) + " --gtest_list_tests";
    for (const std::string& argument : arguments)
        command += " " + quoted(argument);
    FILE* listing = popen(command.c_str(), "r");
    if (!listing)
        return {};

    std::vector<std::string> cases;
    std::string suite;
    for (char line[4096]; std::fgets(line, sizeof line, listing);) {
        std::string name(line);
        name = name.substr(0, std::min(name.find("  #"), name.find_first_of("\r\n")));
        if (name.starts_with("  "))
            cases.push_back(suite + name.substr(2));
        else
            suite = name;
    }
    return pclose(listing) == 0 ? cases : std::vector<std::string>{};
}

/// What a developer gets when running the program directly: each case in its own namespaces, and a summary.
int runEachIsolated(const std::vector<std::string>& cases, const std::vector<std::string>& arguments)
{
    std::vector<std::string> passedOn;
    for (const std::string& argument : arguments) {
        if (!argument.starts_with("--gtest_filter=") && !argument.starts_with("-gtest_filter="))
            passedOn.push_back(argument);
    }

    std::vector<std::string> failed;
    for (const std::string& name : cases) {
        std::vector<std::string> caseArguments = passedOn;
        caseArguments.push_back("--gtest_filter=" + name);
        std::cout.flush();
        const pid_t child = fork();
        if (child == 0)
            _exit(runAgainIsolated(caseArguments));
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            failed.push_back(name);
    }

    std::cout << "\n" << cases.size() << " cases, each in namespaces of its own: " << failed.size() << " failed\n";
    for (const std::string& name : failed)
        std::cout << "  " << name << "\n";
    return failed.empty() ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    testing::InitGoogleMock(&argc, argv);
    if (std::getenv(kIsolatedMark) || GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    const std::vector<std::string> cases = selectedCases(arguments);
    if (cases.size() <= 1)
        return runAgainIsolated(arguments);
    return runEachIsolated(cases, arguments);
}
