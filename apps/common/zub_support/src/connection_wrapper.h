#pragma once

#include "zub_ws_message.h"

namespace oxa {

/// The sender of the session that was opened last; empty before the first.
using SenderSlot = RwLock<std::optional<WsSender>>;

/// Holds the one query-id counter of an application, across sessions. Any thread.
class ConnectionWrapper {
public:
    QueryCounter& query_counter() { return m_query_counter; }

    /// Sends through the content of a sender slot. Without a sender the text is dropped silently.
    static void send(const std::optional<WsSender>& sender, std::string text);
    /// Asks the service to write its configuration to the disk.
    void force_save(const WsSender& sender);

private:
    QueryCounter m_query_counter;
};

} // namespace oxa
