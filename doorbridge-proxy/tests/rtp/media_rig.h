#pragma once

#include "reports.h"
#include "rtp/igst_pipeline.h"
#include "support/hardware.h"
#include "support/process.h"
#include "support/trace_capture.h"

#include <gmock/gmock.h>

#include <optional>

namespace test {

inline constexpr ruv::RtpPorts kPorts{11500, 10500};

/// A bound UDP socket that never blocks.
class UdpPort {
public:
    struct Packet {
        std::string bytes;
        int sourcePort;
    };

    explicit UdpPort(int port, const char* address = "0.0.0.0");

    bool isBound() const { return static_cast<bool>(m_socket); }
    std::optional<Packet> receive() const;
    /// Throws if none comes.
    Packet await() const;

private:
    kelo::UniqueFd m_socket;
};

/// The processes that the calling thread has started and nobody has collected.
std::vector<pid_t> children();

/// Stops a child, and returns once it stands still.
void freeze(pid_t child);

/// What each descriptor of a process refers to.
std::vector<std::string> descriptorsOf(pid_t process);

/// A panel's hardware, and GStreamer as `main` leaves it.
class MediaRig : public testing::Test {
protected:
    MediaRig();

    /// Gives `pipeline` its callback and starts it.
    [[nodiscard]] bool run(ruv::IGstPipeline& pipeline);

    /// No child, GStreamer object, bound port or message queue is left.
    static void expectNothingLeft();

    TempRoot root;
    Hardware hardware{root};
    TraceCapture trace{Trace::Debug};
    Reports<ruv::IGstPipeline::EVENT> events;
};

} // namespace test
