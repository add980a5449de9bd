#include "encryption/configurationchannel.h"

#include "answer_record.h"
#include "encryption/bellbutton.h"
#include "support/eventually.h"
#include "support/manual_dispatcher.h"
#include "support/trace_capture.h"

#include <gmock/gmock.h>

#include <numeric>
#include <set>
#include <thread>

namespace {

using namespace ruv;
using namespace std::chrono_literals;
using test::AnswerRecord;
using test::Bytes;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;
using Block = AesBlockBuffer::Block;
using Key = AesBlockBuffer::Key;

const Bytes kAck{1, 1, 1};
const Bytes kRefusal{1, 1, 0};

/// A channel, with the test in the gateway's place. A MESSAGE's transaction id is its position in `sent`, from 1.
struct Line {
    explicit Line(const std::string& password = "sesame")
        : channel(password, [this](const std::string& body) {
              sent.push_back(body);
              return static_cast<int>(sent.size());
          })
    {
        password.copy(reinterpret_cast<char*>(key0.data()), key0.size());
    }

    static Block open(const std::string& body, const Key& key)
    {
        AesBlockBuffer buffer;
        buffer.setKey(key);
        buffer.loadPadded(ConfigMessageBody::parse(body)->block);
        EXPECT_TRUE(buffer.decipherAll());
        return buffer.output();
    }

    static Key keyIn(const Block& block)
    {
        Key key;
        std::copy_n(&block[std::min<int>(block[2], 240)], key.size(), key.begin());
        return key;
    }

    void say(std::string_view body) { channel.onMessageNew({body}); }

    void say(int state, std::span<const std::uint8_t> plain, const Key& key)
    {
        AesBlockBuffer buffer;
        buffer.setKey(key);
        buffer.loadPadded(plain);
        ASSERT_TRUE(buffer.encipherAll());
        say(ConfigMessageBody{state, buffer.output()}.toText());
    }

    void confirmLast() { channel.onMessageAnswered(sent.size()); }

    /// Answers the last body, a first key stage, with bytes that count up and a key offset.
    void sendKeyStage(std::uint8_t keyOffset = 250)
    {
        ASSERT_THAT(sent.back(), StartsWith("01"));
        Block block;
        std::iota(block.begin(), block.end(), 0);
        block[2] = keyOffset;
        key2 = keyIn(block);
        say(2, block, keyIn(open(sent.back(), key0)));
    }

    /// Runs an exchange up to the panel's request, and returns the first eight bytes of that.
    Bytes takeRequest(std::uint8_t keyOffset = 250)
    {
        confirmLast();
        sendKeyStage(keyOffset);
        confirmLast();
        const Block request = open(sent.back(), key2);
        return {request.begin(), request.begin() + 8};
    }

    void answer(const Bytes& record)
    {
        say(3, record, key2);
        confirmLast();
    }

    /// A whole exchange.
    Bytes serve(const std::vector<Bytes>& answers)
    {
        const Bytes request = takeRequest();
        for (const Bytes& record : answers)
            answer(record);
        say("0400");
        return request;
    }

    long attempts() const
    {
        return std::ranges::count_if(sent, [](const std::string& body) { return body.starts_with("01"); });
    }

    Key key0{};
    Key key2{};
    std::vector<std::string> sent;
    ConfigurationChannel channel;
};

class ConfigChannel : public testing::Test {
protected:
    RequestCompletion noteResult()
    {
        return [this](bool success) { results.push_back(success); };
    }

    static Bytes button(const std::string& name) { return AnswerRecord{2, 8, 1, 0, "0|0|" + name}.bytes(); }

