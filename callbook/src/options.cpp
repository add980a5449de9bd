#include "options.h"

#include "panelpath.h"
#include "parse.h"

#include <CLI/CLI.hpp>
#include <fmt/core.h>

namespace callbook {

namespace {

/// Adds options to one group of the help. The variable of `--log-level` is LOG_LEVEL; what `value` holds is the
/// default.
class Group {
public:
    Group(CLI::App& app, std::string title) : m_app(app), m_title(std::move(title)) {}

    void add(const std::string& name, bool& value, const std::string& help)
    {
        const auto parse = [](const std::string& text) { return oxa::parse_bool(text); };
        CLI::Option* option = m_app.add_flag(name)->description(with_default(help, value));
        finish(option->expected(0, 1)->each(store(value, parse))->option_text("[true|false]"));
    }

    template <std::integral T>
    void add(const std::string& name, T& value, const std::string& help)
    {
        finish(m_app.add_option(name)
                   ->description(with_default(help, value))
                   ->each(store(value, oxa::parse_number<T>))
                   ->option_text("NUMBER"));
    }

    void add(const std::string& name, std::string& value, const std::string& help)
    {
        finish(m_app.add_option(name, value, with_default(help, value))->option_text("TEXT"));
    }

    void add(const std::string& name, std::optional<std::string>& value, const std::string& help)
    {
        const auto keep = [&value](const std::string& text) { value = text; };
        finish(m_app.add_option_function<std::string>(name, keep, help)->option_text("TEXT"));
    }

private:
    template <class T>
    static std::string with_default(const std::string& help, const T& value)
    {
        return fmt::format("{} (default: {})", help, value);
    }

    /// CLI11's own conversions take "-1" for an unsigned number, "010" for eight and "7" for true.
    template <class T, class Parse>
    static std::function<void(std::string)> store(T& value, Parse parse)
    {
        return [&value, parse](const std::string& text) {
            const auto parsed = parse(text);
            if (!parsed)
                throw CLI::ValidationError(fmt::format("cannot use \"{}\": {}", text, parsed.error()));
            value = *parsed;
        };
    }

    void finish(CLI::Option* option)
    {
        std::string variable = option->get_lnames().front();
        for (char& letter : variable)
            letter = letter == '-' ? '_' : static_cast<char>(std::toupper(letter));
        option->envname(variable)->group(m_title)->option_text(option->get_option_text() + " ($" + variable + ")");
    }

    CLI::App& m_app;
    std::string m_title;
};

struct Recording {
    std::string db_path = kelo::panelPath("/opt/userdata/devicestack/appData/call-book/call-book.db");
    std::string dest_images_path = kelo::panelPath("/opt/userdata/missedcalls");
    std::string temp_images_path = kelo::panelPath("/tmp/call-book");
    std::int32_t max_image_count = 3;
    bool allow_image_save = true;
    std::int32_t first_image_after_frames = 10;
    bool disable_send_vlo_notification = false;
};

void add_connection(CLI::App& app, Options& options)
{
    oxa::WsConfig& config = options.connection;
    config.ip = "127.0.0.1";
    config.port = 8182;
    config.path = "zub/api";

    Group group(app, "Device-stack service");
    group.add("--ip", config.ip, "Its IPv4 address");
    group.add("--port", config.port, "Its port");
    group.add("--use-wss", config.use_wss, "Use TLS; the certificate must be for \"localhost\" and trusted");
    group.add("--tls-insecure", options.tls_insecure, "Accept every certificate; prefer SSL_CERT_FILE");
    group.add("--username", config.username, "The login, which is sent only if both parts are given");
    group.add("--password", config.password, "Other users can see a command line, so prefer the variable");
    group.add("--ping-monitor-enabled", config.ping_monitor_enabled, "Reconnect when its pings stop");
    group.add("--ping-monitor-interval", config.ping_monitor_interval, "Seconds between two checks");
    group.add("--ping-monitor-is-error-after", config.ping_monitor_is_error_after,
              "Greatest age of the last ping, in seconds");
}

void add_logging(CLI::App& app, Options& options)
{
    options.log_folder_path = kelo::panelPath("/var/log");

    Group group(app, "Log");
    group.add("--log-folder-path", options.log_folder_path, "Folder of call-book.log");
    group.add("--log-level", options.log_level, "Syslog severity, 0 to 8, until the service reports its own");
    group.add("--ignore-log-level-update", options.ignore_log_level_update, "Keep that severity");
    group.add("--log-file-size-limit", options.log_file_size_limit, "Bytes above which the file rolls");
    group.add("--log-files-count", options.log_files_count, "Rolled files to keep");
    group.add("--log-enable-console", options.log_enable_console, "Also log to standard output");
}

void add_recording(CLI::App& app, Recording& recording)
{
    Group group(app, "Accepted without effect, since missed calls are not recorded");
    group.add("--db-path", recording.db_path, "Database file");
    group.add("--dest-images-path", recording.dest_images_path, "Folder of stored images");
    group.add("--temp-images-path", recording.temp_images_path, "Folder of images being taken");
    group.add("--max-image-count", recording.max_image_count, "Images of one call");
    group.add("--allow-image-save", recording.allow_image_save, "Whether images may be stored");
    group.add("--first-image-after-frames", recording.first_image_after_frames, "Frames before the first image");
    group.add("--disable-send-vlo-notification", recording.disable_send_vlo_notification, "No notifications");
}

std::map<std::string, std::string> to_settings(const Recording& recording)
{
    const auto text = [](const auto& value) { return fmt::format("{}", value); };
    return {{"db_path", recording.db_path},
            {"dest_images_path", recording.dest_images_path},
            {"temp_images_path", recording.temp_images_path},
            {"max_image_count", text(recording.max_image_count)},
            {"allow_image_save", text(recording.allow_image_save)},
            {"first_image_after_frames", text(recording.first_image_after_frames)},
            {"disable_send_vlo_notification", text(recording.disable_send_vlo_notification)}};
}

} // namespace

oxa::Result<Options, int> parse_options(int argc, const char* const* argv)
{
    Options options;
    Recording recording;
    CLI::App app("Holds a session with the device-stack service as the application Call-Book, until that service shuts "
                 "down.\nIt does not record missed calls.",
                 "callbook");
    add_connection(app, options);
    add_logging(app, options);
    add_recording(app, recording);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return oxa::failure(app.exit(error));
    }
    options.settings = to_settings(recording);
    return options;
}

} // namespace callbook
