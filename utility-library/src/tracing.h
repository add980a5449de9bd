#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

/// One trace line, from any thread. Nothing behind the macro is evaluated while the level is off.
///
///     TRACE(Info) << "connected" << Trace::Value("id", id);
#define TRACE(level) TRACE_IF(Trace::getLevel() >= Trace::level, Trace::level, 0)

/// A line of a category, which is also written only while a configured mask enables that category.
///
///     TRACE_TAG(Verbose, kDispatcher) << "post message";
#define TRACE_TAG(level, category)                                                                                     \
    TRACE_IF(Trace::isEnabled(Trace::level, Trace::category), Trace::level, Trace::category.tag)

#define TRACE_IF(condition, level, tag)                                                                                \
    !(condition) ? void() : Trace::Emitter{} & TraceLine(level, __FILE__, __LINE__, tag)

namespace Trace {

/// A line is written while the current level is at least its own.
enum Level : int { All, Fatal, Error, Warn, Info, Debug, Verbose };

/// Bits 16 to 19 name a group, bits 0 to 15 the categories within it.
using CategoryMask = std::uint32_t;

struct Category {
    const char* tag;
    CategoryMask mask; ///< 0: tested by level only
};

inline constexpr Category kDsClient{"DSCLIENT", 0x80001};
inline constexpr Category kDispatcher{"DISPATCHER", 0x80002};
inline constexpr Category kTracing{"TRACING", 0x80004};
inline constexpr Category kZubUtil{"ZUBUTIL", 0x80010};
inline constexpr Category kStateMachineLib{"STATE_MACHINE_LIB", 0x80020};
inline constexpr Category kTimeHelper{"TIME_HELPER", 0x80040};
inline constexpr Category kStateMachine{"STATE_MACHINE", 0x20400};
inline constexpr Category kGStreamer{"GSTREAMER", 0};

namespace detail {
inline std::atomic<int> currentLevel = Info;
}

inline int getLevel()
{
    return detail::currentLevel.load(std::memory_order_relaxed);
}

bool isMaskEnabled(CategoryMask mask);

inline bool isEnabled(int level, const Category& category)
{
    return getLevel() >= level && (category.mask == 0 || isMaskEnabled(category.mask));
}

void setLevel(int level);
void setMask(CategoryMask mask);
void setMasks(const std::vector<CategoryMask>& masks);
void setSyslog(bool toSyslog);
void setColoursOff(bool off);
void setColourAllLevels(bool all);
bool isColourAllLevels();

/// "FATAL" to "VERBOSE"; empty for any other level.
const char* levelName(int level);

/// Closes the system log and opens it again under `identity`.
void openSyslog(const std::string& identity);
void closeSyslog();

/// A piece of a line. One with a level is left out while the current level is below it.
class BaseSnippet {
public:
    virtual ~BaseSnippet() = default;

    virtual std::string getText() const { return m_text; }
    int getLevel() const { return m_level; }

protected:
    explicit BaseSnippet(int level) : m_level(level) {}

    std::string m_text;

private:
    int m_level;
};

/// ", name = value". Booleans print as 1 or 0, enumerators as their number, pointers as their address.
class Value : public BaseSnippet {
public:
    Value(const char* name, std::string_view value, int level = All);
    Value(const char* name, const char* value, int level = All);
    Value(const char* name, const void* value, int level = All);
    Value(const char* name, double value, int level = All);

    template <class T>
    Value(const char* name, T value, int level = All) requires std::is_integral_v<T>
        : Value(name, std::to_string(value), level)
    {
    }

    template <class T>
    Value(const char* name, T value, int level = All) requires std::is_enum_v<T>
        : Value(name, static_cast<std::underlying_type_t<T>>(value), level)
    {
    }
};

/// printf-style text of at most 255 characters, with no separator in front.
class ValueFormat : public BaseSnippet {
public:
    [[gnu::format(printf, 2, 4)]] ValueFormat(const char* format, int level, ...);
};

} // namespace Trace

/// One line under construction. Write it through TRACE or TRACE_TAG.
class TraceLine {
public:
    TraceLine(int level, const char* file, int line, int numericTag);
    TraceLine(int level, const char* file, int line, const char* tag);

    /// Appends a blank and the text.
    TraceLine& operator<<(std::string_view text);
    TraceLine& operator<<(const char* text);
    TraceLine& operator<<(const Trace::BaseSnippet& snippet);

    bool isAtLeast(int level) const { return m_level >= level; }

    /// Writes the line in one piece.
    void emit() const;

private:
    int m_level;
    bool m_toSyslog;
    std::string m_message;
    std::string m_trailer;
};

namespace Trace {

/// Ends a trace statement: `&` binds less tightly than `<<`, so it sees the finished line.
struct Emitter {
    void operator&(const TraceLine& line) const { line.emit(); }
};

} // namespace Trace
