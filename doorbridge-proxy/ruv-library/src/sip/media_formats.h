#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// What the call pipeline plays and makes, and what a call has agreed on. The panel's offers and answers take exactly
// the formats of this table, so that nothing is answered that the pipeline cannot play. A sound format added here is
// also played and made with the elements that it names; the video bin has elements of its own, for H.264 alone. No
// dependencies: the SIP library and the media engine both include it.

namespace ruv {

struct MediaFormat {
    enum class Kind : std::uint8_t { Audio, Video };

    Kind kind;
    const char* encoding; ///< as rtpmap names it, compared without regard to case
    unsigned clockRate;
    std::uint8_t payloadType; ///< the panel's own: the number that its offer gives the format
    bool isStatic;            ///< the RTP profile gives it `payloadType` without an rtpmap line
    const char* caps;         ///< of its RTP stream
    /// The elements that play and make it; null for video, whose bin has its own.
    const char* depayloader;
    const char* decoder;
    const char* encoder;
    const char* payloader;
};

inline constexpr MediaFormat kPcmu{MediaFormat::Kind::Audio,
                                   "PCMU",
                                   8000,
                                   0,
                                   true,
                                   "application/x-rtp, media=(string)audio, clock-rate=(int)8000, "
                                   "encoding-name=PCMU, encoding-params=1, octet-align=1",
                                   "rtppcmudepay",
                                   "mulawdec",
                                   "mulawenc",
                                   "rtppcmupay"};
inline constexpr MediaFormat kPcma{MediaFormat::Kind::Audio,
                                   "PCMA",
                                   8000,
                                   8,
                                   true,
                                   "application/x-rtp, media=(string)audio, clock-rate=(int)8000, "
                                   "encoding-name=PCMA, encoding-params=1, octet-align=1",
                                   "rtppcmadepay",
                                   "alawdec",
                                   "alawenc",
                                   "rtppcmapay"};
inline constexpr MediaFormat kH264{MediaFormat::Kind::Video,
                                   "H264",
                                   90000,
                                   103,
                                   false,
                                   "application/x-rtp, media=(string)video, clock-rate=(int)90000, "
                                   "encoding-name=(string)H264",
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};

/// In the order in which an answer names their rtpmap lines.
inline constexpr std::array<const MediaFormat*, 3> kMediaFormats{&kPcmu, &kPcma, &kH264};

/// The formats that one stream of a call has agreed on, each under its payload type, in the order of preference: the
/// panel sends the first, and plays each. Plain bytes, so that it travels to the media child as it is.
struct AgreedFormats {
    static constexpr std::size_t kMax = 4;
    static constexpr std::uint8_t kNone = 0xFF;

    std::array<std::uint8_t, kMax> payloadTypes{kNone, kNone, kNone, kNone};
    std::array<std::uint8_t, kMax> formats{kNone, kNone, kNone, kNone}; ///< indices into `kMediaFormats`

    /// False if it is full, or has the payload type already.
    constexpr bool add(std::uint8_t payloadType, const MediaFormat& format)
    {
        for (std::size_t index = 0; index < kMax; ++index) {
            if (payloadTypes[index] == payloadType)
                return false;
            if (payloadTypes[index] == kNone) {
                payloadTypes[index] = payloadType;
                formats[index] = static_cast<std::uint8_t>(indexOf(format));
                return true;
            }
        }
        return false;
    }

    /// Null unless the payload type is agreed.
    constexpr const MediaFormat* find(unsigned payloadType) const
    {
        for (std::size_t index = 0; index < kMax; ++index) {
            if (payloadTypes[index] != kNone && payloadTypes[index] == payloadType &&
                formats[index] < kMediaFormats.size())
                return kMediaFormats[formats[index]];
        }
        return nullptr;
    }

    constexpr bool empty() const { return payloadTypes[0] == kNone; }

    /// What the panel sends; null if nothing is agreed.
    constexpr const MediaFormat* first() const { return empty() ? nullptr : find(payloadTypes[0]); }

    constexpr bool operator==(const AgreedFormats&) const = default;

private:
    static constexpr std::size_t indexOf(const MediaFormat& format)
    {
        for (std::size_t index = 0; index < kMediaFormats.size(); ++index) {
            if (kMediaFormats[index] == &format)
                return index;
        }
        return kNone;
    }
};

/// One stream of a call, as the panel sends and plays it. Plain bytes.
struct AgreedStream {
    std::int32_t port = 0; ///< the far end's; 0 if the stream is not taken
    char address[16] = {}; ///< the far end's, padded with NUL bytes; not terminated when full; empty if unknown
    AgreedFormats formats{};
    bool sends = false; ///< the panel sends on it
    bool plays = false; ///< the panel plays what comes on it

    bool operator==(const AgreedStream&) const = default;

    std::string addressText() const
    {
        const std::string_view text(address, sizeof address);
        return std::string(text.substr(0, text.find('\0')));
    }

    /// An IPv4 address, which fits: the offer and answer take no stream at an address that would not.
    void setAddress(std::string_view text)
    {
        std::fill(std::begin(address), std::end(address), '\0');
        text.copy(address, sizeof address);
    }
};

/// The media of a call as the offer and answer have agreed them. Plain bytes.
struct MediaAgreement {
    AgreedStream audio{};
    AgreedStream video{};

    bool operator==(const MediaAgreement&) const = default;

    /// µ-law under 0 both ways at this port and address, and H.264 under 103 played: what a call does that no
    /// description has set.
    static MediaAgreement at(int audioPort, std::string_view address)
    {
        MediaAgreement agreed;
        agreed.audio.port = audioPort;
        agreed.audio.setAddress(address);
        agreed.audio.formats.add(kPcmu.payloadType, kPcmu);
        agreed.audio.sends = agreed.audio.plays = true;
        agreed.video.setAddress(address);
        agreed.video.formats.add(kH264.payloadType, kH264);
        agreed.video.plays = true;
        return agreed;
    }
};

} // namespace ruv
