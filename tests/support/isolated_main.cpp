// The main function of tests that open ports or message queues or start programs. It runs itself again in new user,
// network, IPC, mount and process namespaces, so that it meets nothing of the machine and leaves nothing running.

#include <gmock/gmock.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

constexpr const char* kIsolatedMark = "PANEL_TEST_ISOLATED";

// The shell stays as process 1: it reaps orphans, and the test keeps the usual effects of signals.
constexpr const char* kInit = R"(PATH="$PATH:/usr/sbin:/sbin"; ip link set lo up && "$@"; exit $?)";

int runAgainIsolated(const std::vector<std::string>& arguments)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<const char*> command = {"unshare",      "--map-root-user", "--net", "--ipc", "--pid",
                                        "--kill-child", "--mount-proc",    "sh",    "-c",    kInit,
                                        "sh",           self.c_str()};
    for (const std::string& argument : arguments)
        command.push_back(argument.c_str());
    command.push_back(nullptr);

    setenv(kIsolatedMark, "1", 1);
    execvp(command.front(), const_cast<char* const*>(command.data()));
    std::perror("unshare");
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    testing::InitGoogleMock(&argc, argv);
    if (!std::getenv(kIsolatedMark) && !GTEST_FLAG_GET(list_tests))
        return runAgainIsolated(arguments);
    return RUN_ALL_TESTS();
}
