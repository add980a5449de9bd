#include "rtp/remote_audio.h"

#include "tracing.h"
#include "utility.h"

#include <osipparser2/sdp_message.h>
#include <strings.h>

namespace ruv {

namespace {

const sdp_media_t* findMedia(const sdp_message& sdp, const char* type)
{
    for (int index = 0; index < osip_list_size(&sdp.m_medias); ++index) {
        const auto* media = static_cast<const sdp_media_t*>(osip_list_get(&sdp.m_medias, index));
        if (media->m_media && strcasecmp(media->m_media, type) == 0)
            return media;
    }
    return nullptr;
}

int getMediaPort(const sdp_media_t* media)
{
    const char* text = media && media->m_port ? media->m_port : "";
    const std::optional<int> port = kelo::Utility::scanNumber<int>(text);
    if (!port)
        TRACE(Error) << "could not parse sdp port" << Trace::Value("media->m_port", text);
    return port.value_or(0);
}

std::string_view formatOf(const sdp_media_t& media, int index)
{
    const auto* text = static_cast<const char*>(osip_list_get(&media.m_payloads, index));
    return text ? text : "";
}

/// The answer names a format only by its plain number, so "08" is none.
std::optional<std::uint8_t> payloadTypeOf(std::string_view format)
{
    const auto payloadType = kelo::Utility::parseNumber<std::uint8_t>(format);
    return payloadType && std::to_string(*payloadType) == format ? payloadType : std::nullopt;
}

AudioCodecs getAudioCodecs(const sdp_media_t* media)
{
    AudioCodecs codecs{{AudioCodecs::kNone, AudioCodecs::kNone}};
    std::size_t count = 0;
    for (int index = 0; media && index < osip_list_size(&media->m_payloads); ++index) {
        const auto payloadType = payloadTypeOf(formatOf(*media, index));
        if (payloadType && findAudioCodec(*payloadType) && !codecs.contains(*payloadType) &&
            count < codecs.payloadTypes.size())
            codecs.payloadTypes[count++] = *payloadType;
    }
    return count == 0 ? AudioCodecs{} : codecs;
}

/// Whether the medium has "a=rtpmap:<format> H264/90000".
bool mapsToH264(const sdp_media_t& media, std::string_view format)
{
    for (int index = 0; index < osip_list_size(&media.a_attributes); ++index) {
        const auto* attribute = static_cast<const sdp_attribute_t*>(osip_list_get(&media.a_attributes, index));
        const char* value = attribute->a_att_value;
        if (attribute->a_att_field && strcasecmp(attribute->a_att_field, "rtpmap") == 0 && value &&
            std::string_view(value).starts_with(std::string(format) + ' ') &&
            strcasecmp(value + format.size() + 1, "H264/90000") == 0)
            return true;
    }
    return false;
}

/// H.264 has no payload type of its own, so only a dynamic one can name it.
std::uint8_t getVideoPayloadType(const sdp_media_t* media)
{
    constexpr std::uint8_t kFirstDynamic = 96;
    constexpr std::uint8_t kLastDynamic = 127;
    for (int index = 0; media && index < osip_list_size(&media->m_payloads); ++index) {
        const std::string_view format = formatOf(*media, index);
        const auto payloadType = payloadTypeOf(format);
        if (payloadType && *payloadType >= kFirstDynamic && *payloadType <= kLastDynamic && mapsToH264(*media, format))
            return *payloadType;
    }
    return RemoteVideo::kNone;
}

} // namespace

RemoteAudio readRemoteAudio(const sdp_message& sdp)
{
    const sdp_media_t* media = findMedia(sdp, "audio");
    const int port = getMediaPort(media);
    const AudioCodecs codecs = getAudioCodecs(media);
    const char* address = sdp.c_connection ? sdp.c_connection->c_addr : sdp.o_addr;
    if (address && *address)
        return {port, address, codecs};
    TRACE(Warn) << "No remote ip address.";
    return {port, std::nullopt, codecs};
}

RemoteVideo readRemoteVideo(const sdp_message& sdp)
{
    const sdp_media_t* media = findMedia(sdp, "video");
    // A call without video is no fault.
    return {media ? getMediaPort(media) : 0, getVideoPayloadType(media)};
}

} // namespace ruv
