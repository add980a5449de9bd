#include "encryption/answer.h"

#include "tracing.h"

#include <algorithm>
#include <array>

namespace ruv {

namespace {

constexpr std::size_t kIdOffset = 4;
constexpr std::size_t kTypeOffset = 8;
constexpr std::size_t kTextOffset = 12;
constexpr std::size_t kTextBytes = 100;
constexpr std::size_t kActionIdOffset = 112;
constexpr std::size_t kActivatedOffset = 116;
constexpr std::size_t kRecordBytes = 120;

int readInt32(const std::uint8_t* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
}

} // namespace

Answer::Answer(const std::uint8_t* data, unsigned length)
{
    std::array<std::uint8_t, kRecordBytes> record{};
    std::copy_n(data, std::min<std::size_t>(length, record.size()), record.begin());

    CmdType = record[0];
    Cmd = record[1];
    Id = readInt32(&record[kIdOffset]);
    Type = readInt32(&record[kTypeOffset]);
    // A text that fills its field has no terminator.
    const auto text = record.begin() + kTextOffset;
    Text.assign(text, std::find(text, text + kTextBytes, 0));
    ActionID = readInt32(&record[kActionIdOffset]);
    Activated = readInt32(&record[kActivatedOffset]);
}

bool AnswerCheck::passes(const Answer& answer) const
{
    if (answer.Id < minId) {
        TRACE(Warn) << idTooSmall << Trace::Value(idName, answer.Id);
        return false;
    }
    if (answer.Cmd != itemCode) {
        TRACE(Warn) << "wrong command id" << Trace::Value("static_cast<int>(s_Answer.Cmd)", answer.Cmd);
        return false;
    }
    return true;
}

void traceForeignType(const Answer& answer)
{
    TRACE(Debug) << "Command type not match" << Trace::Value("data[0]", answer.CmdType);
}

} // namespace ruv
