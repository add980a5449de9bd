#pragma once

#include "message_model/event.h"
#include "message_model/field.h"
#include "message_model/response.h"
#include "result.h"

namespace oxa {

using InboundMessage = std::variant<FieldNode, ResponseNode, EventNode>;

namespace ZubMessages {

/// Reads one text frame, whatever its bytes: all of it or nothing. Never throws and never logs.
Result<InboundMessage, ZubMessageError> from_str(const std::string& text);

} // namespace ZubMessages

} // namespace oxa
