#include "rtp/gst_bell.h"

#include "media_rig.h"
#include "rtp/gst_bell_controller.h"
#include "support/manual_dispatcher.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <csignal>

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

enum Report { Playing, Stopped };

class Bell : public test::MediaRig {
protected:
    ~Bell() override
    {
        bell.reset();
        expectNothingLeft();
    }

    int start(std::unique_ptr<ruv::IGstBell> made)
    {
        bell = std::move(made);
        bell->setPlayingCallback([this] { reports.add(Playing); });
        bell->setStoppedCallback([this] { reports.add(Stopped); });
        return bell->init();
    }

    /// A file with one steady tone.
    std::string melody(int hertz, std::chrono::milliseconds length = 60s) const
    {
        const std::string path = root.path("/" + std::to_string(hertz) + ".wav");
        test::run({"gst-launch-1.0", "-q", "audiotestsrc", "freq=" + std::to_string(hertz), "samplesperbuffer=800",
                   "num-buffers=" + std::to_string(length / 100ms), "!", "audio/x-raw,format=S16LE,rate=8000", "!",
                   "wavenc", "!", "filesink", "location=" + path});
        return path;
    }

    [[nodiscard]] bool sounds(int hertz) const { return hardware.listen("ringdevice").awaitTone(hertz); }
    [[nodiscard]] bool fallsSilent() const { return hardware.listen("ringdevice").awaitSilence(300ms); }

    [[nodiscard]] bool awaitEndsOfFile(int count) const
    {
        return test::eventually([&] { return trace.count("EOS event detected on pad") == count; });
    }

    test::Reports<Report> reports;
    std::unique_ptr<ruv::IGstBell> bell;
};

class AnyBell : public Bell, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(GetParam() ? start(std::make_unique<ruv::GstBellController>())
                             : start(std::make_unique<ruv::GstBell>()),
                  0);
    }
};

INSTANTIATE_TEST_SUITE_P(In, AnyBell, testing::Bool(),
                         [](const auto& info) { return info.param ? "Child" : "ThisProcess"; });

TEST_P(AnyBell, PlaysPausesResumesAndStopsEvenWhilePaused)
{
    const std::string low = melody(500);
    bell->play(low, false);
    ASSERT_TRUE(reports.await({Playing}));
    EXPECT_TRUE(sounds(500));
    bell->play(low, false);

    bell->pause();
    EXPECT_TRUE(fallsSilent());
    bell->resume();
    ASSERT_TRUE(reports.await({Playing}));
    EXPECT_TRUE(sounds(500));

    bell->play(melody(900), true);
    ASSERT_TRUE(reports.await({Playing}));
    EXPECT_TRUE(sounds(900));
    bell->pause();
    EXPECT_TRUE(fallsSilent());
    bell->stop();

    bell.reset();
    EXPECT_THAT(reports.all(), ElementsAre(Playing, Playing, Playing, Stopped));
    EXPECT_EQ(trace.count("Ringtone is already playing"), 1);
}

TEST_P(AnyBell, ReportsTheEndOfAFileUnlessSilenceGoesOn)
{
    const std::string brief = melody(500, 500ms);
    bell->play(brief, false);
    ASSERT_TRUE(reports.await({Stopped}));

    // Straight away, so that the first playback's tidying up may still be on its way.
    bell->play(brief, true);
    ASSERT_TRUE(reports.await({Playing}));
    ASSERT_TRUE(awaitEndsOfFile(2));
    EXPECT_TRUE(fallsSilent());
    EXPECT_EQ(reports.count(Stopped), 1);

    bell->stop();
    EXPECT_EQ(reports.count(Stopped), 2);
}

TEST_P(AnyBell, PlaysSilenceWithoutTheLastMelody)
{
    const std::string brief = melody(500, 500ms);
    bell->play(brief, false);
    ASSERT_TRUE(reports.await({Stopped}));
    ASSERT_TRUE(fallsSilent());

    const test::Ear ring = hardware.listen("ringdevice");
    const test::Ear silence = hardware.listen("default");
    bell->playSilence();
    ASSERT_TRUE(reports.await({Playing}));
    ASSERT_TRUE(test::eventually([&] { return silence.heard().duration() > 400ms; }));
    EXPECT_TRUE(silence.heard().isSilent());
    EXPECT_TRUE(ring.heard().isSilent());

    bell->stop();
    bell->play(brief, false);
    EXPECT_TRUE(ring.awaitTone(500));
}

