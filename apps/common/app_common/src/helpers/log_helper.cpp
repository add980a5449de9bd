#include "helpers/log_helper.h"

#include "helpers/rolling_file.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <array>
#include <cstdio>
#include <mutex>

namespace oxa {

/// The outputs, of which at least one is there.
struct LogHelper::Config {
    spdlog::sink_ptr console;
    spdlog::sink_ptr fileout;
};

struct LogHelper::Logger {
    std::mutex mutex; ///< held for each line, and while the outputs are replaced
    Config config;
};

namespace {

constexpr std::string_view kLogTarget = "oxa_app_common::helpers::log_helper";
constexpr const char* kPattern = "|%Y-%m-%d %H:%M:%S.%e|%*|[%n] %v";
constexpr std::array kFilterNames = {"Off", "Error", "Warn", "Info", "Debug", "Trace"};
constexpr std::array kSpdlogLevels = {spdlog::level::off,  spdlog::level::err,   spdlog::level::warn,
                                      spdlog::level::info, spdlog::level::debug, spdlog::level::trace};

/// The pattern's "%*".
struct LevelName : spdlog::custom_flag_formatter {
    void format(const spdlog::details::log_msg& message, const std::tm&, spdlog::memory_buf_t& line) override
    {
        constexpr std::array<std::string_view, 5> kBySpdlogLevel = {"TRACE", "DEBUG", "INFO ", "WARN ", "ERROR"};
        line.append(kBySpdlogLevel.at(message.level));
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelName>(); }
};

template <class Sink, class... Arguments>
spdlog::sink_ptr make_output(const Arguments&... arguments)
{
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<LevelName>('*').set_pattern(kPattern);
    const spdlog::sink_ptr output = std::make_shared<Sink>(arguments...);
    output->set_formatter(std::move(formatter));
    return output;
}

LevelFilter to_level_filter(std::int32_t severity)
{
    using enum LevelFilter;
    constexpr std::array kBySeverity = {Error, Error, Error, Error, Warn, Info, Info, Debug, Trace};
    return severity >= 0 && severity < std::ssize(kBySeverity) ? kBySeverity[severity] : Off;
}

/// Never destroyed: detached threads may write while the process ends.
LogHelper::Logger& logger()
{
    static auto* const instance = new LogHelper::Logger;
    return *instance;
}

} // namespace

void logging::write(LevelFilter level, std::string_view target, std::string_view message)
{
    const std::lock_guard lock(logger().mutex);
    const spdlog::details::log_msg line(target, kSpdlogLevels[static_cast<int>(level)], message);
    for (const auto& output : {logger().config.console, logger().config.fileout}) {
        try {
            if (output)
                output->log(line);
        } catch (const spdlog::spdlog_ex&) {
            // A full disk costs this line and no more.
        }
    }
}

LogHelper::LogHelper(const std::string& folder, const std::string& app_name, std::int32_t syslog_severity,
                     std::uint64_t log_file_size_limit, std::uint32_t log_files_count, bool log_enable_console,
                     bool ignore_log_level_update)
    : m_level(to_level_filter(syslog_severity)), m_roll_pattern(folder + "/" + app_name + ".{}.log"),
      m_file_path(folder + "/" + app_name + ".log"), m_log_file_size_limit(log_file_size_limit),
      m_log_files_count(log_files_count), m_log_enable_console(log_enable_console),
      m_ignore_log_level_update(ignore_log_level_update)
{
}

void LogHelper::init()
{
    m_handle = &logger();
    apply_config();
}

void LogHelper::update_syslog_level(std::int32_t severity)
{
    LOG(Info, "LogHelper::update_syslog_level - New level: {}", severity);
    update_log_level(to_level_filter(severity));
}

void LogHelper::update_log_level(LevelFilter level)
{
    LOG(Info, "LogHelper::update_log_level - New level: {}, Ignore update: {}", kFilterNames[static_cast<int>(level)],
        m_ignore_log_level_update);
    if (m_ignore_log_level_update || !m_handle)
        return;
    m_level = level;
    apply_config();
}

LogHelper::Config LogHelper::build_config() const
{
    Config config;
    try {
        config.fileout =
            make_output<RollingFile>(m_file_path, m_roll_pattern, m_log_file_size_limit, m_log_files_count);
    } catch (const spdlog::spdlog_ex& error) {
        std::printf("Cannot create log File!!!!! %s\n", error.what());
        std::fflush(stdout);
    }
    if (m_log_enable_console || !config.fileout)
        config.console = make_output<spdlog::sinks::stdout_sink_st>();
    return config;
}

void LogHelper::apply_config()
{
    // Built under the lock, or the old output could roll the file away from under the new one.
    const std::lock_guard lock(m_handle->mutex);
    m_handle->config = build_config();
    logging::max_level = m_level;
}

} // namespace oxa
