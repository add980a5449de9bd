#include "melodyhttphandler.h"

#include "gateway/crypto.h"
#include "gateway/simulated_gateway.h"
#include "support/temp_root.h"
#include "support/trace_capture.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <sys/mount.h>

#include <future>

namespace {

using namespace std::chrono_literals;
using namespace test::gateway;
using ruv::MELODY_DIRECTORY;
using ruv::MelodyHttpHandler;
using testing::ElementsAre;

constexpr const char* kList = "/melodie/melodie.md5";
/// Far below the time limit of a request.
constexpr auto kAtOnce = 1s;

class MelodySync : public testing::Test {
protected:
    std::future<MelodyHttpHandler::InitStates> startPass()
    {
        auto result = std::make_shared<std::promise<MelodyHttpHandler::InitStates>>();
        auto future = result->get_future();
        if (!handler)
            handler.emplace();
        handler->setGatewayIp(kGatewayAddress, [result](auto state) { result->set_value(state); });
        return future;
    }

    bool synchronise() { return startPass().get() == MelodyHttpHandler::INIT_DONE; }

    /// The folder as a finished pass leaves it.
    void holdCurrentMelodies()
    {
        for (const auto& [number, wav] : original)
            root.write(pathOf(number), wav);
        root.write(MELODY_DIRECTORY + "md5", sums("{} {}\n"));
    }

    std::string sums(std::string_view lineFormat)
    {
        std::string text;
        for (const auto& [number, wav] : gateway.building().melodies)
            text += fmt::format(fmt::runtime(lineFormat), md5(wav), number);
        return text;
    }

    void replaceOnGateway(int number, const std::string& wav)
    {
        gateway.change([&](Building& building) { building.melodies[number] = wav; });
    }

    /// Melodies as given, the list of sums, and no left-overs.
    bool folderHolds(const std::map<int, std::string>& melodies)
    {
        using Entries = std::filesystem::directory_iterator;
        return std::distance(Entries(root.path(MELODY_DIRECTORY)), Entries()) == 11 &&
               std::ranges::all_of(melodies,
                                   [&](auto& melody) { return root.read(pathOf(melody.first)) == melody.second; });
    }

    std::vector<std::string> newRequests()
    {
        std::vector<std::string> targets;
        for (const auto log = gateway.httpLog(); m_requestsSeen < log.size(); ++m_requestsSeen)
            targets.push_back(log[m_requestsSeen].target);
        return targets;
    }

    static std::string pathOf(int number) { return fmt::format("{}{}.wav", MELODY_DIRECTORY, number); }

