// The turns that the commands of one checkout take at a build folder, with stand-ins for the install and the build, and
// the choice of what to install on a machine of the test's own, so that these cases need no finished build and run
// anywhere.

#include "support/process.h"
#include "support/temp_root.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace test;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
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

// Debian 12's packages as far as these cases need them: their relations are Debian's own, but for fewer names.
const std::vector<std::string> kPackages = {
    "Package: libboost1.81-dev\nVersion: 1.81.0-5+deb12u1\nConflicts: libboost1.74-dev, libboost1.80-dev\n"
    "Breaks: libleatherman-dev (<< 1.12.1+dfsg-1.1~)\n",
    "Package: libboost1.74-dev\nVersion: 1.74.0+ds1-21\nConflicts: libboost1.71-dev\n"
    "Breaks: libleatherman-dev (<< 1.12.1+dfsg-1.1~)\n",
    "Package: libboost-dev\nVersion: 1.74.0.3\nDepends: libboost1.74-dev\n",
    "Package: python3-pythran\nVersion: 0.11.0+ds-7\nDepends: libboost-dev\n",
    "Package: libcli11-dev\nVersion: 2.3.2+ds-1\n",
};

/// A package's fields, with those that apt and dpkg expect of every one.
std::string stanza(const std::string& fields)
{
    return fields + "Architecture: amd64\nMaintainer: Nobody <nobody@example.org>\nDescription: a test\n\n";
}

// What apt reads of the machine: its files in {0}. The test runs as a root of its own, who may not lock the machine's.
constexpr const char* kAptSettings = R"(Dir::State "{0}/apt";
Dir::State::status "{0}/dpkg/status";
Dir::Cache "{0}/apt";
Dir::Etc::sourcelist "{0}/sources.list";
Dir::Etc::sourceparts "{0}/none";
APT::Architecture "amd64";
APT::Sandbox::User "root";
Debug::NoLocking "true";
)";

// Stands in for apt-get and records what it is asked, but for simulations, which the real one runs.
constexpr const char* kAptStandIn = R"(#!/bin/bash
for argument; do
    [ "$argument" != -s ] || exec /usr/bin/apt-get "$@"
done
echo "$*" >>"$APT_RECORD"
)";

/// A Debian machine of the test's own, with the packages above to choose from. apt and dpkg read only its files.
class Machine {
public:
    /// Each of `installed` is a package's name, perhaps followed by further fields. One whose fields give no version is
    /// at one that both Boost versions break, were it libleatherman-dev.
    explicit Machine(const std::vector<std::string>& installed)
    {
        std::string available;
        for (const std::string& fields : kPackages)
            available += stanza(fields + "Filename: none.deb\nSize: 1\n");
        m_root.write("/repository/Packages", available);
        std::string status;
        for (const std::string& fields : installed) {
            const auto lacks = [&](const char* field) { return fields.find(field) == std::string::npos; };
            status += stanza("Package: " + fields + (lacks("\nStatus:") ? "\nStatus: install ok installed" : "") +
                             (lacks("\nVersion:") ? "\nVersion: 1.12.0" : "") + "\n");
        }
        m_root.write("/dpkg/status", status);
        fs::create_directories(m_root.path("/dpkg/updates"));
        fs::create_directories(m_root.path("/apt/lists/partial"));
        m_root.write("/sources.list", "deb [trusted=yes] file:" + m_root.path("/repository").string() + " ./\n");
        m_root.write("/apt.conf", fmt::format(kAptSettings, m_root.path().string()));
        m_root.write("/bin/apt-get", kAptStandIn);
        fs::permissions(m_root.path("/bin/apt-get"), fs::perms::owner_all);
        run({"/usr/bin/apt-get", "-qq", "update"}, environment());
    }

    /// Runs the set-up's install of what the requirements lack, and returns its exit status.
    int installMissing(const std::vector<std::string>& requirements)
    {
        std::vector<std::string> command = {"bash", "-c", "set -euo pipefail; source \"$0\"; install_missing \"$@\"",
                                            sourcePath("scripts/setup.sh")};
        command.insert(command.end(), requirements.begin(), requirements.end());
        Process process(command, environment());
        const std::optional<int> status = process.awaitExit(kPatienceOfAll);
        said = process.output();
        return status.value_or(-1);
    }

    /// What apt was asked but to simulate, a line each.
    std::vector<std::string> asked() const
    {
        std::vector<std::string> lines;
        std::istringstream record(m_root.read("/record"));
        for (std::string line; std::getline(record, line);)
            lines.push_back(line);
        return lines;
    }

    std::string said;

private:
    std::vector<std::string> environment() const
    {
        return {"APT_CONFIG=" + m_root.path("/apt.conf").string(), "DPKG_ADMINDIR=" + m_root.path("/dpkg").string(),
                "APT_RECORD=" + m_root.path("/record").string(),
                "PATH=" + m_root.path("/bin").string() + ":" + std::getenv("PATH")};
    }

    const TempRoot m_root;
};

/// The packages that an apt command names, each behind a space.
std::string packagesOf(const std::string& command)
{
    std::string packages;
    std::istringstream words(command);
    for (std::string word; words >> word;)
        if (!word.starts_with('-') && word != "install")
            packages += " " + word;
    return packages;
}

