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
    "Breaks: libleatherman-dev (<< 1.12.1+dfsg-1.1~)\nMulti-Arch: same\n",
    "Package: libboost1.74-dev\nVersion: 1.74.0+ds1-21\nConflicts: libboost1.71-dev\n"
    "Breaks: libleatherman-dev (<< 1.12.1+dfsg-1.1~)\nMulti-Arch: same\n",
    "Package: libboost-dev\nVersion: 1.74.0.3\nDepends: libboost1.74-dev\n",
    "Package: python3-pythran\nVersion: 0.11.0+ds-7\nDepends: libboost-dev\n",
    "Package: libcli11-dev\nVersion: 2.3.2+ds-1\nMulti-Arch: foreign\n",
    "Package: libosip2-dev\nVersion: 5.3.0-2.1\nRecommends: pkg-config\nMulti-Arch: same\n",
    "Package: pkg-config\nVersion: 1.8.1-1\nDepends: pkgconf (>= 1.8.1-1)\nMulti-Arch: same\n",
    "Package: pkgconf\nVersion: 1.8.1-1\nProvides: pkg-config (= 1.8.1-1)\nBreaks: pkg-config (<< 1.8)\n"
    "Multi-Arch: same\n",
    "Package: gcc-12-aarch64-linux-gnu\nVersion: 12.2.0-14cross1\nConflicts: gcc-multilib\nMulti-Arch: foreign\n",
};

/// The architecture of the machine that runs the test, which the set-up takes for its machine's.
const std::string kNative = [] {
    std::string name = run({"dpkg", "--print-architecture"});
    name.erase(name.find_last_not_of('\n') + 1);
    return name;
}();

/// A package's fields, with those that apt and dpkg expect of every one; it is for the machine's own architecture
/// unless they name another.
std::string stanza(const std::string& fields)
{
    const bool architectureGiven = fields.find("\nArchitecture:") != std::string::npos;
    return fields + (architectureGiven ? "" : "\nArchitecture: " + kNative) +
           "\nMaintainer: Nobody <nobody@example.org>\nDescription: a test\n\n";
}

/// What the repository offers: the packages above, and then those given.
std::string repository(const std::vector<std::string>& further = {})
{
    std::string available;
    for (const std::vector<std::string>* packages : {&kPackages, &further})
        for (const std::string& fields : *packages)
            available += stanza(fields + "Filename: none.deb\nSize: 1");
    return available;
}

// What apt reads of the machine: its files in {0}, and its architecture {1} beside another. The test runs as a root of
// its own, who may not lock the machine's.
constexpr const char* kAptSettings = R"(Dir::State "{0}/apt";
Dir::State::status "{0}/dpkg/status";
Dir::Cache "{0}/apt";
Dir::Etc::sourcelist "{0}/sources.list";
Dir::Etc::sourceparts "{0}/none";
APT::Architecture "{1}";
APT::Architectures {{ "{1}"; "i386"; }};
APT::Sandbox::User "root";
Debug::NoLocking "true";
)";

// Stands in for apt-get and records what it is asked, but for simulations, which the real one runs. Its update does
// what the machine's file "update" says.
constexpr const char* kAptStandIn = R"(#!/bin/bash
for argument; do
    [ "$argument" != -s ] || exec /usr/bin/apt-get "$@"
done
echo "${THROUGH_SUDO:+sudo }$*" >>"$APT_RECORD"
[ "$1" != update ] || source "${APT_RECORD%/*}/update"
)";

// Runs the command as root, as far as the stand-in for apt-get knows.
constexpr const char* kSudoStandIn = "#!/bin/sh\nexport THROUGH_SUDO=yes\nexec \"$@\"\n";

// Tells the set-up that the user is not root, though the test is.
constexpr const char* kIdStandIn = "#!/bin/sh\n[ \"$*\" = -u ] || exec /usr/bin/id \"$@\"\necho 1000\n";

enum class User { root, withSudo, withoutSudo };

/// What a case's machine has and does, beside the packages above that it can install.
struct Kind {
    /// Each a package's name, perhaps followed by further fields. One whose fields give no version is at one that
    /// both Boost versions break, were it libleatherman-dev.
    std::vector<std::string> installed = {};
    User user = User::root;
    /// The user's language, where it is not English.
    std::string language = {};
    /// The packages that the lists bring after an update, beside the others, or what the update says where it fails.
    std::vector<std::string> updated = {};
    std::string updateFails = {};
};

