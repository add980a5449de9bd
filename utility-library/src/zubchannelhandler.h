#pragma once

#include "izubchannel.h"

#include <map>

namespace kelo {

/// Publishes a group of channels on the device-stack service, and registers their callbacks once it has accepted them.
/// Owns neither the client nor the channels, and must outlive the answers to its requests. Dispatcher thread only.
class ZUBChannelHandler {
public:
    using Done = std::function<void()>;

    /// `errorCallback` hears the answer to every configuration request, successes included.
    ZUBChannelHandler(IDeviceStackClient* client, IDeviceStackClient::ErrorCallback errorCallback);
    ZUBChannelHandler(const ZUBChannelHandler&) = delete;
    ZUBChannelHandler& operator=(const ZUBChannelHandler&) = delete;

    /// These two call `done` at once, without waiting for the service; but never for a channel that is not found.
    void addChannel(IZUBChannel* channel, const Done& done = {});
    void removeChannel(IZUBChannel* channel, const Done& done = {});

    /// These two call `done` when every request is answered, unless the other one has begun a new group by then.
    void enableChannels(const Done& done = {});
    void disableChannels(const Done& done = {});

private:
    using Error = IDeviceStackClient::Error;
    using ErrorCallback = IDeviceStackClient::ErrorCallback;

    /// Fires one completion after a group of others.
    class CallbackChain {
    public:
        /// Begins a group. Completions handed out before still run, but no longer count.
        void start(Done done);
        ErrorCallback addCallback(ErrorCallback callback);
        /// Says that the group is complete.
        void arm();

    private:
        void check();

        Done m_done;
        unsigned m_group = 0;
        int m_added = 0;
        int m_called = 0;
        bool m_armed = false;
    };

    void enableChannel(IZUBChannel* channel);
    void enableDatapoint(const IZUBChannel::Datapoint& datapoint);
    void disableChannel(IZUBChannel* channel);
    void configure(std::uint64_t id, const IDeviceStackClient::Properties& properties, Done onAccepted = {});

    IDeviceStackClient* m_client;
    std::vector<IZUBChannel*> m_channels;
    ErrorCallback m_errorCallback;
    CallbackChain m_callbackChain;
    std::map<std::uint64_t, unsigned> m_requestCounts; ///< by channel or data point
    bool m_enabled = false;
};

} // namespace kelo
