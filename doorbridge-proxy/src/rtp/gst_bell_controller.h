#pragma once

#include "rtp/gst_controller.h"
#include "rtp/guarded_callback.h"
#include "rtp/igst_bell.h"

namespace ruv {

inline constexpr QueueNames BELL_QUEUE_NAMES{"/bellsend", "/bellreceive"};

enum class BellMessageType : std::int32_t {
    Play = 1, ///< resumes if the location is empty
    Pause = 2,
    Stop = 3,
    Playing = 4,
    Stopped = 5,
    PlayWithSilence = 7, ///< resumes if the location is empty
    PlaySilence = 8,
};

struct BellMessage {
    BellMessageType messageType{};
    char location[508] = {}; ///< terminated
};
static_assert(sizeof(BellMessage) == 512);

/// A `GstBell` in a child process, which the first request forks and `stop` kills. A request that cannot be carried
/// out, and a child that dies or hangs while starting to play, are reported through the stopped callback; the end of
/// one playback is reported once.
class GstBellController : public GstController<BellMessage>, public IGstBell {
public:
    /// Throws std::system_error.
    GstBellController();
    ~GstBellController() override;

    int init() override;
    void setStoppedCallback(std::function<void()> callback) override { m_stoppedCallback = std::move(callback); }
    void setPlayingCallback(std::function<void()> callback) override { m_playingCallback = std::move(callback); }
    /// Reports before it returns, unless the end of the latest request has been reported already.
    void stop() override;
    void pause() override;
    void resume() override;
    void play(const std::string& location, bool withSilence) override;
    void playSilence() override;

private:
    class BellClient;

    std::unique_ptr<GstClient> createClient(MessageQueue& sendQueue, MessageQueue& receiveQueue) override;
    void handleMessage(const BellMessage& message) override;
    void handleChildEnded() override { reportEnd(); }
    void endPlayback();
    void reportEnd();
    void request(BellMessageType messageType, std::string_view location = {});
    void send(BellMessageType messageType, std::string_view location = {});

    GuardedCallback<> m_stoppedCallback;
    GuardedCallback<> m_playingCallback;
    bool m_isSounding = false; ///< by the child's last report; under `m_mutex`
    /// Of the latest request, which the end of its playback, a refusal or a stop ends; under `m_mutex`.
    bool m_isEndReported = false;
};

} // namespace ruv
