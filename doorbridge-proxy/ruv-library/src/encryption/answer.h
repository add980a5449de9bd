#pragma once

#include "encryption/cmdmessage.h"

#include <cstdint>
#include <string>

namespace ruv {

/// One record of the gateway's answer to a get request. The fields bear the names that the trace lines use.
struct Answer {
    /// Bytes beyond `length` count as zero.
    Answer(const std::uint8_t* data, unsigned length);

    /// Whether this is the ordinary data record, which has two command types.
    bool isData() const { return CmdType == CMD_TYPE_DATA || CmdType == CMD_TYPE_GET; }

    std::uint8_t CmdType;
    std::uint8_t Cmd; ///< the item code, which mostly differs from the list id that was asked for
    int Id;
    int Type;
    std::string Text;
    int ActionID;  ///< forwardings only
    int Activated; ///< forwardings only
};

/// What an item demands of a record that carries an id.
struct AnswerCheck {
    std::uint8_t itemCode;
    int minId = 0;
    const char* idName;     ///< the id's name in trace lines
    const char* idTooSmall; ///< the warning about an id below `minId`

    /// Tests the id, then the item code, and traces the first fault.
    bool passes(const Answer& answer) const;
};

/// The line with which an item drops a record of a command type that is not its own.
void traceForeignType(const Answer& answer);

} // namespace ruv
