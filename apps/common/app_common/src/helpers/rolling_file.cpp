#include "helpers/rolling_file.h"

#include <cstdio>

namespace oxa {

RollingFile::RollingFile(std::string path, std::string roll_pattern, std::uint64_t size_limit,
                         std::uint32_t rolled_count)
    : m_path(std::move(path)), m_roll_pattern(std::move(roll_pattern)), m_size_limit(size_limit),
      m_rolled_count(rolled_count)
{
    open();
}

void RollingFile::sink_it_(const spdlog::details::log_msg& message)
{
    spdlog::memory_buf_t line;
    formatter_->format(message, line);

    if (!m_is_open)
        open();
    m_file.write(line);
    m_file.flush();
    if (m_file.size() > m_size_limit)
        roll();
}

void RollingFile::open()
{
    m_file.open(m_path);
    m_is_open = true;
}

void RollingFile::roll()
{
    m_file.close();
    m_is_open = false;
    if (m_rolled_count == 0) {
        std::remove(m_path.c_str());
        return;
    }
    for (std::uint32_t index = m_rolled_count - 1; index > 0; --index)
        std::rename(rolled_path(index - 1).c_str(), rolled_path(index).c_str());
    std::rename(m_path.c_str(), rolled_path(0).c_str());
}

std::string RollingFile::rolled_path(std::uint32_t index) const
{
    return std::string(m_roll_pattern).replace(m_roll_pattern.rfind("{}"), 2, std::to_string(index));
}

} // namespace oxa
