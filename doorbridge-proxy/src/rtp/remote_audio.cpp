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

int getMediaPort(const sdp_message& sdp, const char* type)
{
    const sdp_media_t* media = findMedia(sdp, type);
    const char* text = media && media->m_port ? media->m_port : "";
    const std::optional<int> port = kelo::Utility::scanNumber<int>(text);
    if (!port)
        TRACE(Error) << "could not parse sdp port" << Trace::Value("media->m_port", text);
    return port.value_or(0);
}

} // namespace

RemoteAudio readRemoteAudio(const sdp_message& sdp)
{
    const int port = getMediaPort(sdp, "audio");
    const char* address = sdp.c_connection ? sdp.c_connection->c_addr : sdp.o_addr;
    if (address && *address)
        return {port, address};
    TRACE(Warn) << "No remote ip address.";
    return {port, std::nullopt};
}

} // namespace ruv