    test::TraceCapture trace;
    test::ManualDispatcher clock;
    std::vector<bool> results;
    BellButton buttons{nullptr};
    Line line;
    ConfigurationChannel& channel = line.channel;
};

TEST_F(ConfigChannel, CarriesAnActionInThreeMessages)
{
    channel.processAction(5, 3, noteResult());
    line.takeRequest();

    // From `openssl enc -aes-128-ecb -nopad -K F0F1...FF`: the record 04 01 07 06 03, then zeros.
    std::string request = "03967ED8F1C42BF187FB3B04D8A87C6402";
    for (int i = 1; i < 16; ++i)
        request += "FDF188A74835A83D8829A62973BBDD03";
    line.answer(kAck);
    EXPECT_THAT(line.sent, ElementsAre(testing::SizeIs(514), request, "03"));
    EXPECT_THAT(results, IsEmpty());

    line.say("04");
    clock.advance(1min);
    EXPECT_THAT(results, ElementsAre(true));
    EXPECT_EQ(line.sent.size(), 3u);
    EXPECT_EQ(trace.count("sesame"), 0);
}

TEST_F(ConfigChannel, AgreesOnFreshKeysWhereverTheyLie)
{
    Line other("more than sixteen characters");
    std::set<std::string> firstStages;
    for (const int offset : {0, 1, 239, 240, 241, 255}) {
        other.channel.processCommand(8, "os: mac", nullptr);
        firstStages.insert(other.sent.back());
        EXPECT_EQ(other.takeRequest(offset), (Bytes{5, 1, 8, 'o', 's', ':', ' ', 'm'})) << offset;
        other.say("0400");
    }
    EXPECT_EQ(firstStages.size(), 6u);
}

TEST_F(ConfigChannel, RunsRequestsInTurnAndLetsACompletionQueueMore)
{
    std::vector<unsigned> running;
    const auto count = [&](bool) { running.push_back(channel.getNrOfRunningRequests()); };
    channel.processRequest(&buttons, 0, count);
    channel.processRequest(&buttons, 0, [&](bool) { channel.processAction(1, 9, count); });
    EXPECT_EQ(line.sent.size(), 1u);

    for (int load = 0; load < 2; ++load) {
        EXPECT_EQ(line.serve({button("A"), button("B")}), (Bytes{3, 1, 9, 0, 1, 0, 0, 0}));
        EXPECT_EQ(buttons.getButtons().size(), 2u);
    }
    line.serve({kAck});
    EXPECT_THAT(running, ElementsAre(2, 1));
    EXPECT_EQ(line.sent.size(), 2u + 2 + 3);
    EXPECT_EQ(channel.getNrOfRunningRequests(), 0u);
}

TEST_F(ConfigChannel, KeepsOneMessageInFlightAndAwaitsItsAnswerAfterTheClose)
{
    channel.processAction(1, 1, noteResult());
    line.sendKeyStage();
    channel.onMessageAnswered(99);
    EXPECT_EQ(line.sent.size(), 1u);

    line.confirmLast();
    line.say(3, kAck, line.key2);
    line.say("0400");
    EXPECT_EQ(line.sent.size(), 2u);

    line.confirmLast();
    EXPECT_EQ(line.sent.back(), "03");
    EXPECT_THAT(results, IsEmpty());
    line.confirmLast();
    EXPECT_THAT(results, ElementsAre(true));
}

TEST_F(ConfigChannel, GivesUpOnASilentGatewayAfterTheRetriesTakingTurns)
{
    std::vector<std::chrono::milliseconds> failures;
    const auto noteFailure = [&](bool success) { failures.push_back(success ? 0ms : clock.now()); };
    channel.processRequest(&buttons, 0, noteFailure);
    channel.processAction(1, 1, noteFailure);

    clock.advance(5min);
    EXPECT_THAT(failures, ElementsAre(22 * 3000ms, 27 * 3000ms));
    EXPECT_EQ(line.attempts(), 16 + 11);
}

TEST_F(ConfigChannel, StartsAListAfreshWhenAnAttemptBreaksOff)
{
    channel.processRequest(&buttons, 0, noteResult());
    clock.advance(2000ms);
    line.takeRequest();
    clock.advance(2999ms);
    line.answer(button("A"));
    EXPECT_EQ(line.attempts(), 1);

    clock.advance(1ms);
    EXPECT_THAT(buttons.getButtons(), IsEmpty());
    line.serve({button("A"), button("B")});
    EXPECT_THAT(buttons.getButtons(), ElementsAre(testing::Key(1), testing::Key(2)));
    EXPECT_THAT(results, ElementsAre(true));
}

TEST_F(ConfigChannel, NeverRepeatsWhatWasAcknowledged)
{
    const std::vector<Bytes> cases[] = {{kAck}, {kRefusal, kAck}, {kAck, kRefusal}};
    for (const auto& answers : cases) {
        for (const RequestCompletion& completion : {noteResult(), RequestCompletion()}) {
            channel.processAction(1, 1, completion);
            line.takeRequest();
            for (const Bytes& record : answers)
                line.answer(record);
            clock.advance(1min); // the close is lost
        }
    }
    EXPECT_EQ(line.attempts(), 6);
    EXPECT_THAT(results, ElementsAre(true, true, true));
}

TEST_F(ConfigChannel, RepeatsARefusedActionAfterAPauseInWhichStrayBodiesDoNothing)
{
    channel.processAction(1, 1, noteResult());
    for (int attempt = 1; attempt <= 11; ++attempt) {
        ASSERT_EQ(line.attempts(), attempt);
        EXPECT_THAT(results, IsEmpty());
        line.serve({kRefusal});
        for (const char* stray : {"0400", "01AA", "02AA", "03AA"})
            line.say(stray);
        clock.advance(999ms);
        ASSERT_EQ(line.sent.size(), 3u * attempt);
        clock.advance(1ms);
    }
    EXPECT_THAT(results, ElementsAre(false));
    EXPECT_EQ(channel.getNrOfRunningRequests(), 0u);
}

TEST_F(ConfigChannel, RepeatsOnceForTwoRefusalsAndALostClose)
{
    channel.processAction(1, 1, noteResult());
    line.takeRequest();
    line.answer(kRefusal);
    line.answer(kRefusal);
    clock.advance(4000ms);
    line.serve({kAck});

    clock.advance(1min);
    EXPECT_EQ(line.attempts(), 2);
    EXPECT_THAT(results, ElementsAre(true));
}

TEST_F(ConfigChannel, FailsAnActionThatIsClosedWithoutAVerdict)
{
    channel.processAction(1, 1, noteResult());
    line.serve({{2, 1, 1}});
    EXPECT_EQ(line.sent.back(), "03");
    EXPECT_THAT(results, ElementsAre(false));
}

TEST_F(ConfigChannel, IgnoresBodiesOutOfStageAndRepeatsAfterAnEarlyClose)
{
    channel.processAction(1, 1, noteResult());
    line.confirmLast();
    for (const char* body : {"", "0", "01AA", "03AA", "050E", "09", "\xFF\xFF"})
        line.say(body);
    EXPECT_EQ(line.sent.size(), 1u);
    EXPECT_EQ(trace.count("Not in body state"), 1);
    EXPECT_EQ(trace.count("body state not supported"), 2);

    line.say("0400");
    EXPECT_EQ(line.attempts(), 2);
    line.takeRequest();
    line.say("02AA");
    line.answer(kAck);
    line.say("0400");
    EXPECT_THAT(results, ElementsAre(true));
}

TEST_F(ConfigChannel, SendsNoRequestIntoAnExchangeThatIsAlreadyClosed)
{
    channel.processAction(1, 1, noteResult());
    line.say("0400"); // the late close of an earlier exchange
    line.sendKeyStage();
    line.confirmLast();
    ASSERT_THAT(line.sent, ElementsAre(StartsWith("01"), StartsWith("01")));

    line.serve({kAck});
    EXPECT_THAT(results, ElementsAre(true));
}

TEST_F(ConfigChannel, WaitsForAnotherChannelUntilThatIsDestroyed)
{
    auto previous = std::make_unique<Line>();
    previous->channel.processAction(1, 1, noteResult());
    channel.processAction(1, 2, noteResult());
    Line{}.channel.lockForDismission(); // neither this nor its end frees a turn that is not its own
    clock.advance(1500ms);
    EXPECT_THAT(line.sent, IsEmpty());

    previous.reset();
    clock.advance(500ms);
    ASSERT_EQ(line.attempts(), 1);
    line.serve({kAck});
    clock.advance(1min);
    EXPECT_THAT(results, ElementsAre(true));
}

TEST_F(ConfigChannel, OnceDismissedRefusesRequestsAndMakesWayForItsSuccessor)
{
    channel.processAction(1, 1, noteResult());
    channel.lockForDismission();
    channel.processAction(1, 1, noteResult());
    channel.processCommand(8, "os: mac", noteResult());
    channel.processRequest(&buttons, 0, noteResult());
    EXPECT_EQ(channel.getNrOfRunningRequests(), 1u);

    Line successor;
    successor.channel.processAction(1, 1, nullptr);
    EXPECT_EQ(successor.attempts(), 1);

    line.serve({kAck});
    EXPECT_THAT(results, ElementsAre(false, true));
    channel.lockForDismission();
    Line third;
    third.channel.processAction(1, 1, nullptr);
    EXPECT_EQ(third.attempts(), 0);
}

TEST_F(ConfigChannel, AbandonedActionsFailWithoutAnotherAttemptWhileOtherRequestsGoOn)
{
    channel.processAction(4, 0, noteResult());
    channel.processAction(4, 0, noteResult());
    channel.processCommand(8, "os: mac", noteResult());
    channel.abandonActions();
    EXPECT_THAT(results, ElementsAre(false, false));

    line.serve({kAck});
    EXPECT_THAT(results, ElementsAre(false, false, true));
    EXPECT_EQ(line.attempts(), 2);
}

TEST_F(ConfigChannel, AnActionsCompletionMayAbandonActionsAndTheQueueGoesOnOnce)
{
    channel.processAction(1, 1, [this](bool success) {
        results.push_back(success);
        channel.abandonActions();
    });
    channel.processAction(1, 2, noteResult());
    channel.processCommand(8, "os: mac", noteResult());

    line.serve({kAck});
    EXPECT_THAT(results, ElementsAre(true, false));
    EXPECT_EQ(line.attempts(), 2);
    line.serve({kAck});
    EXPECT_THAT(results, ElementsAre(true, false, true));
    EXPECT_EQ(channel.getNrOfRunningRequests(), 0u);
}

TEST_F(ConfigChannel, ATimerAlreadyUnderWayDoesNotEndTheNextAttempt)
{
    std::thread timer;
    channel.processAction(1, 1, [&](bool) {
        // The completion holds the mutex, at which the timer's function now has to wait.
        timer = std::thread([this] { clock.advance(3000ms); });
        EXPECT_TRUE(test::eventually([this] { return clock.size() == 0; }));
    });
    channel.processAction(1, 2, noteResult());
    line.serve({kAck});
    timer.join();

    EXPECT_EQ(line.attempts(), 2);
    line.serve({kAck});
    EXPECT_THAT(results, ElementsAre(true));
}

} // namespace
