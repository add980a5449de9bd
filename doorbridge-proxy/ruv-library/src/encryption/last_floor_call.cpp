#include "encryption/last_floor_call.h"

namespace ruv {

namespace {

constexpr std::uint16_t kListId = 0x0C;

} // namespace

LastFloorCall::LastFloorCall(Callback onLastFloorCall)
    : ConfigurationItem(MsgCmdGet(kListId)), m_onLastFloorCall(std::move(onLastFloorCall))
{
    TRACE(Debug) << "Create LastFloorCall object.";
}

void LastFloorCall::handleData(const std::uint8_t* data, unsigned length)
{
    TRACE(Debug) << "Got some data to handle";
    const Answer answer(data, length);
    if (answer.CmdType != CMD_TYPE_DATA) {
        TRACE(Debug) << "Command type not match"
                     << Trace::Value("msg->CmdType", std::string(1, static_cast<char>(answer.CmdType)));
        return;
    }
    TRACE(Debug) << "Last Floor Call" << Trace::Value("lastFloorCall", answer.Text);
    if (m_onLastFloorCall)
        m_onLastFloorCall(answer.Text);
}

std::unique_ptr<MsgCmdGet> LastFloorCall::doUpdate(int parameter)
{
    TRACE(Debug) << "create Message.";
    return ConfigurationItem::doUpdate(parameter);
}

} // namespace ruv
