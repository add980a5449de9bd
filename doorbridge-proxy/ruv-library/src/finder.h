#pragma once

#include "gateway.h"
#include "udpsocket.h"

namespace ruv {

/// Finds gateways on the local network by UDP broadcast. It listens for as long as it exists.
class Finder {
public:
    /// Runs on the finder's own thread, for every reply, repeated ones too.
    using Callback = std::function<void(std::shared_ptr<Gateway>)>;

    Finder();

    /// Sends one probe. The callback replaces that of an earlier scan.
    void scan(Callback onGatewayFound);

private:
    void onReply(const std::vector<char>& bytes);

    std::mutex m_mutex; ///< guards `m_onGatewayFound`
    Callback m_onGatewayFound;
    UdpSocket m_socket; ///< last, so that its thread ends first
};

} // namespace ruv