/// A Debian machine of the test's own. apt and dpkg read only its files.
class Machine {
public:
    explicit Machine(const Kind& kind)
    {
        m_root.write("/repository/Packages", repository());
        std::string status;
        for (const std::string& fields : kind.installed) {
            const auto lacks = [&](const char* field) { return fields.find(field) == std::string::npos; };
            status += stanza("Package: " + fields + (lacks("\nStatus:") ? "\nStatus: install ok installed" : "") +
                             (lacks("\nVersion:") ? "\nVersion: 1.12.0" : ""));
        }
        m_root.write("/dpkg/status", status);
        fs::create_directories(m_root.path("/dpkg/updates"));
        fs::create_directories(m_root.path("/apt/lists/partial"));
        m_root.write("/sources.list", "deb [trusted=yes] file:" + m_root.path("/repository").string() + " ./\n");
        m_root.write("/apt.conf", fmt::format(kAptSettings, m_root.path().string(), kNative));
        m_root.write("/update", updating(kind));
        program("apt-get", kAptStandIn);
        m_path = m_root.path("/bin").string() + ":" + std::getenv("PATH");
        if (kind.user != User::root)
            program("id", kIdStandIn);
        if (kind.user == User::withSudo)
            program("sudo", kSudoStandIn);
        if (kind.user == User::withoutSudo)
            m_path = m_root.path("/bin").string() + ":" + everyProgramBut("sudo").string();
        if (!kind.language.empty())
            m_language = {"LC_ALL=C.UTF-8", "LANGUAGE=" + kind.language};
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
    std::string updating(const Kind& kind) const
    {
        if (!kind.updateFails.empty())
            return fmt::format("echo '{}' >&2\nexit 100\n", kind.updateFails);
        if (kind.updated.empty())
            return "";
        m_root.write("/updated", repository(kind.updated));
        return fmt::format("cp '{0}/updated' '{0}/repository/Packages'\n/usr/bin/apt-get -qq update\n",
                           m_root.path().string());
    }

    void program(const std::string& name, const char* text) const
    {
        m_root.write("/bin/" + name, text);
        fs::permissions(m_root.path("/bin/" + name), fs::perms::owner_all);
    }

    /// A folder that holds every program of the test's PATH but the one named.
    fs::path everyProgramBut(const std::string& left) const
    {
        const fs::path folder = m_root.path("/programs");
        fs::create_directories(folder);
        std::istringstream path(std::getenv("PATH"));
        for (std::string entry; std::getline(path, entry, ':');) {
            std::error_code missing;
            for (const fs::directory_entry& each : fs::directory_iterator(entry, missing)) {
                const fs::path link = folder / each.path().filename();
                if (each.path().filename() != left && !fs::exists(fs::symlink_status(link)))
                    fs::create_symlink(each.path(), link);
            }
        }
        return folder;
    }

    std::vector<std::string> environment() const
    {
        std::vector<std::string> settings = {"APT_CONFIG=" + m_root.path("/apt.conf").string(),
                                             "DPKG_ADMINDIR=" + m_root.path("/dpkg").string(),
                                             "APT_RECORD=" + m_root.path("/record").string(), "PATH=" + m_path};
        settings.insert(settings.end(), m_language.begin(), m_language.end());
        return settings;
    }

    const TempRoot m_root;
    std::string m_path;
    std::vector<std::string> m_language;
};

/// The packages that an apt command names, each behind a space.
std::string packagesOf(const std::string& command)
{
    std::string packages;
    std::istringstream words(command);
    for (std::string word; words >> word;)
        if (!word.starts_with('-') && word != "install" && word != "sudo")
            packages += " " + word;
    return packages;
}

/// How the command that a message names starts for the user.
std::string asRoot(User user)
{
    return user == User::withSudo ? "sudo " : "";
}

const std::vector<std::string> kRequirements = {"libboost1.81-dev | libboost1.74-dev", "libcli11-dev"};

TEST(InstallMissing, UsesAnInstalledAlternativeAndInstallsWhatIsLackingWithoutRemovingAPackage)
{
    const struct {
        const char* machine;
        Kind kind;
        std::vector<std::string> requirements;
        const char* installs;
    } cases[] = {
        {"new", {}, kRequirements, " libboost1.81-dev libcli11-dev"},
        {"with Debian's default Boost",
         {.installed = {"libboost1.74-dev", "libboost-dev", "python3-pythran"}},
         kRequirements,
         " libcli11-dev"},
        {"with the newer Boost", {.installed = {"libboost1.81-dev"}}, kRequirements, " libcli11-dev"},
        {"with a Boost that only the newer conflicts with",
         {.installed = {"libboost1.80-dev"}},
         kRequirements,
         " libboost1.74-dev libcli11-dev"},
        {"where that Boost is held",
         {.installed = {"libboost1.80-dev\nStatus: hold ok installed"}},
         kRequirements,
         " libboost1.74-dev libcli11-dev"},
        {"where the newer Boost is held, though not installed",
         {.installed = {"libboost1.81-dev\nStatus: hold ok not-installed"}},
         kRequirements,
         " libboost1.74-dev libcli11-dev"},
        {"with the library for another architecture alone",
         {.installed = {"libosip2-dev\nArchitecture: i386\nVersion: 5.3.0-2.1\nMulti-Arch: same"}},
         {"libosip2-dev"},
         " libosip2-dev"},
        {"with a package that provides one for another architecture alone",
         {.installed = {"pkgconf\nArchitecture: i386\nVersion: 1.8.1-1\nProvides: pkg-config (= 1.8.1-1)\n"
                        "Multi-Arch: same"}},
         {"pkg-config"},
         " pkg-config"},
        {"where a package that it recommends would remove one",
         {.installed = {"pkgconf-fork\nConflicts: pkg-config, pkgconf"}},
         {"libosip2-dev"},
         " libosip2-dev"},
        {"for a user with sudo", {.user = User::withSudo}, kRequirements, " libboost1.81-dev libcli11-dev"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.machine);
        Machine machine(each.kind);

        EXPECT_EQ(machine.installMissing(each.requirements), 0) << machine.said;
        const std::vector<std::string> asked = machine.asked();
        ASSERT_EQ(asked.size(), 2U) << machine.said;
        EXPECT_EQ(asked[0], asRoot(each.kind.user) + "update -qq");
        EXPECT_THAT(asked[1],
                    StartsWith(asRoot(each.kind.user) + "install -y -qq --no-install-recommends --no-remove "));
        EXPECT_EQ(packagesOf(asked[1]), each.installs);
    }
}

TEST(InstallMissing, WhereEachChoiceWouldRemoveAPackageItStopsBeforeInstallingAndSaysWhatStandsInTheWay)
{
    const struct {
        const char* machine;
        Kind kind;
        std::vector<std::string> requirements;
        const char* standsInTheWay;
        const char* removed;
        const char* installs;
    } cases[] = {
        {"with a package that the new ones break",
         {.installed = {"libleatherman-dev"}},
         kRequirements,
         "libleatherman-dev stands in the way of libboost1.81-dev.",
         "libleatherman-dev",
         "libboost1.81-dev libcli11-dev"},
        {"with a package that conflicts with a new one",
         {.installed = {"libcli11-fork-dev\nConflicts: libcli11-dev"}},
         kRequirements,
         "libcli11-fork-dev stands in the way of libcli11-dev.",
         "libcli11-fork-dev",
         "libboost1.81-dev libcli11-dev"},
        {"where the first alternative is unknown",
         {.installed = {"libboost1.71-dev"}},
         {"libboost1.90-dev | libboost1.74-dev"},
         "libboost1.71-dev stands in the way of libboost1.74-dev.",
         "libboost1.71-dev",
         "libboost1.74-dev"},
        {"with a package of a version that the new one does not break, nor it the new one, but that needs the one in "
         "the way",
         {.installed = {"libboost1.74-dev", "libleatherman-dev\nVersion: 1.12.1+dfsg-1.2\nDepends: libboost1.74-dev\n"
                                            "Conflicts: libboost1.81-dev (<< 1.80)"}},
         {"libboost1.81-dev"},
         "libboost1.74-dev stands in the way of libboost1.81-dev.",
         "libleatherman-dev libboost1.74-dev",
         "libboost1.81-dev"},
        {"with a package that conflicts with a new one as the new one with it",
         {.installed = {"gcc-multilib\nVersion: 4:12.2.0-3\nConflicts: gcc-12-aarch64-linux-gnu"}},
         {"gcc-12-aarch64-linux-gnu"},
         "gcc-multilib stands in the way of gcc-12-aarch64-linux-gnu.",
         "gcc-multilib",
         "gcc-12-aarch64-linux-gnu"},
        {"with a copy for another architecture that cannot stand beside one for this",
         {.installed = {"libcli11-dev\nArchitecture: i386\nVersion: 2.3.2+ds-1\nMulti-Arch: foreign"}},
         {"libcli11-dev"},
         "libcli11-dev:i386 stands in the way of libcli11-dev.",
         "libcli11-dev:i386",
         "libcli11-dev"},
        {"for a user with sudo",
         {.installed = {"libleatherman-dev"}, .user = User::withSudo},
         {"libboost1.81-dev"},
         "libleatherman-dev stands in the way of libboost1.81-dev.",
         "libleatherman-dev",
         "libboost1.81-dev"},
        {"for a user on a machine without sudo",
         {.installed = {"libleatherman-dev"}, .user = User::withoutSudo},
         {"libboost1.81-dev"},
         "libleatherman-dev stands in the way of libboost1.81-dev.",
         "libleatherman-dev",
         "libboost1.81-dev"},
        {"where only the updated lists show a conflict",
         {.installed = {"libcli11-fork-dev"},
          .updated = {"Package: libcli11-dev\nVersion: 2.4.0-1\nConflicts: libcli11-fork-dev\n"}},
         {"libcli11-dev"},
         "libcli11-fork-dev stands in the way of libcli11-dev.",
         "libcli11-fork-dev",
         "libcli11-dev"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.machine);
        Machine machine(each.kind);

        EXPECT_EQ(machine.installMissing(each.requirements), 1);
        const bool updated = !each.kind.updated.empty();
        EXPECT_EQ(machine.asked(), updated ? std::vector<std::string>{"update -qq"} : std::vector<std::string>{});
        EXPECT_EQ(
            machine.said,
            fmt::format("{5}Installing {0} would remove packages that this machine has, so nothing has "
                        "been installed.\n{1}\napt would remove: {2}\n"
                        "To accept that, run this{3}, and then this command again:\n"
                        "    {4}apt-get install --no-install-recommends {0}\n",
                        each.installs, each.standsInTheWay, each.removed,
                        each.kind.user == User::withoutSudo ? " as root" : "", asRoot(each.kind.user),
                        updated ? "Installing: " + fmt::format("{}", fmt::join(each.requirements, ", ")) + "\n" : ""));
    }
}

TEST(InstallMissing, NamesWhatItCannotInstallWithAptsReason)
{
    const struct {
        const char* machine;
        Kind kind;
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
         {.installed = {"libcli11-fork-dev\nStatus: hold ok installed\nConflicts: libcli11-dev"}},
         {"libcli11-dev"},
         "\n libcli11-fork-dev : Conflicts: libcli11-dev but 2.3.2+ds-1 is to be installed\n",
         "libcli11-dev"},
        {"where the only package is held, though not installed",
         {.installed = {"libboost1.81-dev\nStatus: hold ok not-installed"}},
         {"libboost1.81-dev"},
         "\nThe following held packages will be changed:\n  libboost1.81-dev\nE: Held packages were changed",
         "libboost1.81-dev"},
        {"in another language",
         {.installed = {"libcli11-fork-dev\nStatus: hold ok installed\nConflicts: libcli11-dev"}, .language = "de"},
         {"libcli11-dev"},
         "\n libcli11-fork-dev : Conflicts: libcli11-dev but 2.3.2+ds-1 is to be installed\n",
         "libcli11-dev"},
        {"where the update fails",
         {.updateFails = "E: The repository is gone"},
         {"libcli11-dev"},
         "E: The repository is gone\n",
         "libcli11-dev"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.machine);
        Machine machine(each.kind);

        EXPECT_EQ(machine.installMissing(each.requirements), 1);
        EXPECT_EQ(machine.asked(), std::vector<std::string>{"update -qq"});
        EXPECT_THAT(machine.said, HasSubstr(each.reason));
        EXPECT_THAT(machine.said, EndsWith("Cannot install these Debian 12 packages; please have them installed: " +
                                           std::string(each.missing) + "\n"));
    }
}

