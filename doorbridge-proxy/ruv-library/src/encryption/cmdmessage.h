#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ruv {

/// The first byte of every record of the configuration channel.
enum CMD_TYPE : std::uint8_t {
    CMD_TYPE_ANSWER = 1, ///< the gateway's verdict on an action or a command
    CMD_TYPE_DATA = 2,
    CMD_TYPE_GET = 3, ///< a get request; the gateway also uses it in place of CMD_TYPE_DATA
    CMD_TYPE_ACTION = 4,
    CMD_TYPE_COMMAND = 5,
    CMD_TYPE_FORWARDING_DATA = 6,
};

/// A request record as it goes over the wire: `CmdType`, `Seq`, then the fields of its kind, little-endian.
class CmdMessage {
public:
    virtual ~CmdMessage() = default;

    const std::uint8_t* data() const { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }

    void setSeq(std::uint8_t seq) { m_bytes[1] = seq; }

protected:
    explicit CmdMessage(CMD_TYPE type) : m_bytes{type, 0} {}

    template <class Field>
    void append(Field value)
    {
        for (std::size_t i = 0; i < sizeof(Field); ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(value >> 8 * i));
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

/// Asks for one configuration list.
class MsgCmdGet : public CmdMessage {
public:
    explicit MsgCmdGet(std::uint16_t listId, std::uint32_t parameter = 1);
};

/// Makes the gateway do something. The action type is the caller's numbering, which differs from the gateway's codes.
class MsgCmdAction : public CmdMessage {
public:
    MsgCmdAction(int actionType, int id);
};

/// Hands the gateway a numbered command. The text is cut at 99 characters.
class MsgCmdCommand : public CmdMessage {
public:
    MsgCmdCommand(std::uint8_t command, std::string_view text);
};

/// The gateway's answer to an action or a command.
struct MSG_CMD_ANSWER {
    std::uint8_t CmdType;
    std::uint8_t Seq;
    std::uint8_t Ack;

    bool isAcknowledged() const { return Ack == 1; }
};

} // namespace ruv
