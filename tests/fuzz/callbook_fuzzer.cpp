// The steps are the text frames that the service sends in one session.

#include "app_tasks/processors/custom_message_processor.h"
#include "fuzz.h"
#include "zub_message_processor.h"

#include <nlohmann/json.hpp>

void fuzz::run(std::string_view input)
{
    using namespace oxa;

    logging::max_level = LevelFilter::Trace;
    const auto slot = std::make_shared<SenderSlot>();
    const auto connection = std::make_shared<ConnectionWrapper>();
    ZubMessageProcessor processor({
        .application_id = "Fuzzer",
        .app_name = "Call-Book",
        .sender = slot,
        .connection = connection,
        .app_config = std::make_shared<RwLock<AppConfig>>(),
        .request_handler = std::make_shared<ZubRequestHandler>(slot, connection),
        .channel_count = [](const std::string&) -> std::int8_t { return 1; },
        .custom_processor = std::make_shared<callbook::CustomMessageProcessor>(),
        .close = std::make_shared<std::atomic<bool>>(),
    });

    WsSender sender;
    WsReceiver service(sender);
    processor.on_event(OnOpen{sender, "instance"});
    for (const std::string_view frame : steps(input))
        processor.on_event(OnMessage{sender, std::string(frame)});
    while (const auto request = service.try_receive())
        require(nlohmann::json::accept(request->payload), "every request is JSON");
}
