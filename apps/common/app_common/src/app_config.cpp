#include "app_config.h"

#include "parse.h"

namespace oxa {

std::optional<std::int32_t> AppConfig::get_number(const std::string& key) const
{
    const auto number = parse_number<std::int32_t>(get_string(key).value_or(""));
    return number ? std::optional(*number) : std::nullopt;
}

std::optional<bool> AppConfig::get_bool(const std::string& key) const
{
    const auto flag = parse_bool(get_string(key).value_or(""));
    return flag ? std::optional(*flag) : std::nullopt;
}

std::optional<std::string> AppConfig::get_string(const std::string& key) const
{
    const auto found = config.find(key);
    return found != config.end() ? std::optional(found->second) : std::nullopt;
}

void AppConfig::update_syslog_level(std::int32_t severity)
{
    if (log_helper)
        log_helper->write()->update_syslog_level(severity);
}

} // namespace oxa
