#include "encryption/ringtone.h"

#include "encryption/namelist.h"

#include <fmt/core.h>

namespace ruv {

namespace {

constexpr ListFormat kFormat{
    .listId = 0x0A,
    .check = {.itemCode = 0x09, .minId = 1, .idName = "foundRingTone", .idTooSmall = "RingTone id is too small"},
    .onUpdate = "Do update, clear ringing tone list.",
};

constexpr std::string_view kUnnamed = "NULL";

} // namespace

RingTone::RingTone(Callback onRingtones) : ListItem(kFormat), m_onRingtones(std::move(onRingtones))
{
    TRACE(Debug) << "Create ringing tone object.";
}

std::string RingTone::toString()
{
    return nameListToString(confirmed());
}

std::string RingTone::getRingToneJson(int number) const
{
    const List melodies = confirmed();
    const auto melody = melodies.find(number);
    if (melody == melodies.end()) {
        TRACE(Warn) << "Ring tone id doesn't exist" << Trace::Value("id", number);
        return {};
    }
    return fmt::format(R"({{"id" : {}, "melody" : "{}"}})", number, melody->second);
}

void RingTone::collect(const Answer& answer, List& pending)
{
    TRACE(Debug) << Trace::Value("foundRingTone", answer.Id) << Trace::Value("s_Answer.Text", answer.Text)
                 << Trace::Value("s_Answer.Type", answer.Type);
    pending[answer.Id] = answer.Text == kUnnamed ? fmt::format("Melodie {}", answer.Id) : answer.Text;
    TRACE(Debug) << Trace::Value("m_updateRingToneList[foundRingTone]", pending[answer.Id]);
}

void RingTone::report(List list)
{
    TRACE(Debug) << "has data changed " << Trace::Value("m_hasChange", m_hasChange);
    if (m_onRingtones)
        m_onRingtones(list);
}

} // namespace ruv
