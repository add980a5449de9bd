#include "encryption/gatewayevents.h"

#include "tracing.h"
#include "utility.h"

namespace ruv {

GatewayEvents::GatewayEvents(const std::string& gatewayAddress)
{
    registerForEvent({.msgClass = BODY_STATE_EVENT, .source = gatewayAddress},
                     [this](const sip::Event& event) { onMessage(event); });
}

GatewayEvents::~GatewayEvents()
{
    unregisterAllAndWait();
}

void GatewayEvents::registerEventHandler(int eventType, const Handler& handler)
{
    const std::lock_guard lock(m_mutex);
    m_eventHandlers[eventType] = handler;
}

void GatewayEvents::onMessage(const sip::Event& event)
{
    const auto body = GatewayEventBody::parse(event.requestBody().value_or(""));
    if (!body) {
        TRACE(Debug) << "event without a type";
        return;
    }
    TRACE(Info) << "get event" << Trace::Value("event type", body->type);

    const bool taken = takeValue(*body);
    if (const Handler handler = handlerFor(body->type))
        handler(this);
    else if (!taken)
        TRACE(Debug) << "Event received but not handled" << Trace::Value("type", body->type);
}

bool GatewayEvents::takeValue(const GatewayEventBody& body)
{
    switch (body.type) {
    case GATEWAY_EVENT_STATUS_SET:
    case GATEWAY_EVENT_STATUS_CLEARED:
        m_statusFlag = body.type == GATEWAY_EVENT_STATUS_SET;
        return true;
    case GATEWAY_EVENT_CAMERA_CHANGED:
        if (const auto camera = kelo::Utility::scanNumber<int>(body.text))
            m_actualCamera = *camera;
        else
            TRACE(Error) << "camera id parse error" << Trace::Value("temp", body.text);
        TRACE(Debug) << "Camera change event" << Trace::Value("m_actualCamera", getActualCamera());
        return true;
    default:
        return false;
    }
}

GatewayEvents::Handler GatewayEvents::handlerFor(int eventType)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_eventHandlers.find(eventType);
    return entry == m_eventHandlers.end() ? Handler() : entry->second;
}

} // namespace ruv
