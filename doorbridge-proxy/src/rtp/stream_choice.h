#pragma once

#include <chrono>
#include <mutex>

namespace ruv {

/// Which of the streams of one RTP session reaches its bin. A stream is known by the receive pad that the RTP bin has
/// for its source and payload type. The stream that has the bin keeps it while it brings packets; another takes it
/// over once the bin's stream has been silent for `kTakeOver`, or at once when its owner awaits it. So a sender that
/// restarts, or returns to a source of before, is followed, and a second sender does not take the picture and the sound
/// away. The call's own stream, which comes from where the far end's latest description says, takes the bin at once
/// from a stream whose packets come from elsewhere, also from one that was awaited before the description named the
/// own source. Which stream is awaited is the owner's to say. Any thread.
class StreamChoice {
public:
    using Clock = std::chrono::steady_clock;

    /// Longer than the gap between two frames of the slowest camera.
    static constexpr std::chrono::milliseconds kTakeOver{300};

    enum class Verdict {
        Pass,     ///< the packet is the chosen stream's
        Drop,     ///< another stream has the bin
        TakeOver, ///< the packet's stream is now the chosen one; the bin is to be linked to it
    };

    /// A packet of the stream `pad` at `now`; `own` if it comes from where the call's own stream does.
    Verdict onPacket(const void* pad, Clock::time_point now, bool own);

    /// Whether the new stream `pad` takes the bin at once: if it is `awaited`, or the bin's stream has gone quiet. If
    /// so, it is now the chosen one.
    bool claim(const void* pad, Clock::time_point now, bool awaited);

    /// The stream has gone; any stream may take the bin.
    void forget(const void* pad);

private:
    bool claimLocked(const void* pad, Clock::time_point now, bool atOnce);

    std::mutex m_mutex;
    const void* m_chosen = nullptr;
    Clock::time_point m_lastPacket;
    bool m_chosenIsStranger = false; ///< its latest packet has come from elsewhere than the call's own stream
};

} // namespace ruv
