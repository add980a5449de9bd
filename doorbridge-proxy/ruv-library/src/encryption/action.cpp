#include "encryption/action.h"

namespace ruv {

namespace {

constexpr ListFormat kFormat{
    .listId = 0x02,
    .check = {.itemCode = 0x01, .idName = "foundAction", .idTooSmall = "Action id is too small"},
    .onUpdate = "Do update, clear action list",
};

} // namespace

Action::Action(Callback onNewAction) : ListItem(kFormat), m_onNewAction(std::move(onNewAction))
{
    TRACE(Debug) << "Create action object";
}

void Action::collect(const Answer& answer, List& pending)
{
    TRACE(Debug) << Trace::Value("s_Answer.Text", answer.Text) << Trace::Value("s_Answer.Type", answer.Type)
                 << Trace::Value("foundAction", answer.Id) << "findme";
    pending.push_back({answer.Text, answer.Id, answer.Id});
}

void Action::report(List list)
{
    if (m_onNewAction) {
        for (const ActionData& action : list)
            m_onNewAction(action);
    }
    TRACE(Debug) << "Has action changed?" << Trace::Value("m_hasChange", m_hasChange);
}

} // namespace ruv
