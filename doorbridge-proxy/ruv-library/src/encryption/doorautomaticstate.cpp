#include "encryption/doorautomaticstate.h"

namespace ruv {

namespace {

constexpr std::uint16_t kListId = 0x0E;
constexpr std::uint8_t kItemCode = 0x0D;

} // namespace

DoorAutomaticState::DoorAutomaticState(Callback onDoorAutomaticState)
    : ConfigurationItem(MsgCmdGet(kListId)), m_onDoorAutomaticState(std::move(onDoorAutomaticState))
{
}

void DoorAutomaticState::handleData(const std::uint8_t* data, unsigned length)
{
    const Answer answer(data, length);
    TRACE(Debug) << "DoorAutomaticState - handleData" << Trace::Value("(int )pHead->CmdType", answer.CmdType);
    if (!answer.isData()) {
        TRACE(Debug) << "Command type not match" << Trace::Value("pHead->CmdType", answer.CmdType);
        return;
    }
    const int state = answer.Type;
    if (state != 0 && state != 1) {
        TRACE(Warn) << "door automatic state out of bound" << Trace::Value("doorAutomaticState", state);
        return;
    }
    if (answer.Cmd != kItemCode) {
        TRACE(Warn) << "Cmd not a door automatic state" << Trace::Value("static_cast<int>(s_Answer.Cmd)", answer.Cmd);
        return;
    }

    TRACE(Debug) << "door automatic state" << Trace::Value("doorAutomaticState", state);
    if (m_doorAutomaticState.exchange(state) != state)
        m_hasChange = true;
    if (m_onDoorAutomaticState)
        m_onDoorAutomaticState(state != 0);
}

} // namespace ruv
