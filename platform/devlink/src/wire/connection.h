#pragma once

#include "wire/protocol.h"
#include "wire/websocket.h"

#include <map>
#include <mutex>

namespace devlink {

/// A client's conversation with the service: numbers the requests and matches their answers. Any thread may use it.
/// Callbacks run on the connection's own thread, in the order of the frames, and must not wait for an answer.
class Connection {
public:
    using Notice = std::function<void(const Json& frame)>;
    using Answer = std::function<void(const std::string& queryId, const Json& frame)>;

    /// `onNotice` gets the event and field frames. Throws std::runtime_error if the service does not answer.
    explicit Connection(Notice onNotice = {}, std::function<void()> onLost = {});

    /// Puts `request`, an object, into its envelope and returns its query id; empty if the connection is lost.
    std::string send(Json request, Answer onAnswer);

    /// Waits for the whole frame of the answer. Throws std::runtime_error if none comes.
    Json exchange(Json request);

    /// Waits for the "response". These all throw std::runtime_error unless it reports success.
    Json call(Json request);
    std::string get(ObjectId id);
    void set(ObjectId id, const std::string& value);
    /// Presses and releases a button channel.
    void tap(ObjectId channel);

private:
    void onFrame(const std::string& text);
    void onLost();

    const Notice m_onNotice;
    const std::function<void()> m_onLost;
    std::mutex m_mutex;
    std::map<std::string, Answer> m_pending;
    std::uint64_t m_lastQueryId = 0;
    bool m_lost = false;
    WebsocketClient m_socket; ///< last, so that its thread ends first
};

/// The "response" of an answer's frame. Throws std::runtime_error with the service's words unless it reports success.
const Json& successOf(const Json& frame);

} // namespace devlink
