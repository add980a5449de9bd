#include "app_tasks/call_book_app.h"

#include "app_tasks/processors/custom_message_processor.h"
#include "client/ws_queued_listener.h"
#include "helpers/sync_helper.h"
#include "zub_message_processor.h"

namespace callbook {

using namespace oxa;

namespace {

constexpr std::string_view kLogTarget = "callbook::app_tasks::call_book_app";

void log_image_settings(const AppConfig& config)
{
    LOG(Debug,
        "CallBookApp::create_listener - max_image_count: {}, first_image_after_frames: {}, temp_images_path: {}, "
        "dest_images_path: {}, disable_send_vlo_notification: {}",
        debug_form(config.get_number("max_image_count")), debug_form(config.get_number("first_image_after_frames")),
        debug_form(config.get_string("temp_images_path")), debug_form(config.get_string("dest_images_path")),
        debug_form(config.get_bool("disable_send_vlo_notification")));
}

} // namespace

std::shared_ptr<WsListener> CallBookApp::create_listener(SharedFlag close_requested)
{
    log_image_settings(*obtain_rw_read_lock(*m_app_config));

    const auto sender = std::make_shared<SenderSlot>();
    const auto connection = std::make_shared<ConnectionWrapper>();
    const auto processor = std::make_shared<ZubMessageProcessor>(ZubMessageProcessor::Setup{
        .application_id = "JroCallBookApp",
        .app_name = "Call-Book",
        .sender = sender,
        .connection = connection,
        .app_config = m_app_config,
        .request_handler = std::make_shared<ZubRequestHandler>(sender, connection),
        .channel_count = [](const std::string&) -> std::int8_t { return 1; },
        .custom_processor = std::make_shared<CustomMessageProcessor>(),
        .close = std::move(close_requested),
    });
    return std::make_shared<WsQueuedListener>([processor](WsEvent event) { processor->on_event(std::move(event)); });
}

} // namespace callbook
