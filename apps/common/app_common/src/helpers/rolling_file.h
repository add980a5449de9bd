#pragma once

#include <spdlog/details/file_helper.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

namespace oxa {

/// A log file that rolls after the line that takes it above its limit, into files numbered from 0. (spdlog's own rolls
/// before that line and counts from 1.) Not thread-safe.
class RollingFile : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
public:
    /// The last "{}" of `roll_pattern` stands for the number. Throws if the file cannot be opened.
    RollingFile(std::string path, std::string roll_pattern, std::uint64_t size_limit, std::uint32_t rolled_count);

private:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override {}

    void open();
    void roll();
    std::string rolled_path(std::uint32_t index) const;

    std::string m_path;
    std::string m_roll_pattern;
    std::uint64_t m_size_limit;
    std::uint32_t m_rolled_count;
    spdlog::details::file_helper m_file;
    bool m_is_open = false;
};

} // namespace oxa
