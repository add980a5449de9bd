#pragma once

#include "sip/offer_answer.h"

#include <osipparser2/sdp_message.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace test {

/// A session description from 127.0.0.9 with this connection line, if any, and these media lines.
inline std::shared_ptr<sdp_message> makeSdp(const std::string& connection, const std::string& media)
{
    sdp_message_t* sdp = nullptr;
    sdp_message_init(&sdp);
    std::shared_ptr<sdp_message> owner(sdp, sdp_message_free);
    const std::string text = "v=0\r\no=gateway 1 1 IN IP4 127.0.0.9\r\ns=call\r\n" + connection + "t=0 0\r\n" + media;
    if (sdp_message_parse(sdp, text.c_str()) != 0)
        throw std::runtime_error("not a session description: " + text);
    return owner;
}

/// What a call takes of that description as the far end's offer.
inline ruv::MediaAgreement agreedOn(const std::string& connection, const std::string& media)
{
    return ruv::sdp::decide(ruv::sdp::read(*makeSdp(connection, media))).media;
}

} // namespace test
