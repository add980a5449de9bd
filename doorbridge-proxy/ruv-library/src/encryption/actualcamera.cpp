#include "encryption/actualcamera.h"

#include <algorithm>
#include <array>

namespace ruv {

namespace {

constexpr std::uint16_t kListId = 0x0D;
constexpr AnswerCheck kCheck{.itemCode = 0x0C, .idName = "actualCamera", .idTooSmall = "Camera id is to small"};

} // namespace

ActualCamera::ActualCamera() : ConfigurationItem(MsgCmdGet(kListId)) {}

void ActualCamera::handleData(const std::uint8_t* data, unsigned length)
{
    std::array<std::uint8_t, 4> head{};
    std::copy_n(data, std::min<std::size_t>(length, head.size()), head.begin());
    TRACE(Debug) << Trace::ValueFormat("Got some data to handle. %02x:%02x:%02x:%02x", Trace::All, head[0], head[1],
                                       head[2], head[3]);

    const Answer answer(data, length);
    if (answer.CmdType == CMD_TYPE_ANSWER) {
        if (!MSG_CMD_ANSWER{head[0], head[1], head[2]}.isAcknowledged())
            TRACE(Error) << "changing actual camera failed";
    } else if (!answer.isData()) {
        traceForeignType(answer);
    } else if (kCheck.passes(answer) && answer.Id != m_actualCamera) {
        m_actualCamera = answer.Id;
        m_hasChange = true;
        TRACE(Info) << "Actual Camera changed" << Trace::Value("m_actualCamera", answer.Id);
    }
}

} // namespace ruv
