#include "gateway_client.h"

#include "finder.h"
#include "gateway/crypto.h"

#include <fmt/format.h>

namespace {

using namespace test;
using namespace test::gateway;
using testing::ElementsAre;

using ClientBadInput = GatewayClient;

std::string replaced(std::string text, std::string_view piece, std::string_view replacement)
{
    return text.replace(text.find(piece), piece.size(), replacement);
}

/// Would be reported as "play ring tone".
std::string eventMessage()
{
    return requestText("MESSAGE", addressPanel(kUser, "gateway"), 1, {.type = "text/plain", .body = "050E"});
}

TEST_F(ClientBadInput, BrokenDatagramsAreDropped)
{
    connect();
    // Its tag and branch are as long as any other's, and a fresh one is no retransmission of the last.
    for (std::size_t size = 0; size < eventMessage().size(); ++size) {
        gateway.sendDatagram(eventMessage().substr(0, size));
        if (size % 32 == 0)
            gateway.sendMessage("0507"); // lets the panel catch up, so that its socket loses none
    }

    const std::vector<std::pair<std::string, std::string>> damages = {
        {"Via:", "X:"},
        {"From:", "X:"},
        {"To:", "X:"},
        {"Call-ID:", "X:"},
        {"CSeq:", "X:"},
        {"1 MESSAGE", "1"},
        {"1 MESSAGE", "1 INVITE"},
        {"MESSAGE sip:", "MESSAGE :"},
        {"Content-Length: 4", "Content-Length: 60000"},
        {"Content-Length: 4", "Content-Length: 99999999999999999999"},
        {"MESSAGE sip:panel1@192.0.2.2:5060 SIP/2.0", "SIP/2.0 200 OK"},
    };
    for (const auto& [piece, replacement] : damages)
        gateway.sendDatagram(replaced(eventMessage(), piece, replacement));
    for (const std::string& noise : {std::string(65000, 'A'), std::string(1000, '\0'), std::string(1000, '\xFF')}) {
        gateway.sendDatagram(noise);
        gateway.sendMessage("0507");
    }

    gateway.sendDatagram(eventMessage());
    EXPECT_THAT(openDoor(), ElementsAre("play ring tone", "opened true"));
}

TEST_F(ClientBadInput, BrokenBodiesChangeNothingBetweenExchangesOrWithinOne)
{
    const auto sendBrokenBodies = [this] {
        for (const char* body :
             {"", "0", "05", "050", "01", "02", "03", "03F", "zz", "FF00", "05zz", "050C", "050C0000004142"})
            gateway.sendMessage(body);
        for (const char* state : {"01", "02", "03", "050C", "06"})
            gateway.sendMessage(state + std::string(8000, '9'));
    };
    connectAndLoad();
    sendBrokenBodies();
    gateway.sendMessage("04");

    // The exchange is held just before its close.
    gateway.setFaults({.drop = [](const SipMessage& message) { return message.body == "0400"; }});
    session->requestConfiguration(ruv::ITEM_DOOR_STATIONS);
    gateway.awaitRequest(Request::Get, kDoorStations, 2);
    sendBrokenBodies();
    gateway.setFaults({});

    EXPECT_THAT(openDoor(), ElementsAre("door station 11 Entrance", "door station 12 Back door", "opened true"));
}

TEST_F(ClientBadInput, BrokenRecordsAreLeftOutOfEveryList)
{
    std::vector<std::string> records = {"",
                                        std::string(kBlockBytes, '\xFF'),
                                        "\2" + std::string(255, '\xFF'),
                                        "\6" + std::string(255, '\xFF'),
                                        acknowledgementRecord(false),
                                        entryRecord(0x7F, 5, 0, std::string(100, 'x'))};
    for (const int itemCode : {0x01, 0x02, 0x03, 0x06, 0x08, 0x09, 0x0C, 0x0D})
        records.push_back(entryRecord(itemCode, -1, 2, "0|0|negative id"));
    gateway.setFaults({.strayRecords = records});
    connect();
    EXPECT_EQ(load(), kFirstLoad);

    gateway.change([](Building& building) { building.bellButtons = {{31, std::string(200, 'x'), 3}}; });
    gateway.setFaults({.strayRecords = {entryRecord(0x08, 1, 1, "5"), entryRecord(0x08, 2, 1, "0|5|")}});
    session->requestConfiguration(ruv::ITEM_BELL_BUTTONS);
    EXPECT_THAT(openDoor(),
                ElementsAre("button 3 " + std::string(96, 'x') + ": id 31, melody 3, type 0, number 0", "opened true"));
}

TEST_F(ClientBadInput, ACallerWhoCannotBeReadStillRings)
{
    connectAndLoad();
    for (const std::string& display : Lines{"", "|||", "=|=", "TR|M=abc|Entrance|", "TR|CAMID=99999999999|CAM=1|",
                                            "TR|CAMID=-1|CAM=1|", "\xFF\xFE%s%n", std::string(8000, 'x')}) {
        SCOPED_TRACE(display.substr(0, 40));
        const Call far = gateway.ringAs(display);
        EXPECT_THAT(reports.takeUntil("showing"), ElementsAre("door call : melody -1", "showing camera 0"));
        reports.takeCall()->terminate();
        EXPECT_EQ(far.awaitRefusal(), 603);
    }
}

// Descriptions past the limits of their grammar are refused before anything rings, whatever else they offer.
TEST_F(ClientBadInput, ABrokenDescriptionIsRefusedBeforeAnythingRings)
{
    constexpr int kFormats = 300;
    std::string formats = "0";
    for (int type = 0; type < kFormats; ++type)
        formats += " " + std::to_string(type % 128);
    const std::pair<const char*, std::string> media[] = {
        {"a payload type above 127", "m=audio 4000 RTP/AVP 0 128\r\n"},
        {"a port above 65535", "m=audio 65536 RTP/AVP 0\r\n"},
        {"an rtpmap without a clock rate", "m=audio 4000 RTP/AVP 0\r\na=rtpmap:0 PCMU\r\n"},
        {"hundreds of formats", "m=audio 4000 RTP/AVP " + formats + "\r\n"},
    };
    const std::string head =
        fmt::format("v=0\r\no=gateway 1 1 IN IP4 {0}\r\ns=call\r\nc=IN IP4 {0}\r\nt=0 0\r\n", kGatewayAddress);
    connectAndLoad();
    for (const auto& [what, lines] : media) {
        SCOPED_TRACE(what);
        const Call far = gateway.ringOffering("Entrance", {.type = "application/sdp", .body = head + lines});
        EXPECT_THAT(far.awaitRefusal(), testing::AnyOf(400, 488));
    }

    // None of them was reported before it.
    gateway.ring("Entrance");
    EXPECT_THAT(reports.takeUntil("showing"), ElementsAre("door call Entrance: melody 3", "showing camera 1"));
}

TEST_F(ClientBadInput, AnotherHostsMessagesAreAnsweredAndChangeNothing)
{
    connectAndLoad();
    gateway.setFaults({.drop = [](const SipMessage& message) { return message.body.starts_with("02"); }});
    session->doAction(kDoorOpener, reports.noteResult("opened"), 0);
    awaitMessages(26);

    for (const std::string& body : Lines{"050E", "0501", "0503", "0400", "02" + toHex(randomBytes(kBlockBytes))})
        EXPECT_EQ(gateway.sendMessageFromOtherHost(body), 200);
    gateway.setFaults({});

    EXPECT_THAT(reports.takeUntil("opened"), ElementsAre("opened true"));
    EXPECT_EQ(gateway.received("MESSAGE").size(), 28u);
    EXPECT_FALSE(session->getGatewayStatusFlag());
}

TEST_F(ClientBadInput, NoTraceLineShowsAKey)
{
    connectAndLoad();
    openDoor();
    const std::string text = trace.text();
    ASSERT_THAT(text, testing::HasSubstr("handle configure message"));

    const auto keys = gateway.channelKeys();
    EXPECT_EQ(keys.size(), 2 * 13u);
    for (const std::string& key : keys) {
        std::string lowerCase = toHex(key);
        std::ranges::transform(lowerCase, lowerCase.begin(), tolower);
        for (const std::string& form : {key, toHex(key), lowerCase})
            EXPECT_EQ(text.find(form), std::string::npos);
    }
    EXPECT_EQ(std::set(keys.begin(), keys.end()).size(), keys.size());
}

TEST_F(ClientBadInput, DiscoveryKeepsOnlyWellFormedReplies)
{
    const std::string reply = discoveryReply();
    const std::string head = reply.substr(0, 30);
    gateway.setDiscoveryReplies(
        {"", "\xF0", head, "\xF1" + reply.substr(1), head + "Cut", head + std::string(1000, 'x'), reply});

    ruv::Finder finder;
    finder.scan([this](const std::shared_ptr<ruv::Gateway>& found) {
        reports.add(fmt::format("{} {} {}", found->getName(), found->getIpAddress(), found->getMacAddress()));
    });
    const std::string addresses = " 192.0.2.1 00:1A:2B:3C:4D:05";
    EXPECT_THAT(reports.takeUntil("Main"),
                ElementsAre("Cut" + addresses, std::string(70, 'x') + addresses, "Main gateway" + addresses));
}

} // namespace
