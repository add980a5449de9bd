#pragma once

#include "client/ws_config.h"

#include <map>

namespace callbook {

/// What the command line and the environment say.
struct Options {
    oxa::WsConfig connection;
    bool tls_insecure = false;

    std::string log_folder_path;
    std::int32_t log_level = 6;
    std::uint64_t log_file_size_limit = 240000;
    std::uint32_t log_files_count = 1;
    bool log_enable_console = false;
    bool ignore_log_level_update = false;

    std::map<std::string, std::string> settings; ///< for `AppConfig`
};

/// The options, or the status to exit with once the help or a complaint has been printed.
oxa::Result<Options, int> parse_options(int argc, const char* const* argv);

} // namespace callbook