TEST_P(AnyBell, ReportsABadFileOnceAndPlaysTheNext)
{
    root.write("/broken.wav", std::string(1000, 'x'));
    for (const char* bad : {"/missing.wav", "/broken.wav"}) {
        bell->play(root.path(bad), true);
        ASSERT_TRUE(reports.await({Stopped})) << bad;
    }
    bell->play(melody(500), false);
    EXPECT_TRUE(sounds(500));
    EXPECT_EQ(reports.count(Stopped), 2);
}

TEST_P(AnyBell, ReportsAMissingSoundCardOnce)
{
    setenv("ALSA_CONFIG_PATH", "/dev/null", 1);
    bell->play(melody(500), true);
    ASSERT_TRUE(reports.await({Stopped}));
    bell.reset();
    EXPECT_THAT(reports.all(), ElementsAre(Stopped));
}

TEST_F(Bell, EndsEveryPlaybackAtOnceWithoutItsElements)
{
    GstRegistry* registry = gst_registry_get();
    const ruv::gst::Object<GstPluginFeature> parser(gst_registry_lookup_feature(registry, "wavparse"));
    gst_registry_remove_feature(registry, parser.get());

    EXPECT_EQ(start(std::make_unique<ruv::GstBell>()), 1);
    bell->play("/any.wav", false);
    EXPECT_TRUE(reports.await({Stopped}));

    EXPECT_EQ(start(std::make_unique<ruv::GstBellController>()), 0);
    bell->play("/any.wav", false);
    EXPECT_TRUE(reports.await({Stopped}));
    EXPECT_EQ(trace.count("failed to init child"), 1);
}

class BellChild : public Bell {
protected:
    void SetUp() override { ASSERT_EQ(start(std::make_unique<ruv::GstBellController>()), 0); }
};

TEST_F(BellChild, IsReportedOnceWhenKilledAndForkedAnew)
{
    const std::string tone = melody(500);
    bell->play(tone, false);
    ASSERT_TRUE(reports.await({Playing}));

    kill(test::children().at(0), SIGKILL);
    ASSERT_TRUE(reports.await({Stopped}));
    EXPECT_THAT(test::children(), testing::IsEmpty());

    bell->play(tone, false);
    ASSERT_TRUE(reports.await({Playing}));
    EXPECT_TRUE(sounds(500));
    EXPECT_THAT(reports.all(), ElementsAre(Playing, Stopped, Playing));
}

TEST_F(BellChild, IsReplacedWhenItHangsInsteadOfPlaying)
{
    test::ManualDispatcher clock;
    bell->play("/missing.wav", false);
    ASSERT_TRUE(reports.await({Stopped}));
    test::freeze(test::children().at(0));

    const std::string tone = melody(900);
    bell->play(tone, false);
    clock.advance(15s);
    ASSERT_TRUE(reports.await({Stopped}));
    EXPECT_THAT(test::children(), testing::IsEmpty());

    bell->play(tone, false);
    ASSERT_TRUE(reports.await({Playing}));
    bell->play(tone, false);
    clock.advance(1h);
    EXPECT_FALSE(test::eventually([&] { return reports.count(Stopped) > 2; }, 1500ms)) << "a refusal is no hang";
}

TEST_F(BellChild, LeavesNoRequestForTheNext)
{
    bell->playSilence();
    ASSERT_TRUE(reports.await({Playing}));
    test::freeze(test::children().at(0));
    bell->play("/unread.wav", false);
    bell->stop();
    EXPECT_THAT(test::children(), testing::IsEmpty());

    bell->playSilence();
    ASSERT_TRUE(reports.await({Stopped, Playing}));
    EXPECT_EQ(trace.count("GstBell start pipeline."), 0);
}

TEST_F(BellChild, ReportsAFailedForkAndTriesAgain)
{
    std::thread([this] {
        // The filter holds for this thread only.
        sock_filter refuseClone[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOMEM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog filter{std::size(refuseClone), refuseClone};
        ASSERT_EQ(prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter), 0);
        bell->playSilence();
    }).join();
    EXPECT_EQ(trace.count("failed to fork:  Cannot allocate memory"), 1);
    EXPECT_THAT(reports.all(), ElementsAre(Stopped));

    bell->playSilence();
    EXPECT_TRUE(reports.await({Playing}));
}

TEST_F(BellChild, IsNotForkedForWhatItCannotPlay)
{
    bell->pause();
    bell->stop();
    bell->play(std::string(508, 'x'), false);

    EXPECT_THAT(reports.all(), ElementsAre(Stopped, Stopped));
    EXPECT_THAT(test::children(), testing::IsEmpty());

    std::string longest = melody(500);
    longest.insert(0, 507 - longest.size(), '/');
    bell->play(longest, false);
    EXPECT_TRUE(sounds(500));
}

} // namespace
