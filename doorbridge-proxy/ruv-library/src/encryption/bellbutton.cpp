#include "encryption/bellbutton.h"

#include "utility.h"

namespace ruv {

namespace {

constexpr ListFormat kFormat{
    .listId = 0x09,
    .check = {.itemCode = 0x08, .idName = "foundBellButton", .idTooSmall = "ButtonTone id is too small"},
};

/// The pieces of an answer's text.
enum Piece { CallType, CallNumber, Name, PieceCount };

} // namespace

BellButton::BellButton(Callback onNewButton) : ListItem(kFormat), m_onNewButton(std::move(onNewButton))
{
    TRACE(Debug) << "Create bell button object";
}

std::unique_ptr<MsgCmdGet> BellButton::doUpdate(int parameter)
{
    m_answerCount = 1;
    return ListItem::doUpdate(parameter);
}

void BellButton::collect(const Answer& answer, List& pending)
{
    TRACE(Debug) << Trace::Value("foundBellButton", answer.Id) << Trace::Value("s_Answer.Text", answer.Text)
                 << Trace::Value("s_Answer.Type", answer.Type) << Trace::Value("s_Answer.Id", answer.Id);

    // A text that cannot be read uses up its number too.
    const int buttonNumber = m_answerCount++;

    auto pieces = kelo::Utility::split(answer.Text, '|');
    const bool complete = pieces.size() >= PieceCount;
    pieces.resize(PieceCount);
    const auto callNumber = kelo::Utility::scanNumber<int>(pieces[CallNumber]);
    const auto callType = kelo::Utility::scanNumber<int>(pieces[CallType]);
    if (!complete || !callNumber || !callType) {
        TRACE(Error) << "ruv call parameter parse error" << Trace::Value("retVec[1]", pieces[CallNumber])
                     << Trace::Value("retVec[0]", pieces[CallType]);
        return;
    }
    pending.try_emplace(buttonNumber, Button{answer.Id, *callNumber, *callType, answer.Type, pieces[Name]});
}

void BellButton::report(List list)
{
    if (m_onNewButton) {
        for (const auto& [buttonNumber, button] : list)
            m_onNewButton(buttonNumber, button);
    }
    TRACE(Debug) << "Has button changed? " << Trace::Value("m_hasChange", m_hasChange);
}

} // namespace ruv
