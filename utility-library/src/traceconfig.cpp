#include "traceconfig.h"

#include "panelpath.h"
#include "threadname.h"
#include "uniquefd.h"
#include "utility.h"

#include <fmt/format.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

namespace Trace {

namespace {

constexpr const char* kConfigFile = "/opt/userdata/trace_config";

struct Watcher {
    pid_t process = getpid();
    kelo::UniqueFd inotify{inotify_init1(IN_CLOEXEC)};
    kelo::UniqueFd wakeUp{eventfd(0, EFD_CLOEXEC)};
    std::thread thread;
};

std::atomic<bool> running = true;

// Not a scoped owner: a forked child has the pointer but not the thread, and must neither join nor destroy it.
Watcher* watcher = nullptr;

std::mutex nameMutex;
std::string applicationName;

[[maybe_unused]] const int forkHandlers =
    pthread_atfork([] { nameMutex.lock(); }, [] { nameMutex.unlock(); }, [] { nameMutex.unlock(); });

bool isThisApplication(const std::string& name)
{
    const std::lock_guard lock(nameMutex);
    return name == applicationName;
}

bool consistsOf(const std::string& text, const char* characters)
{
    return !text.empty() && text.find_first_not_of(characters) == std::string::npos;
}

/// A line that begins with a separator has an empty first field.
std::vector<std::string> splitFields(const std::string& line)
{
    std::vector<std::string> fields;
    for (std::size_t start = 0; start != std::string::npos;) {
        const std::size_t end = line.find_first_of(" \t", start);
        fields.push_back(line.substr(start, end - start));
        start = line.find_first_not_of(" \t", end);
    }
    return fields;
}

std::vector<CategoryMask> parseMasks(const std::string& field)
{
    std::vector<CategoryMask> masks;
    for (const std::string& piece : kelo::Utility::split(field + ",", ',')) {
        errno = 0;
        const unsigned long mask = std::strtoul(piece.c_str(), nullptr, 16);
        masks.push_back(errno == ERANGE ? 0 : static_cast<CategoryMask>(mask));
    }
    return masks;
}

void watchConfig(const Watcher& self)
{
    kelo::setThreadName("trace_config");
    TRACE_TAG(Verbose, kTracing) << "start trace config thread";

    while (running) {
        pollfd inputs[] = {{self.inotify.get(), POLLIN, 0}, {self.wakeUp.get(), POLLIN, 0}};
        if (poll(inputs, std::size(inputs), -1) < 0) {
            if (errno != EINTR)
                TRACE(Error) << ValueFormat("poll failed: %s", All, std::strerror(errno));
            continue;
        }
        inotify_event event{};
        if ((inputs[0].revents & POLLIN) && read(self.inotify.get(), &event, sizeof event) == sizeof event &&
            event.wd != -1 && (event.mask & IN_MODIFY))
            readConfig();
    }
    closeSyslog();
}

// Defined last, so that it runs before anything the watcher uses is destroyed.
const struct ShutdownAtExit {
    ~ShutdownAtExit() { shutdown(); }
} shutdownAtExit;

} // namespace

void init(const std::string& appName)
{
    openSyslog(appName);
    {
        const std::lock_guard lock(nameMutex);
        applicationName = kelo::Utility::lowerCase(appName);
    }
    if (watcher || appName.empty())
        return;

    // Watch first, so that a change between the first read and the thread's start is not missed.
    watcher = new Watcher;
    inotify_add_watch(watcher->inotify.get(), kelo::panelPath(kConfigFile).c_str(), IN_MODIFY);
    readConfig();
    setColoursOff(!isatty(STDOUT_FILENO));
    watcher->thread = std::thread(watchConfig, std::cref(*watcher));
}

void shutdown()
{
    running = false;
    if (!watcher || watcher->process != getpid())
        return;
    eventfd_write(watcher->wakeUp.get(), 1);
    watcher->thread.join();
    delete std::exchange(watcher, nullptr);
}

bool readConfig()
{
    TRACE_TAG(Verbose, kTracing) << "some changes";
    std::ifstream file(kelo::panelPath(kConfigFile));
    for (std::string line; std::getline(file, line);) {
        const Config entry = parseConfigLine(line, true);
        if (entry.appName.empty())
            continue;
        setMasks(entry.masks);
        setSyslog(entry.toSyslog);
        setLevel(entry.level);
        return true;
    }
    return false;
}

Config parseConfigLine(std::string line, bool matchName)
{
    const auto fields = splitFields(kelo::Utility::lowerCase(std::move(line)));
    if (fields.size() < 4)
        return {};
    const auto& [name, level, masks, toSyslog] = std::tie(fields[0], fields[1], fields[2], fields[3]);
    if (name.empty() || (matchName && !isThisApplication(name)))
        return {};
    if (!consistsOf(level, "0123456789") || !consistsOf(toSyslog, "01"))
        return {};

    TRACE_TAG(Verbose, kTracing) << "found entry" << Value("appName", name);
    TRACE_TAG(Verbose, kTracing) << "set level" << Value("level", level);
    TRACE_TAG(Verbose, kTracing) << "set mask" << Value("masks", masks);
    TRACE_TAG(Verbose, kTracing) << "set syslog" << Value("toSyslog", toSyslog);
    return {.appName = name,
            .level = std::clamp<int>(kelo::Utility::parseNumber<int>(level).value_or(Verbose), Fatal, Verbose),
            .masks = parseMasks(masks),
            .toSyslog = toSyslog.find('1') != std::string::npos};
}

std::string formatConfigLine(const Config& entry)
{
    const std::string masks = entry.masks.empty() ? "00000" : fmt::format("{:x}", fmt::join(entry.masks, ","));
    return fmt::format("{:<18} {}        {}        {:d}", entry.appName, entry.level, masks, entry.toSyslog);
}

std::list<Config> readAllConfigs()
{
    std::list<Config> entries;
    std::ifstream file(kelo::panelPath(kConfigFile));
    for (std::string line; std::getline(file, line);) {
        if (Config entry = parseConfigLine(line, false); !entry.appName.empty())
            entries.push_back(std::move(entry));
    }
    return entries;
}

void writeConfig(const Config& entry)
{
    const std::string path = kelo::panelPath(kConfigFile);
    std::ifstream file(path);
    if (!file)
        return;

    std::string content;
    bool replaced = false;
    for (std::string line; std::getline(file, line);) {
        const bool replace = !replaced && parseConfigLine(line, false).appName == entry.appName;
        content += (replace ? formatConfigLine(entry) : line) + "\n";
        replaced = replaced || replace;
    }
    if (!replaced)
        content += formatConfigLine(entry) + "\n";

    // In place: the watchers follow the file, not its name.
    std::ofstream(path) << content;
}

void setRunning()
{
    running = true;
}

bool isRunning()
{
    return running;
}

} // namespace Trace
