#include "statemachine/melody_downloader/melody_downloader.h"

#include "gateway/simulated_gateway.h"
#include "statemachine/connection/connection_events.h"
#include "statemachine/machine_rig.h"
#include "statemachine/melody_downloader/melody_downloader_events.h"
#include "support/fake_session.h"
#include "support/temp_root.h"

namespace {

using ruv::connection::event::RingtonesChanged;
using ruv::melody_downloader::event::MelodyDownloadFailed;
using ruv::melody_downloader::event::MelodyDownloadFinished;

class MelodyDownloader : public test::MachineRig {
protected:
    MelodyDownloader() { start(ruv::melody_downloader::state::MelodyDownloader{}); }

    void enterWith(const std::string& gatewayIp)
    {
        auto session = std::make_shared<test::FakeSession>();
        session->gatewayIp = gatewayIp;
        enter(session);
    }

    bool awaitResults(int wanted)
    {
        return dispatcher.runUntil(
            [&] { return count<MelodyDownloadFinished>() + count<MelodyDownloadFailed>() == wanted; });
    }

    static std::string pathOf(int number) { return fmt::format("{}{}.wav", ruv::MELODY_DIRECTORY, number); }

    /// Melodies 1 to 10, played by the files of these numbers.
    std::map<int, std::string> playedBy(const std::vector<int>& files) const
    {
        std::map<int, std::string> melodies;
        for (const int file : files)
            melodies.emplace(melodies.size() + 1, folder.path(pathOf(file)));
        return melodies;
    }

    test::TempRoot folder;
};

TEST_F(MelodyDownloader, UsesTheLatestSessionsGatewayAndReportsEveryPass)
{
    test::gateway::SimulatedGateway gateway;
    enterWith("127.0.0.1");
    leave();
    enterWith(test::gateway::kGatewayAddress);

    post(RingtonesChanged{}, RingtonesChanged{});
    ASSERT_TRUE(awaitResults(2));
    EXPECT_EQ(events<MelodyDownloadFinished>().at(1).melodies, playedBy({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(gateway.httpLog().size(), 12u);
}

TEST_F(MelodyDownloader, WithoutAGatewayTheLowestLocalFileStandsInForTheMissing)
{
    enterWith("127.0.0.1");
    post(RingtonesChanged{});
    ASSERT_TRUE(awaitResults(1));
    EXPECT_EQ(count<MelodyDownloadFailed>(), 1);

    folder.write(pathOf(3), "three");
    folder.write(pathOf(7), "seven");
    post(RingtonesChanged{});
    ASSERT_TRUE(awaitResults(2));
    EXPECT_EQ(events<MelodyDownloadFinished>().at(0).melodies, playedBy({3, 3, 3, 3, 3, 3, 7, 3, 3, 3}));
}

} // namespace
