#include "encryption/ruvencryptionhandler.h"

namespace ruv {

RuvEncryptionHandler::RuvEncryptionHandler(const std::string& user, const std::string& password,
                                           const std::string& gatewayAddress)
    : m_channel(password, [=](const std::string& body) { return sendMessage(user, gatewayAddress, body); })
{
    const SipEventRule messageNew{.type = sip::kMessageNew, .tid = SIP_RULE_ANY_POSITIVE, .source = gatewayAddress};
    registerForEvent(messageNew, [this](const sip::Event& event) {
        m_channel.onMessageNew({event.requestBody().value_or(""), &event, event.tid, event.type});
    });

    const SipEventRule messageAnswered{.type = sip::kMessageAnswered, .tid = SIP_RULE_ANY_POSITIVE};
    registerForEvent(messageAnswered, [this](const sip::Event& event) { m_channel.onMessageAnswered(event.tid); });
}

RuvEncryptionHandler::~RuvEncryptionHandler()
{
    unregisterAllAndWait();
}

void RuvEncryptionHandler::processRequest(IRequest* request, int parameter, RequestCompletion completion)
{
    m_channel.processRequest(request, parameter, std::move(completion));
}

void RuvEncryptionHandler::processAction(int actionType, int id, RequestCompletion completion)
{
    m_channel.processAction(actionType, id, std::move(completion));
}

void RuvEncryptionHandler::processCommand(std::uint8_t command, const std::string& text, RequestCompletion completion)
{
    m_channel.processCommand(command, text, std::move(completion));
}

} // namespace ruv
