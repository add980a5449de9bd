#include "encryption/cmdmessage.h"

#include <array>

namespace ruv {

namespace {

struct ActionCode {
    std::uint8_t code = 0;
    std::uint8_t kind = 0;
};

/// Indexed by action type.
constexpr std::array<ActionCode, 7> kActionCodes{{{5, 2}, {1, 4}, {2, 4}, {3, 4}, {4, 5}, {7, 6}, {8, 8}}};

constexpr std::size_t kCommandTextBytes = 100;

} // namespace

MsgCmdGet::MsgCmdGet(std::uint16_t listId, std::uint32_t parameter) : CmdMessage(CMD_TYPE_GET)
{
    append(listId);
    append(parameter);
}

MsgCmdAction::MsgCmdAction(int actionType, int id) : CmdMessage(CMD_TYPE_ACTION)
{
    const bool known = actionType >= 0 && actionType < std::ssize(kActionCodes);
    const ActionCode action = known ? kActionCodes[actionType] : ActionCode{};
    append(action.code);
    append(action.kind);
    append<std::uint32_t>(actionType == 0 ? 1 : id);
}

MsgCmdCommand::MsgCmdCommand(std::uint8_t command, std::string_view text) : CmdMessage(CMD_TYPE_COMMAND)
{
    append(command);
    text = text.substr(0, kCommandTextBytes - 1);
    for (std::size_t i = 0; i < kCommandTextBytes; ++i)
        append<std::uint8_t>(i < text.size() ? text[i] : 0);
}

} // namespace ruv
