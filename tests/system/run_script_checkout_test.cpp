// Only the checkout's own build folder runs these cases: their scripts configure and build it as ./run.sh does.

#include "system/panel.h"

#include <gmock/gmock.h>

#include <csignal>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace test;
using testing::HasSubstr;
using testing::IsEmpty;

// Their configures and builds take turns, and four panels start and stop at once, on a machine that may be busy with
// other tests.
constexpr std::chrono::milliseconds kPatienceOfFour = std::chrono::minutes(4);

// Each panel has a network and message queues of its own, for it listens on fixed ports and opens fixed queues.
constexpr const char* kRunInOwnNamespaces =
    R"(unset DISPLAY WAYLAND_DISPLAY; ip link set lo up && exec "$0" --no-console)";

std::vector<fs::path> openFiles(const fs::path& process)
{
    std::vector<fs::path> files;
    std::error_code ended;
    for (const auto& descriptor : fs::directory_iterator(process / "fd", ended))
        files.push_back(fs::read_symlink(descriptor, ended));
    return files;
}

TEST(RunScriptInTheCheckout, FourPanelsStartedAtOnceAllBuildAndGetReadyThenStop)
{
    // A build that has something to do would replace the programs under the other tests that run beside this one.
    Process dryRun({"cmake", "--build", buildPath("").string(), "--target", "devlinkd", "devlink", "doorbridge",
                    "callbook", "demo_media", "--", "-n"});
    ASSERT_EQ(dryRun.awaitExit(kPatienceOfFour), 0);
    ASSERT_THAT(dryRun.output(), HasSubstr("no work to do")) << "build the checkout before its tests run";

    constexpr int kPanels = 4;
    std::vector<std::unique_ptr<TempRoot>> roots;
    std::vector<std::unique_ptr<Process>> scripts;
    for (int panel = 0; panel < kPanels; ++panel) {
        roots.push_back(std::make_unique<TempRoot>());
        scripts.push_back(std::make_unique<Process>(
            std::vector<std::string>{"unshare", "--net", "--ipc", "sh", "-c", kRunInOwnNamespaces,
                                     sourcePath("run.sh")},
            std::vector<std::string>{"PANEL_ROOT=" + roots.back()->path().string(), "PANEL_BUILD=", "PANEL_SPEAKER="}));
    }

    for (const auto& script : scripts) {
        EXPECT_TRUE(eventually([&] { return !script->isRunning() || script->output().ends_with("\nready\n"); },
                               kPatienceOfFour));
        ASSERT_TRUE(script->isRunning());
    }
    EXPECT_EQ(runningPrograms().size(), 3U * kPanels);
    // Neither the build folder's lock nor a panel root's stays with the programs, or a later build or panel would wait.
    for (const fs::path& program : runningPrograms()) {
        for (const fs::path& file : openFiles(program))
            EXPECT_NE(file.extension().string(), ".lock") << file;
    }

    for (const auto& script : scripts)
        script->signal(SIGTERM);
    for (const auto& script : scripts)
        EXPECT_EQ(script->awaitExit(kPatienceOfFour), 0);
    EXPECT_THAT(runningPrograms(), IsEmpty());
}

} // namespace
