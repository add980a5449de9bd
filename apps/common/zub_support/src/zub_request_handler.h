#pragma once

#include "channel_parameters.h"
#include "zub_processor_api.h"

#include <unordered_map>

namespace oxa {

using ZubResponseCallback = std::function<void(const ResponseNode&, const WsSender&)>;

/// Keeps the callbacks of the requests that await an answer. Any thread.
class ZubRequestHandler {
public:
    ZubRequestHandler(std::shared_ptr<SenderSlot> sender, std::shared_ptr<ConnectionWrapper> connection);

    /// Writes the parameters of the application's channel. Any answer, even a refusal, is followed by "ForceSave".
    void set_configuration(const ZubProcessorApi& api, const ChannelParameters& parameters);

    /// Removes and returns the callback that awaits this answer; empty if there is none. Query ids come round again,
    /// so a callback that stayed would swallow the answer to another request.
    ZubResponseCallback take_callback(const std::string& query_id);
    /// For a new session, which will not answer the requests of an earlier one.
    void clear_pending_requests();

private:
    RwLock<std::unordered_map<std::string, ZubResponseCallback>> m_pending_requests;
    std::shared_ptr<SenderSlot> m_sender;
    std::shared_ptr<ConnectionWrapper> m_connection;
};

} // namespace oxa
