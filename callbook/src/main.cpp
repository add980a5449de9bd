#include "app_tasks/call_book_app.h"
#include "application.h"
#include "options.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <csignal>

namespace {

using namespace oxa;

std::unique_ptr<WsConnection> make_connection(const callbook::Options& options)
{
    return std::make_unique<WsConnection>(options.tls_insecure ? TlsConfig(NoCertificateVerification{}) : TlsConfig(),
                                          options.connection, to_string(boost::uuids::random_generator()()));
}

void run(const callbook::Options& options)
{
    LogHelper log_helper(options.log_folder_path, "call-book", options.log_level, options.log_file_size_limit,
                         options.log_files_count, options.log_enable_console, options.ignore_log_level_update);
    log_helper.init();
    init_panic_hook();

    const AppConfig config{options.settings, std::make_shared<RwLock<LogHelper>>(std::move(log_helper))};
    const auto task = std::make_shared<SharedAppTask::element_type>(
        std::make_unique<callbook::CallBookApp>(std::make_shared<RwLock<AppConfig>>(config)));
    Application({task}, make_connection(options), std::make_shared<AppConfig>(config)).run();
}

} // namespace

int main(int argc, char** argv)
{
    // Losing the reader of the console output must not end the program.
    std::signal(SIGPIPE, SIG_IGN);

    const auto options = callbook::parse_options(argc, argv);
    if (!options)
        return options.error();
    return run_reporting_panic([&] { run(*options); }) ? EXIT_SUCCESS : EXIT_FAILURE;
}
