#pragma once

#include <array>
#include <cstdint>

namespace ruv {

/// One of the two G.711 laws, as the call pipeline plays and makes it.
struct AudioCodec {
    std::uint8_t payloadType;
    const char* caps; ///< of its RTP stream
    const char* depayloader;
    const char* decoder;
    const char* encoder;
    const char* payloader;
};

inline constexpr AudioCodec kPcmu{0,
                                  "application/x-rtp, media=(string)audio, clock-rate=(int)8000, "
                                  "encoding-name=PCMU, encoding-params=1, octet-align=1",
                                  "rtppcmudepay",
                                  "mulawdec",
                                  "mulawenc",
                                  "rtppcmupay"};
inline constexpr AudioCodec kPcma{8,
                                  "application/x-rtp, media=(string)audio, clock-rate=(int)8000, "
                                  "encoding-name=PCMA, encoding-params=1, octet-align=1",
                                  "rtppcmadepay",
                                  "alawdec",
                                  "alawenc",
                                  "rtppcmapay"};

/// Null for any other payload type.
constexpr const AudioCodec* findAudioCodec(unsigned payloadType)
{
    if (payloadType == kPcmu.payloadType)
        return &kPcmu;
    if (payloadType == kPcma.payloadType)
        return &kPcma;
    return nullptr;
}

/// The laws that a call has agreed on, in the order of the panel's answer: the panel plays each of them and sends the
/// first. Plain bytes, so that it travels to the media child as it is.
struct AudioCodecs {
    static constexpr std::uint8_t kNone = 0xFF;

    std::array<std::uint8_t, 2> payloadTypes{kPcmu.payloadType, kNone};

    bool contains(unsigned payloadType) const
    {
        return payloadType == payloadTypes[0] || payloadType == payloadTypes[1];
    }

    /// The law that the panel sends; µ-law unless the first payload type is A-law.
    const AudioCodec& sent() const
    {
        const AudioCodec* first = findAudioCodec(payloadTypes[0]);
        return first ? *first : kPcmu;
    }

    bool operator==(const AudioCodecs&) const = default;
};

} // namespace ruv
