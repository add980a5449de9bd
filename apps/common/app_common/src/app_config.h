#pragma once

#include "guarded.h"
#include "helpers/log_helper.h"
#include "record_layout.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace oxa {

/// The program's start-up settings. A getter gives nothing for a missing key and for a text that is not of its type.
struct AppConfig {
    std::map<std::string, std::string> config;
    std::shared_ptr<RwLock<LogHelper>> log_helper; ///< may be empty

    std::optional<std::int32_t> get_number(const std::string& key) const;
    std::optional<bool> get_bool(const std::string& key) const;
    std::optional<std::string> get_string(const std::string& key) const;

    void update_syslog_level(std::int32_t severity);

    static constexpr auto layout() { return RecordLayout("AppConfig", member("config", &AppConfig::config)); }
};

using SharedAppConfig = std::shared_ptr<RwLock<AppConfig>>;

} // namespace oxa
