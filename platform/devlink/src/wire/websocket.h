#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

/// Both ends of the service's websocket. Nothing else knows the library that speaks it.
namespace devlink {

/// A client's end, with a thread of its own on which the callbacks run.
class WebsocketClient {
public:
    /// Throws std::runtime_error if the service does not answer. `onLost` is the last callback.
    WebsocketClient(std::function<void(const std::string& frame)> onFrame, std::function<void()> onLost);
    /// Sends what is queued, closes and ends the thread, without calling `onLost`. Not from a callback.
    ~WebsocketClient();

    /// Any thread. Never blocks.
    void send(std::string frame);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// Tells the service's connections apart; never 0 and never reused.
using ClientId = std::uint64_t;

/// The service's end. Everything happens on the thread that calls `run`.
class WebsocketServer {
public:
    class Handler {
    public:
        virtual void onFrame(ClientId client, const std::string& frame) = 0;
        virtual void onClosed(ClientId client) = 0;
        /// SIGINT or SIGTERM has arrived.
        virtual void onStopSignal() = 0;

    protected:
        ~Handler() = default;
    };

    /// Listens. Throws std::runtime_error if the port is taken.
    WebsocketServer();
    ~WebsocketServer();

    /// Serves until `finish` has taken effect.
    void run(Handler& handler);

    void send(ClientId client, const std::string& frame);
    void broadcast(const std::string& frame, ClientId except = 0);

    /// Stops listening and ends `run` when the clients have left, or after a short moment.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace devlink