const std::vector<std::string> kRequirements = {"libboost1.81-dev | libboost1.74-dev", "libcli11-dev"};

TEST(InstallMissing, UsesAnInstalledAlternativeAndInstallsWhatIsLackingWithoutRemovingAPackage)
{
    const struct {
        const char* machine;
        std::vector<std::string> installed;
        const char* installs;
    } cases[] = {
        {"new", {}, " libboost1.81-dev libcli11-dev"},
        {"with Debian's default Boost", {"libboost1.74-dev", "libboost-dev", "python3-pythran"}, " libcli11-dev"},
        {"with the newer Boost", {"libboost1.81-dev"}, " libcli11-dev"},
        {"with a Boost that only the newer conflicts with", {"libboost1.80-dev"}, " libboost1.74-dev libcli11-dev"},
        {"where that Boost is held", {"libboost1.80-dev\nStatus: hold ok installed"}, " libboost1.74-dev libcli11-dev"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.machine);
        Machine machine(each.installed);

        EXPECT_EQ(machine.installMissing(kRequirements), 0) << machine.said;
        const std::vector<std::string> asked = machine.asked();
        ASSERT_EQ(asked.size(), 2U) << machine.said;
        EXPECT_THAT(asked[0], HasSubstr("update"));
        EXPECT_THAT(asked[1], StartsWith("install "));
        EXPECT_THAT(asked[1], HasSubstr(" --no-remove "));
        EXPECT_EQ(packagesOf(asked[1]), each.installs);
    }
}

TEST(InstallMissing, WhereEachChoiceWouldRemoveAPackageItStopsAtOnceAndSaysWhatStandsInTheWay)
{
    const struct {
        const char* machine;
        std::vector<std::string> installed;
        std::vector<std::string> requirements;
        const char* standsInTheWay;
        const char* removed;
        const char* installs;
    } cases[] = {
        {"with a package that the new ones break",
         {"libleatherman-dev"},
         kRequirements,
         "libleatherman-dev stands in the way of libboost1.81-dev.",
         "libleatherman-dev",
         "libboost1.81-dev libcli11-dev"},
        {"with a package that conflicts with a new one",
         {"libcli11-fork-dev\nConflicts: libcli11-dev"},
         kRequirements,
         "libcli11-fork-dev stands in the way of libcli11-dev.",
         "libcli11-fork-dev",
         "libboost1.81-dev libcli11-dev"},
        {"where the first alternative is unknown",
         {"libboost1.71-dev"},
         {"libboost1.90-dev | libboost1.74-dev"},
         "libboost1.71-dev stands in the way of libboost1.74-dev.",
         "libboost1.71-dev",
         "libboost1.74-dev"},
        {"with a package of a version that the new one does not break, but that needs the one in the way",
         {"libboost1.74-dev", "libleatherman-dev\nVersion: 1.12.1+dfsg-1.2\nDepends: libboost1.74-dev"},
         {"libboost1.81-dev"},
         "libboost1.74-dev stands in the way of libboost1.81-dev.",
         "libleatherman-dev libboost1.74-dev",
         "libboost1.81-dev"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.machine);
        Machine machine(each.installed);

        EXPECT_EQ(machine.installMissing(each.requirements), 1);
        EXPECT_THAT(machine.asked(), IsEmpty());
        EXPECT_EQ(machine.said,
                  fmt::format("Installing {0} would remove packages that this machine has, so nothing has "
                              "been installed.\n{1}\napt would remove: {2}\n"
                              "To accept that, run this, and then this command again:\n"
                              "    apt-get install --no-install-recommends {0}\n",
                              each.installs, each.standsInTheWay, each.removed));
    }
}

TEST(InstallMissing, NamesWhatItCannotInstallWithAptsReason)
{
    const struct {
        const char* machine;
        std::vector<std::string> installed;
        std::vector<std::string> requirements;
        const char* reason;
        const char* missing;
    } cases[] = {
        {"where a package is unknown",
         {},
         {"libcli11-dev", "libmissing-dev"},
         "E: Unable to locate package libmissing-dev\n",
         "libcli11-dev, libmissing-dev"},
        {"with a held package that conflicts with a new one",
         {"libcli11-fork-dev\nStatus: hold ok installed\nConflicts: libcli11-dev"},
         {"libcli11-dev"},
         "\n libcli11-fork-dev : Conflicts: libcli11-dev but 2.3.2+ds-1 is to be installed\n",
         "libcli11-dev"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.machine);
        Machine machine(each.installed);

        EXPECT_EQ(machine.installMissing(each.requirements), 1);
        ASSERT_EQ(machine.asked().size(), 1U);
        EXPECT_THAT(machine.asked()[0], HasSubstr("update"));
        EXPECT_THAT(machine.said, HasSubstr(each.reason));
        EXPECT_THAT(machine.said, EndsWith("Cannot install these Debian 12 packages; please have them installed: " +
                                           std::string(each.missing) + "\n"));
    }
}

TEST(InstallMissing, LeavesAptAloneWhereEachRequirementIsMet)
{
    Machine machine({"libboost1.74-dev", "libcli11-dev"});

    EXPECT_EQ(machine.installMissing(kRequirements), 0) << machine.said;
    EXPECT_THAT(machine.asked(), IsEmpty());
    EXPECT_THAT(machine.said, Not(HasSubstr("Installing")));
}

} // namespace
