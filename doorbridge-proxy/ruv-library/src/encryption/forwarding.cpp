#include "encryption/forwarding.h"

#include <fmt/core.h>

namespace ruv {

namespace {

constexpr ListFormat kFormat{
    .listId = 0x11,
    .check = {.itemCode = 0x11, .idName = "foundDoorCallId", .idTooSmall = "Doorcall id for forwarding is to small"},
    .onUpdate = "Do update, clear forwardings list",
    .onData = "Forwardings: Got some data to handle",
};

} // namespace

Forwardings::Forwardings(Callback onForwarding) : ListItem(kFormat), m_onForwarding(std::move(onForwarding)) {}

std::string Forwardings::toString()
{
    std::string text;
    for (const auto& [number, forwarding] : confirmed())
        text += fmt::format("{},{},{},{};", number, forwarding.doorCallId, forwarding.name, forwarding.activated);
    return text;
}

bool Forwardings::acceptsType(const Answer& answer) const
{
    return answer.CmdType == CMD_TYPE_FORWARDING_DATA;
}

void Forwardings::collect(const Answer& answer, List& pending)
{
    if (answer.Type != 0) {
        TRACE(Warn) << "wrong type" << Trace::Value("s_Answer.Type", answer.Type);
        return;
    }
    TRACE(Debug) << Trace::Value("foundDoorCallId", answer.Id) << Trace::Value("s_Answer.Text", answer.Text)
                 << Trace::Value("s_Answer.ActionID", answer.ActionID)
                 << Trace::Value("s_Answer.Activated", answer.Activated);
    pending.try_emplace(answer.ActionID, Forwarding{answer.Text, answer.Id, answer.Activated});
}

void Forwardings::report(List list)
{
    if (m_onForwarding) {
        for (const auto& [number, forwarding] : list)
            m_onForwarding(number, forwarding);
    }
}

} // namespace ruv
