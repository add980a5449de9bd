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

AudioCodecs getAudioCodecs(const sdp_media_t* media)
{
    AudioCodecs codecs{{AudioCodecs::kNone, AudioCodecs::kNone}};
    std::size_t count = 0;
    for (int index = 0; media && index < osip_list_size(&media->m_payloads); ++index) {
        const auto* text = static_cast<const char*>(osip_list_get(&media->m_payloads, index));
        const std::string_view payload = text ? text : "";
        const auto payloadType = kelo::Utility::parseNumber<std::uint8_t>(payload);
        // The answer names a law only by its plain number, so "08" is none.
        if (payloadType && std::to_string(*payloadType) == payload && findAudioCodec(*payloadType) &&
            !codecs.contains(*payloadType) && count < codecs.payloadTypes.size())
            codecs.payloadTypes[count++] = *payloadType;
    }
    return count == 0 ? AudioCodecs{} : codecs;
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

} // namespace ruv
