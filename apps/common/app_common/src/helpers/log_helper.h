#pragma once

#include "logging.h"

#include <cstdint>
#include <string>

namespace oxa {

/// Sets up the process-wide logger, and lets its level follow the device-stack service's. Not thread-safe: it is
/// shared under a lock. The logger stays when the helper goes.
class LogHelper {
public:
    LogHelper(const std::string& folder, const std::string& app_name, std::int32_t syslog_severity,
              std::uint64_t log_file_size_limit, std::uint32_t log_files_count, bool log_enable_console,
              bool ignore_log_level_update);

    /// Installs the logger. Lines that were written before are lost.
    void init();

    /// A severity outside 0 to 8 turns logging off.
    void update_syslog_level(std::int32_t severity);
    void update_log_level(LevelFilter level);

    struct Logger;

private:
    struct Config;

    /// Falls back to standard output alone if the file cannot be opened.
    Config build_config() const;
    void apply_config();

    LevelFilter m_level;
    std::string m_roll_pattern;
    std::string m_file_path;
    std::uint64_t m_log_file_size_limit;
    Logger* m_handle = nullptr;
    std::uint32_t m_log_files_count;
    bool m_log_enable_console;
    bool m_ignore_log_level_update;
};

} // namespace oxa
