#include "rtp/gst_pipeline_controller.h"

#include "media_rig.h"
#include "rtp/gst_handles.h"
#include "sdp.h"
#include "support/manual_dispatcher.h"

#include <fcntl.h>
#include <mqueue.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

namespace {

using ruv::pipeline::GstPipelineController;
using ruv::pipeline::PipelineMessage;
using ruv::pipeline::PipelineMessageType;
using testing::ElementsAre;
using enum ruv::IGstPipeline::EVENT;

class MediaChild : public test::MediaRig {
protected:
    ~MediaChild() override
    {
        controller.reset();
        expectNothingLeft();
        EXPECT_EQ(test::descriptorsOf(getpid()).size(), m_descriptors);
    }

    bool start() { return run(controller.emplace(test::kPorts)); }
    static pid_t child() { return test::children().at(0); }

    static kelo::UniqueFd openQueue(const char* name)
    {
        mq_attr attributes{0, 10, sizeof(PipelineMessage), 0, {}};
        return kelo::UniqueFd(mq_open(name, O_RDWR | O_CREAT, 0655, &attributes));
    }

    static void post(const char* queue, const PipelineMessage& message, std::size_t size = sizeof(PipelineMessage))
    {
        ASSERT_EQ(mq_send(openQueue(queue).get(), reinterpret_cast<const char*>(&message), size, 0), 0);
    }

    std::optional<GstPipelineController> controller;

private:
    const std::size_t m_descriptors = test::descriptorsOf(getpid()).size();
};

TEST_F(MediaChild, ReportsATakenPortOnce)
{
    const test::UdpPort taken(test::kPorts.audioPort);
    controller.emplace(test::kPorts).setCallback([this](auto event) { events.add(event); });
    ASSERT_EQ(controller->init(), ruv::IGstPipeline::GST_INIT_OK);

    ASSERT_TRUE(test::eventually([] { return test::children().empty(); }));
    controller.reset();
    EXPECT_THAT(events.all(), ElementsAre(PIPELINE_ERROR));
    EXPECT_EQ(trace.count("Failed to bind port."), 1);
}

TEST_F(MediaChild, IsReportedAndCollectedWhenKilled)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(controller->init(), ruv::IGstPipeline::GST_INIT_PIPELINE_FAILED);

    kill(child(), SIGKILL);
    EXPECT_TRUE(events.await({PIPELINE_ERROR}));
    EXPECT_THAT(test::children(), testing::IsEmpty());
}

TEST_F(MediaChild, CannotBlockItsParentByHanging)
{
    ASSERT_TRUE(start());
    test::freeze(child());

    for (int sent = 0; sent < 11; ++sent)
        controller->addCapsProbe();
    EXPECT_EQ(trace.count("failed to send message"), 1);
}

TEST_F(MediaChild, IsReportedAndCollectedWhenItHangsWhileStarting)
{
    test::ManualDispatcher clock;
    pthread_atfork(nullptr, nullptr, [] { raise(SIGSTOP); });
    controller.emplace(test::kPorts).setCallback([this](auto event) { events.add(event); });
    ASSERT_EQ(controller->init(), ruv::IGstPipeline::GST_INIT_OK);

    clock.advance(std::chrono::seconds(15));
    EXPECT_TRUE(events.await({PIPELINE_ERROR}));
    EXPECT_THAT(test::children(), testing::IsEmpty());
}

TEST_F(MediaChild, CannotBlockItsParentByNotDying)
{
    ASSERT_TRUE(start());
    // A traced process stops on its way out, even after SIGKILL.
    const pid_t stuck = child();
    ASSERT_EQ(ptrace(PTRACE_SEIZE, stuck, nullptr, PTRACE_O_TRACEEXIT), 0);
    controller.reset();
    EXPECT_EQ(trace.count("child does not die"), 1);

    ASSERT_EQ(ptrace(PTRACE_DETACH, stuck, nullptr, nullptr), 0);
    EXPECT_TRUE(test::eventually([] { return test::children().empty(); }));
}

