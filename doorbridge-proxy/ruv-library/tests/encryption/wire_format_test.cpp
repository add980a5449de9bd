#include "answer_record.h"
#include "encryption/aesblockbuffer.h"
#include "encryption/cmdmessage.h"
#include "encryption/messagebody.h"
#include "support/text.h"

#include <gmock/gmock.h>

namespace {

using namespace ruv;
using test::Bytes;
using testing::Each;
using testing::ElementsAre;

Bytes bytesOf(const CmdMessage& message)
{
    return {message.data(), message.data() + message.size()};
}

TEST(AesBlockBuffer, GivesTheFips197ExampleInEveryBlockBothWays)
{
    const auto plain = ConfigMessageBody::parse("03" + test::repeated("00112233445566778899AABBCCDDEEFF", 16))->block;
    AesBlockBuffer buffer;
    buffer.setKey({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});

    buffer.loadPadded(plain);
    ASSERT_TRUE(buffer.encipherAll());
    EXPECT_EQ((ConfigMessageBody{3, buffer.output()}.toText()),
              "03" + test::repeated("69C4E0D86A7B0430D8CDB78070B4C55A", 16));

    buffer.loadPadded(buffer.output());
    ASSERT_TRUE(buffer.decipherAll());
    EXPECT_EQ(buffer.output(), plain);
}

TEST(CmdMessage, MapsActionTypesToTheGatewaysCodes)
{
    const std::pair<int, Bytes> cases[] = {
        {0, {4, 0, 5, 2, 1, 0, 0, 0}}, {1, {4, 0, 1, 4, 4, 3, 2, 1}}, {2, {4, 0, 2, 4, 4, 3, 2, 1}},
        {3, {4, 0, 3, 4, 4, 3, 2, 1}}, {4, {4, 0, 4, 5, 4, 3, 2, 1}}, {5, {4, 0, 7, 6, 4, 3, 2, 1}},
        {6, {4, 0, 8, 8, 4, 3, 2, 1}}, {7, {4, 0, 0, 0, 4, 3, 2, 1}}, {-1, {4, 0, 0, 0, 4, 3, 2, 1}},
    };
    for (const auto& [type, record] : cases)
        EXPECT_EQ(bytesOf(MsgCmdAction(type, 0x01020304)), record) << type;
}

TEST(CmdMessage, PadsACommandsTextAndAlwaysTerminatesIt)
{
    Bytes expected{5, 0, 8, 'o', 's'};
    expected.resize(103);
    EXPECT_EQ(bytesOf(MsgCmdCommand(8, "os")), expected);

    std::fill_n(&expected[3], 99, 'a');
    EXPECT_EQ(bytesOf(MsgCmdCommand(8, std::string(300, 'a'))), expected);
}

TEST(ConfigMessageBody, ReadsNeitherPastAShortTextNorPastOneBlock)
{
    EXPECT_FALSE(ConfigMessageBody::parse(""));
    EXPECT_FALSE(ConfigMessageBody::parse("0"));
    EXPECT_EQ(ConfigMessageBody::parse("04")->state, BODY_STATE_CLOSE_CHANNEL);
    EXPECT_EQ(ConfigMessageBody::parse("03A1F")->block, AesBlockBuffer::Block{0xA1});
    EXPECT_THAT(ConfigMessageBody::parse("03" + std::string(5000, 'F'))->block, Each(0xFF));
}

TEST(GatewayEventBody, HoldsAHexadecimalTypeAndABoundedText)
{
    EXPECT_FALSE(GatewayEventBody::parse("050"));
    EXPECT_EQ(GatewayEventBody::parse("0512")->type, 18);
    EXPECT_EQ(GatewayEventBody::parse("050C00")->text, "");
    EXPECT_THAT(GatewayEventBody::parse("050C00000031323")->text, ElementsAre('1', '2'));
    EXPECT_EQ(GatewayEventBody::parse("050C000000" + std::string(5000, '3'))->text, std::string(127, '3'));
}

} // namespace