TEST(InstallMissing, WithoutRootOrSudoItInstallsNothingAndSaysWhatToRunAsRoot)
{
    const struct {
        const char* machine;
        std::vector<std::string> installed;
        std::vector<std::string> requirements;
        const char* reason;
        const char* installs;
    } cases[] = {
        {"with the library for another architecture alone",
         {"libosip2-dev\nArchitecture: i386\nVersion: 5.3.0-2.1\nMulti-Arch: same"},
         {"libosip2-dev", "libcli11-dev | libcli11-fork-dev"},
         "",
         "libosip2-dev libcli11-dev"},
        {"where the first alternative is held, though not installed",
         {"libboost1.81-dev\nStatus: hold ok not-installed"},
         {"libboost1.81-dev | libboost1.74-dev"},
         "",
         "libboost1.74-dev"},
        {"with a held package that conflicts with a new one",
         {"libcli11-fork-dev\nStatus: hold ok installed\nConflicts: libcli11-dev"},
         {"libcli11-dev"},
         "\n libcli11-fork-dev : Conflicts: libcli11-dev but 2.3.2+ds-1 is to be installed\n",
         "libcli11-dev"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.machine);
        Machine machine({.installed = each.installed, .user = User::withoutSudo});

        EXPECT_EQ(machine.installMissing(each.requirements), 1);
        EXPECT_THAT(machine.asked(), IsEmpty());
        const std::string told =
            fmt::format("Cannot install these Debian 12 packages; please have them installed: {}\n"
                        "This machine has no sudo: to install them, run this as root, and then this command again:\n"
                        "    apt-get update && apt-get install --no-install-recommends {}\n",
                        fmt::join(each.requirements, ", "), each.installs);
        EXPECT_THAT(machine.said, EndsWith(told));
        // Before it apt's reason, where apt gave one, and nothing else.
        const std::string before =
            machine.said.substr(0, machine.said.size() - std::min(told.size(), machine.said.size()));
        if (*each.reason == '\0')
            EXPECT_THAT(before, IsEmpty());
        else
            EXPECT_THAT(before, HasSubstr(each.reason));
    }
}