TEST_F(MediaChild, StartsWhileOtherThreadsAllocate)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "GCC 12's ThreadSanitizer does not lock its allocator across fork, and offers no way to";
#endif
    const auto allocate = [](std::stop_token stop) {
        while (!stop.stop_requested())
            const std::vector<std::string> blocks(1000, std::string(40, 'x'));
    };
    const std::jthread first(allocate), second(allocate);
    for (int time = 0; time < 10; ++time)
        ASSERT_TRUE(start());
}

TEST_F(MediaChild, KeepsNeitherTheSocketsNorTheSignalHandlersOfItsParent)
{
    std::signal(SIGINT, [](int) {});
    std::optional<test::UdpPort> sip(5060);
    ASSERT_TRUE(start());

    sip.reset();
    EXPECT_TRUE(test::UdpPort(5060).isBound());
    kill(child(), SIGINT);
    EXPECT_TRUE(events.await({PIPELINE_ERROR}));
}

TEST_F(MediaChild, DiesWithItsParentWhoseQueuesTheNextRunReplaces)
{
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t parent = fork();
    if (parent == 0) {
        if (start())
            raise(SIGKILL);
        _exit(EXIT_FAILURE);
    }
    for (const char* who : {"parent", "orphan"}) {
        int status = 0;
        ASSERT_TRUE(test::eventually([&] { return waitpid(-1, &status, WNOHANG) > 0; })) << who;
        EXPECT_TRUE(WIFSIGNALED(status)) << who;
    }

    post("/pipelinesend", {PipelineMessageType::Accept});
    post("/pipelinereceive", {PipelineMessageType::Event, PIPELINE_ERROR});
    ASSERT_TRUE(start());
    controller->stop();
    ASSERT_TRUE(events.await({SHUTDOWN}));
    EXPECT_THAT(events.all(), ElementsAre(PIPELINE_PLAYING, PIPELINE_PAUSED, SHUTDOWN));
    EXPECT_EQ(trace.count("Send audio."), 0);

    struct stat queue {};
    fstat(openQueue("/pipelinesend").get(), &queue);
    EXPECT_EQ(queue.st_mode & 0777, 0600);
}

TEST_F(MediaChild, PassesOverShortAndMisdirectedMessages)
{
    ASSERT_TRUE(start());
    post("/pipelinereceive", {PipelineMessageType::Event, PIPELINE_ERROR}, sizeof(PipelineMessage) - 1);
    post("/pipelinereceive", {PipelineMessageType::Stop, PIPELINE_ERROR});
    post("/pipelinesend", {PipelineMessageType::Event});
    controller->start(test::agreedOn("c=IN IP4 127.0.0.2\r\n", "m=audio 7000 RTP/AVP 0\r\n"));
    controller->stop();

    ASSERT_TRUE(events.await({SHUTDOWN}));
    EXPECT_EQ(events.count(PIPELINE_ERROR), 0);
    EXPECT_EQ(trace.count("received unknown message"), 2);
    EXPECT_EQ(trace.count("remoteIPAddress = 127.0.0.2|"), 1);
}

TEST_F(MediaChild, StartsWhileAnotherThreadIsMakingAnElement)
{
    static std::latch making(1);
    const auto dawdle = [](GTypeInstance*, gpointer) {
        making.count_down();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    const auto describe = [](gpointer type, gpointer) {
        gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(type), "Slow", "Generic", "Slow to make", "Tests");
    };
    const GType slow = g_type_register_static_simple(GST_TYPE_BIN, "Slow", sizeof(GstBinClass), describe,
                                                     sizeof(GstBin), dawdle, GTypeFlags{});
    gst_element_register(nullptr, "slow", GST_RANK_NONE, slow);
    controller.emplace(test::kPorts);

    std::latch started(1);
    const std::jthread maker([&] {
        const ruv::gst::Element element = ruv::gst::hold(ruv::GstFactory::createElement("slow", "slow"));
        started.wait();
    });
    making.wait();
    EXPECT_TRUE(run(*controller));
    started.count_down();
}

} // namespace
