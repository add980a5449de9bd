// The turns that the commands of one checkout take at a build folder, with stand-ins for the install and the build, so
// that these cases need no finished build and run anywhere.

#include "support/process.h"
#include "support/temp_root.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace test;
using testing::HasSubstr;
using testing::StartsWith;

// Commands that start at once on a machine that may be busy with other tests.
constexpr std::chrono::milliseconds kPatienceOfAll = std::chrono::minutes(2);

// One command of a checkout: its standard error goes to said.<me> beside the build folder. One command at a time may be
// between the start of its install and the end of its build. The one inside stays until each other has been inside
// before it, says that it waits, or comes in beside it, which fails that other.
constexpr const char* kStandInCommand = R"(set -euo pipefail
source "$0"
folder=$1 me=$2 commands=$3 notes=${1%/*}
exec 3>&2

install_packages() {
    if ! mkdir "$notes/inside" 2>/dev/null; then
        : >"$notes/beside.$me"
        echo "command $me installs while another builds" >&3
        return 1
    fi
    : >"$notes/inside.$me"
}
build_preset() {
    local other
    for ((other = 1; other <= commands; other++)); do
        until [ -e "$notes/inside.$other" ] || [ -e "$notes/beside.$other" ] ||
            grep -qs "^Waiting" "$notes/said.$other"; do
            sleep 0.01
        done
    done
    rmdir "$notes/inside"
}

install_and_build release "$folder" 2>"$notes/said.$me"
)";

std::unique_ptr<Process> startCommand(const std::string& program, const fs::path& folder, int me, int commands)
{
    std::vector<std::string> command = {"bash",
                                        "-c",
                                        kStandInCommand,
                                        sourcePath("scripts/setup.sh"),
                                        folder,
                                        std::to_string(me),
                                        std::to_string(commands)};
    if (!program.empty())
        command.insert(command.begin(), program);
    return std::make_unique<Process>(command);
}

std::string said(const fs::path& folder, int me)
{
    return readFile(folder.parent_path() / ("said." + std::to_string(me)));
}

TEST(InstallAndBuild, CommandsOfOneFolderTakeTurnsAndThoseThatWaitSaySoAtOnceNamingTheFolder)
{
    constexpr int kCommands = 4;
    const TempRoot notes;
    const fs::path folder = notes.path("/build");
    std::vector<std::unique_ptr<Process>> commands;
    for (int me = 1; me <= kCommands; ++me)
        commands.push_back(startCommand("", folder, me, kCommands));

    for (const auto& command : commands)
        EXPECT_EQ(command->awaitExit(kPatienceOfAll), 0);
    const std::string waiting =
        "Waiting for the build that another command runs in " + fs::canonical(folder).string() + "\n";
    int waited = 0;
    for (int me = 1; me <= kCommands; ++me) {
        if (said(folder, me).empty())
            continue;
        EXPECT_EQ(said(folder, me), waiting);
        ++waited;
    }
    EXPECT_EQ(waited, kCommands - 1);
}

TEST(InstallAndBuild, WhereTheFileSystemHasNoLocksItSaysSoAndBuildsWithoutTakingTurns)
{
    const TempRoot notes;
    const fs::path folder = notes.path("/build");
    const auto command = startCommand(buildPath("test-bin/without_flock"), folder, 1, 1);

    EXPECT_EQ(command->awaitExit(kPatienceOfAll), 0);
    const std::string text = said(folder, 1);
    EXPECT_THAT(text, StartsWith("Building in " + fs::canonical(folder).string() +
                                 " without taking turns, for its lock cannot be taken: "));
    EXPECT_THAT(text, HasSubstr("No locks available"));
    EXPECT_EQ(std::ranges::count(text, '\n'), 1);
    EXPECT_TRUE(fs::exists(folder.parent_path() / "inside.1"));
}

} // namespace
