#include "client/ws_listener.h"

#include "debug_form.h"

#include <fmt/core.h>

namespace oxa {

std::string WsEvent::debug_form() const
{
    if (const auto* open = std::get_if<OnOpen>(this))
        return fmt::format("OnOpen({}, {})", open->sender.debug_form(), quote(open->instance_id));
    if (const auto* message = std::get_if<OnMessage>(this))
        return fmt::format("OnMessage({}, {})", message->sender.debug_form(), quote(message->text));
    if (const auto* error = std::get_if<OnError>(this))
        return fmt::format("OnError({})", quote(error->text));
    return "OnClose";
}

} // namespace oxa
