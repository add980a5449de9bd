#include "tracing.h"

#include "threadname.h"
#include "writeall.h"

#include <fmt/format.h>
#include <pthread.h>
#include <syslog.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

struct LevelInfo {
    const char* name;
    int syslogPriority;
    const char* colour;
};

constexpr int kNotLogged = -1;
constexpr const char* kRed = "\x1b[1;31m";
constexpr const char* kYellow = "\x1b[1;33m";
constexpr const char* kCyan = "\x1b[1;36m";
constexpr const char* kReset = "\x1b[0;39;49m";

constexpr std::array<LevelInfo, 7> kLevels{{
    {"ALL", kNotLogged, kReset},
    {"FATAL", LOG_EMERG, kRed},
    {"ERROR", LOG_ERR, kRed},
    {"WARN", LOG_WARNING, kYellow},
    {"INFO", LOG_INFO, kReset},
    {"DEBUG", LOG_DEBUG, kCyan},
    {"VERBOSE", LOG_DEBUG, kCyan},
}};

// All of this is constant-initialised and has nothing to destroy, so threads may trace at any time of the process.
std::atomic<std::uint64_t> enabledCategories;
std::atomic<bool> syslogSelected;
std::atomic<bool> coloursOff;
std::atomic<bool> colourAllLevels;
std::array<char, 256> syslogIdentity;
std::mutex outputMutex;

// A forked child must not inherit the mutex, or a lock of the C library taken under it, from a thread it lacks.
[[maybe_unused]] const int forkHandlers =
    pthread_atfork([] { outputMutex.lock(); }, [] { outputMutex.unlock(); }, [] { outputMutex.unlock(); });

const LevelInfo& levelInfo(int level)
{
    return kLevels[level >= Trace::All && level <= Trace::Verbose ? level : Trace::All];
}

/// A mask's categories, once for each of its four groups. Any list of masks folds into one such word.
std::uint64_t spreadByGroup(Trace::CategoryMask mask)
{
    std::uint64_t spread = 0;
    for (int group = 0; group < 4; ++group) {
        if (mask & (0x10000U << group))
            spread |= std::uint64_t{mask & 0xFFFFU} << (16 * group);
    }
    return spread;
}

bool isColoured(int level)
{
    return !coloursOff && (colourAllLevels || (level >= Trace::Fatal && level <= Trace::Warn));
}

std::string timeOfDay()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    {
        const std::lock_guard lock(outputMutex);
        localtime_r(&seconds, &local);
    }
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return fmt::format("{}:{:03}", text, duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
}

const char* orEmpty(const char* text)
{
    return text ? text : "";
}

} // namespace

namespace Trace {

bool isMaskEnabled(CategoryMask mask)
{
    return (enabledCategories.load(std::memory_order_relaxed) & spreadByGroup(mask)) != 0;
}

void setLevel(int level)
{
    detail::currentLevel = level;
}

void setMask(CategoryMask mask)
{
    setMasks({mask});
}

void setMasks(const std::vector<CategoryMask>& masks)
{
    std::uint64_t categories = 0;
    for (const CategoryMask mask : masks)
        categories |= spreadByGroup(mask);
    enabledCategories = categories;
}

void setSyslog(bool toSyslog)
{
    syslogSelected = toSyslog;
}

void setColoursOff(bool off)
{
    coloursOff = off;
}

void setColourAllLevels(bool all)
{
    colourAllLevels = all;
}

bool isColourAllLevels()
{
    return colourAllLevels;
}

const char* levelName(int level)
{
    return level >= Fatal && level <= Verbose ? kLevels[level].name : "";
}

void openSyslog(const std::string& identity)
{
    const std::lock_guard lock(outputMutex);
    closelog();
    syslogIdentity.fill('\0');
    identity.copy(syslogIdentity.data(), syslogIdentity.size() - 1);
    openlog(syslogIdentity.data(), LOG_PID | LOG_CONS | LOG_NDELAY, LOG_LOCAL1);
}

void closeSyslog()
{
    const std::lock_guard lock(outputMutex);
    closelog();
}

Value::Value(const char* name, std::string_view value, int level) : BaseSnippet(level)
{
    m_text = fmt::format(", {} = {}", orEmpty(name), value);
}

Value::Value(const char* name, const char* value, int level) : Value(name, std::string_view(orEmpty(value)), level) {}

Value::Value(const char* name, const void* value, int level) : Value(name, fmt::format("{}", value), level) {}

Value::Value(const char* name, double value, int level) : Value(name, fmt::format("{:g}", value), level) {}

ValueFormat::ValueFormat(const char* format, int level, ...) : BaseSnippet(level)
{
    char text[256] = {};
    va_list arguments;
    va_start(arguments, level);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    m_text = text;
}

} // namespace Trace

TraceLine::TraceLine(int level, const char* file, int line, int numericTag)
    : TraceLine(level, file, line, numericTag > 0 ? fmt::format(":{:x}", numericTag).c_str() : "")
{
}

TraceLine::TraceLine(int level, const char* file, int line, const char* tag)
    : m_level(level), m_toSyslog(syslogSelected)
{
    // The line's pieces are evaluated after this, and many of them report errno.
    const int error = errno;
    if (m_toSyslog) {
        m_message = fmt::format("{}|{}:{}:{}| ", levelInfo(level).name, orEmpty(file), line, kelo::threadName());
    } else {
        const bool coloured = isColoured(level);
        m_message = fmt::format("{}[{}] ({}) ({:>16}) {:>7}:{}\t|", coloured ? levelInfo(level).colour : "",
                                timeOfDay(), getpid(), kelo::threadName(), Trace::levelName(level), orEmpty(tag));
        m_trailer = fmt::format("| {}:{}{}\n", orEmpty(file), line, coloured ? kReset : "");
    }
    errno = error;
}

TraceLine& TraceLine::operator<<(std::string_view text)
{
    m_message.append(" ").append(text);
    return *this;
}

TraceLine& TraceLine::operator<<(const char* text)
{
    return *this << std::string_view(orEmpty(text));
}

TraceLine& TraceLine::operator<<(const Trace::BaseSnippet& snippet)
{
    const int level = snippet.getLevel();
    if (level > Trace::All && level < m_level) {
        kelo::writeAll(STDOUT_FILENO, fmt::format("WARN: loglevel wrong: {} >= {} for message: {}\n", level, m_level,
                                                  snippet.getText()));
    }
    if (Trace::getLevel() >= level)
        m_message += snippet.getText();
    return *this;
}

void TraceLine::emit() const
{
    const std::lock_guard lock(outputMutex);
    if (!m_toSyslog)
        kelo::writeAll(STDOUT_FILENO, m_message + m_trailer);
    else if (const int priority = levelInfo(m_level).syslogPriority; priority != kNotLogged)
        syslog(priority, "%s", m_message.c_str());
}
