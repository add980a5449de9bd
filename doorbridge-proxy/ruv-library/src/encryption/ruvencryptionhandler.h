#pragma once

#include "encryption/configurationchannel.h"
#include "sip/sipbaseeventhandler.h"

namespace ruv {

/// The configuration channel to one gateway, carried in SIP MESSAGEs. A MESSAGE from any other address is ignored.
/// Any thread may use it; `ConfigurationChannel` describes the operations.
class RuvEncryptionHandler : public SipBaseEventHandler {
public:
    RuvEncryptionHandler(const std::string& user, const std::string& password, const std::string& gatewayAddress);
    /// Waits for what other threads are doing in it, so hold no lock that a completion or an item's callback takes.
    ~RuvEncryptionHandler() override;

    void processRequest(IRequest* request, int parameter, RequestCompletion completion);
    void processAction(int actionType, int id, RequestCompletion completion);
    void processCommand(std::uint8_t command, const std::string& text, RequestCompletion completion);

    unsigned getNrOfRunningRequests() const { return m_channel.getNrOfRunningRequests(); }
    void setRegisterId(int id) { m_channel.setRegisterId(id); }
    void lockForDismission() { m_channel.lockForDismission(); }
    void abandonActions() { m_channel.abandonActions(); }

private:
    ConfigurationChannel m_channel;
};

} // namespace ruv
