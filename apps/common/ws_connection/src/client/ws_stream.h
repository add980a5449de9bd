#pragma once

#include "client/tls_config.h"
#include "client/ws_config.h"
#include "outgoing_queue.h"
#include "uniquefd.h"

#include <vector>

namespace oxa {

struct HandshakeAnswer {
    unsigned status;
    std::string reason;
    std::vector<std::string> header_names; ///< in lower case, one for each value, equal names together
};

/// The client's end of one websocket, plain or over TLS. One thread; every call blocks, without a time-out.
class WsStream {
public:
    using Receive = std::function<void(WsMessage)>;

    /// Both take a connected TCP socket. The second runs the TLS handshake.
    static Result<std::unique_ptr<WsStream>> plain(kelo::UniqueFd socket);
    static Result<std::unique_ptr<WsStream>> tls(kelo::UniqueFd socket, const TlsConfig& config);

    virtual ~WsStream() = default;

    virtual Result<HandshakeAnswer> handshake(const Uri& uri) = 0;

    /// Forwards the queue and reads until either ends, and answers pings and a close as the protocol demands. The end
    /// of the queue closes the websocket. Only a read error is a failure. Call it once.
    virtual Result<> run(WsReceiver& outgoing, const Receive& receive) = 0;
};

} // namespace oxa
