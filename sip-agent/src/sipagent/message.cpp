#include "sipagent/message.h"

#include "sipagent/headers.h"

namespace sip {

namespace {

void freeBodies(osip_message& message)
{
    osip_list_special_free(&message.bodies, [](void* each) { osip_body_free(static_cast<osip_body_t*>(each)); });
}

} // namespace

void freeMessage(osip_message* message)
{
    osip_message_free(message);
}

std::optional<std::string> bodyOf(const osip_message& message)
{
    const auto* body = static_cast<const osip_body_t*>(osip_list_get(&message.bodies, 0));
    if (!body || !body->body)
        return std::nullopt;
    return std::string(body->body, body->length);
}

bool isSdp(const osip_content_type_t* type)
{
    return type && equalsIgnoringCase(view(type->type), "application") &&
           equalsIgnoringCase(view(type->subtype), "sdp");
}

Sdp parseSdp(const std::string& text)
{
    sdp_message_t* parsed = nullptr;
    if (hasTooManyElementsOfDescription(text) || sdp_message_init(&parsed) != OSIP_SUCCESS)
        return nullptr;
    Sdp sdp(parsed, sdp_message_free);

    // oSIP steps over a line end without looking, and so past the end of a text that is cut short.
    const std::string padded = text + std::string(4, '\0');
    return sdp_message_parse(parsed, padded.c_str()) == OSIP_SUCCESS ? sdp : nullptr;
}

Sdp sdpOf(const osip_message& message)
{
    const auto body = isSdp(message.content_type) ? bodyOf(message) : std::nullopt;
    return body ? parseSdp(*body) : nullptr;
}

void setBody(osip_message& message, const char* contentType, std::string_view body)
{
    osip_message_set_body(&message, body.data(), body.size());
    osip_message_set_content_type(&message, contentType);
}

void replaceBody(osip_message& message, std::string_view body)
{
    freeBodies(message);
    osip_message_set_body(&message, body.data(), body.size());
}

void dropBody(osip_message& message)
{
    freeBodies(message);
    osip_free(message.message);
    message.message = nullptr;
    message.message_length = 0;
    osip_message_force_update(&message);
}

void addHeader(osip_message& message, const char* name, const std::string& value)
{
    osip_message_set_header(&message, name, value.c_str());
}

void addHeaders(osip_message& message, const Headers& headers)
{
    for (const auto& [name, value] : headers)
        addHeader(message, name, value);
}

Message clone(const osip_message* message)
{
    osip_message_t* copy = nullptr;
    if (!message || osip_message_clone(message, &copy) != OSIP_SUCCESS)
        return nullptr;
    return Message(copy);
}

std::string toText(osip_message& message)
{
    char* text = nullptr;
    std::size_t length = 0;
    if (osip_message_to_str(&message, &text, &length) != OSIP_SUCCESS)
        return {};
    return {OsipText(text).get(), length};
}

std::string toText(sdp_message& sdp)
{
    return written(sdp_message_to_str, &sdp);
}

} // namespace sip