TEST(InstallMissing, LeavesAptAloneWhereEachRequirementIsMet)
{
    const struct {
        const char* machine;
        std::vector<std::string> installed;
    } cases[] = {
        {"with a package of each", {"libboost1.74-dev", "libosip2-dev", "pkg-config"}},
        {"with copies for another architecture beside them",
         {"libboost1.74-dev\nMulti-Arch: same", "libboost1.74-dev\nArchitecture: i386\nMulti-Arch: same",
          "libosip2-dev\nMulti-Arch: same", "libosip2-dev\nArchitecture: i386\nMulti-Arch: same",
          "pkg-config\nMulti-Arch: same", "pkg-config\nArchitecture: i386\nMulti-Arch: same"}},
        {"with a package that provides one",
         {"libboost1.74-dev", "libosip2-dev", "pkgconf\nVersion: 1.8.1-1\nProvides: pkg-config (= 1.8.1-1)"}},
        {"with one whose triggers wait",
         {"libboost1.74-dev", "libosip2-dev\nStatus: install ok triggers-pending\nTriggers-Pending: ldconfig",
          "pkg-config\nStatus: install ok triggers-awaited\nTriggers-Awaited: libosip2-dev"}},
        {"with one for all architectures", {"libboost1.74-dev\nArchitecture: all", "libosip2-dev", "pkg-config"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.machine);
        Machine machine({.installed = each.installed, .user = User::withoutSudo});

        EXPECT_EQ(machine.installMissing({"libboost1.81-dev | libboost1.74-dev", "libosip2-dev", "pkg-config"}), 0)
            << machine.said;
        EXPECT_THAT(machine.asked(), IsEmpty());
        EXPECT_THAT(machine.said, IsEmpty());
    }
}

} // namespace