    test::TempRoot root;
    test::TraceCapture trace;
    SimulatedGateway gateway;
    const std::map<int, std::string> original = gateway.building().melodies;
    std::optional<MelodyHttpHandler> handler;

private:
    std::size_t m_requestsSeen = 0;
};

TEST_F(MelodySync, AnEmptyFolderFillsWithElevenRequestsAndASecondStartCostsOne)
{
    EXPECT_TRUE(synchronise());
    EXPECT_EQ(newRequests().size(), 11u);
    EXPECT_EQ(gateway.httpLog().at(10).head,
              "GET /melodie/10.wav HTTP/1.0\r\nHost: 192.0.2.1\r\nUser-Agent: doorbridge\r\n\r\n");
    EXPECT_TRUE(folderHolds(original));
    EXPECT_EQ(root.read(MELODY_DIRECTORY + "md5"), sums("{} {}\n"));

    handler.reset();
    EXPECT_TRUE(synchronise());
    EXPECT_THAT(newRequests(), ElementsAre(kList));
}

TEST_F(MelodySync, FetchesOnlyWhatDiffersIsMissingOrIsNotRemembered)
{
    holdCurrentMelodies();
    root.write(MELODY_DIRECTORY + "md5", "garbage\n" + sums("{} {}\n")); // pushes melody 10 beyond the tenth line
    std::filesystem::remove(root.path(pathOf(7)));
    replaceOnGateway(2, toneWav(300));
    gateway.setMelodyFaults({.list = sums("{} melodie/{}.wav\n")});

    EXPECT_TRUE(synchronise());
    EXPECT_THAT(newRequests(), ElementsAre(kList, "/melodie/2.wav", "/melodie/7.wav", "/melodie/10.wav"));
    EXPECT_TRUE(folderHolds(gateway.building().melodies));
    EXPECT_EQ(root.read(MELODY_DIRECTORY + "md5"), sums("{} {}\n"));
}

TEST_F(MelodySync, AsksAgainAfterWaitOnTheSameConnectionUnlessThatIsClosed)
{
    holdCurrentMelodies();
    for (const bool keepsConnections : {true, false}) {
        gateway.setMelodyFaults({.waits = 1, .keepsConnections = keepsConnections});
        EXPECT_TRUE(synchronise());
    }
    EXPECT_THAT(newRequests(), ElementsAre(kList, kList, kList, kList));
    const auto on = [](int number) { return testing::Field(&HttpRequest::connection, number); };
    EXPECT_THAT(gateway.httpLog(), ElementsAre(on(1), on(1), on(2), on(3)));
}

TEST_F(MelodySync, AnIncompleteListFailsThePassBeforeAnyDownload)
{
    const std::string whole = sums("{}  {}.wav\n");
    for (const std::string& list : {whole.substr(0, whole.size() - 1), "\n" + whole}) {
        gateway.setMelodyFaults({.list = list});
        EXPECT_FALSE(synchronise());
        EXPECT_THAT(newRequests(), ElementsAre(kList));
    }
}

TEST_F(MelodySync, ABadDownloadLeavesTheGoodFileAndIsTriedAgain)
{
    holdCurrentMelodies();
    replaceOnGateway(4, toneWav(300));
    replaceOnGateway(5, toneWav(350));
    for (const Download fault : {Download::NotFound, Download::CutOff, Download::WrongSum}) {
        SCOPED_TRACE(static_cast<int>(fault));
        gateway.setMelodyFaults({.downloads = {{4, fault}}});
        EXPECT_FALSE(synchronise());
        EXPECT_THAT(newRequests(), ElementsAre(kList, "/melodie/4.wav"));
        EXPECT_TRUE(folderHolds(original));
    }

    gateway.setMelodyFaults({});
    EXPECT_TRUE(synchronise());
    EXPECT_TRUE(folderHolds(gateway.building().melodies));
}

TEST_F(MelodySync, AStalledServerRunsIntoTheTimeLimitAndDoesNotHoldUpDestruction)
{
    holdCurrentMelodies();
    replaceOnGateway(4, toneWav(300));
    gateway.setMelodyFaults({.downloads = {{4, Download::Stalls}}});
    EXPECT_FALSE(synchronise());
    EXPECT_EQ(trace.count("timeout"), 1);

    auto result = startPass();
    ASSERT_TRUE(test::eventually([&] { return gateway.httpLog().size() == 4; }));
    handler.reset();
    EXPECT_EQ(result.get(), MelodyHttpHandler::INIT_FAILED);
    EXPECT_EQ(trace.count("timeout"), 1);
    EXPECT_TRUE(folderHolds(original));
}

TEST_F(MelodySync, LoadsAskedForDuringAHeldPassReturnAtOnceAndOnlyTheLatestFollowsIt)
{
    holdCurrentMelodies();
    gateway.setMelodyFaults({.holdsList = true});
    std::promise<std::size_t> requestsAtFirstEnd;
    handler.emplace();
    handler->setGatewayIp(kGatewayAddress, [&](auto) { requestsAtFirstEnd.set_value(gateway.httpLog().size()); });
    ASSERT_TRUE(test::eventually([&] { return gateway.httpLog().size() == 1; }));

    const auto asked = std::chrono::steady_clock::now();
    auto replaced = startPass();
    auto latest = startPass();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, kAtOnce);
    EXPECT_EQ(trace.count("melody load waits for the running pass"), 2);
    EXPECT_THROW(replaced.get(), std::future_error);

    gateway.setMelodyFaults({});
    EXPECT_EQ(requestsAtFirstEnd.get_future().get(), 1u);
    EXPECT_EQ(latest.get(), MelodyHttpHandler::INIT_DONE);
    EXPECT_THAT(newRequests(), ElementsAre(kList, kList));
}

TEST_F(MelodySync, DestructionEndsAHeldPassAndDropsTheLoadThatWaits)
{
    gateway.setMelodyFaults({.holdsList = true});
    auto held = startPass();
    ASSERT_TRUE(test::eventually([&] { return gateway.httpLog().size() == 1; }));
    auto waiting = startPass();

    handler.reset();
    EXPECT_EQ(held.get(), MelodyHttpHandler::INIT_FAILED);
    EXPECT_THROW(waiting.get(), std::future_error);
    EXPECT_EQ(gateway.httpLog().size(), 1u);
}

TEST_F(MelodySync, AFullDiskLeavesTheGoodFileAndItsSum)
{
    const auto folder = root.path(MELODY_DIRECTORY);
    std::filesystem::create_directories(folder);
    ASSERT_EQ(mount("disk", folder.c_str(), "tmpfs", 0, "size=1m"), 0);
    holdCurrentMelodies();

    replaceOnGateway(4, std::string(1 << 20, 'x'));
    EXPECT_FALSE(synchronise());
    EXPECT_EQ(trace.count("No space left on device"), 1);
    EXPECT_TRUE(folderHolds(original));

    replaceOnGateway(4, original.at(4));
    newRequests();
    EXPECT_TRUE(synchronise());
    EXPECT_THAT(newRequests(), ElementsAre(kList));
    umount(folder.c_str());
}

} // namespace
