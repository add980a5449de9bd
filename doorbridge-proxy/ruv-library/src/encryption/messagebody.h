#pragma once

#include "encryption/aesblockbuffer.h"

#include <optional>
#include <string>
#include <string_view>

// The text/plain bodies of the MESSAGEs between panel and gateway. They consist of pairs of uppercase hexadecimal
// digits, which are not checked when read: any other character just gives a wrong byte.

namespace ruv {

/// The first byte of a body.
enum BODY_STATE : int {
    BODY_STATE_KEY_STAGE_1 = 1,
    BODY_STATE_KEY_STAGE_2 = 2,
    BODY_STATE_PAYLOAD = 3,
    BODY_STATE_CLOSE_CHANNEL = 4,
    BODY_STATE_EVENT = 5,
};

/// A body of the configuration channel.
struct ConfigMessageBody {
    int state = 0;
    AesBlockBuffer::Block block{}; ///< enciphered; zero where no digits arrived

    /// Nothing for a text too short to hold a state.
    static std::optional<ConfigMessageBody> parse(std::string_view text);

    std::string toText() const;
};

enum GATEWAY_EVENT : int {
    GATEWAY_EVENT_CONFIG_CHANGED = 1,
    GATEWAY_EVENT_STATUS_SET = 3,
    GATEWAY_EVENT_STATUS_CLEARED = 4,
    GATEWAY_EVENT_RESET_TIMER = 5,
    GATEWAY_EVENT_RING_TONES_CHANGED = 8,
    GATEWAY_EVENT_FLOOR_CALL = 9,
    GATEWAY_EVENT_CAMERA_CHANGED = 12,
    GATEWAY_EVENT_PLAY_RINGTONE = 14,
    GATEWAY_EVENT_FORWARDINGS_CHANGED = 18,
};

/// A body of state BODY_STATE_EVENT, which is not enciphered.
struct GatewayEventBody {
    int type = 0;
    std::string text; ///< at most 127 characters; the camera id of GATEWAY_EVENT_CAMERA_CHANGED

    /// Nothing for a text too short to hold a type.
    static std::optional<GatewayEventBody> parse(std::string_view text);
};

} // namespace ruv
