#include "traceconfig.h"

#include "support/eventually.h"
#include "support/temp_root.h"
#include "support/trace_capture.h"
#include "threadname.h"

#include <gmock/gmock.h>
#include <sys/wait.h>

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

constexpr const char* kConfigFile = "/opt/userdata/trace_config";

TEST(Tracing, WritesPrefixPiecesAndTrailer)
{
    const test::TraceCapture trace(Trace::Info);
    kelo::setThreadName("dispatcher");
    TRACE(Info) << "connected" << Trace::Value("id", 7) << Trace::Value("on", true) << Trace::Value("gain", 0.5)
                << Trace::Value("detail", "hidden", Trace::Debug) << Trace::ValueFormat(" %300s", Trace::All, "cut");
    TRACE_TAG(Error, kDsClient) << "failed" << Trace::Value("code", -1LL, Trace::Fatal);

    EXPECT_THAT(trace.text(),
                ContainsRegex(
                    R"(^\[[0-9]{8}-[0-9]{6}:[0-9]{3}\] \([0-9]+\) \(      dispatcher\)    INFO:)"
                    "\t"
                    R"(\| connected, id = 7, on = 1, gain = 0.5 {255}\| utility-library/tests/tracing_test.cpp:[0-9]+)"
                    "\n"));
    EXPECT_THAT(trace.text(), HasSubstr("WARN: loglevel wrong: 1 >= 2 for message: , code = -1\n\x1b[1;31m["));
    EXPECT_THAT(trace.text(), HasSubstr("  ERROR:DSCLIENT\t| failed, code = -1|"));
}

TEST(Tracing, SuppressedLineEvaluatesNothing)
{
    const test::TraceCapture trace(Trace::Info);
    int evaluated = 0;
    TRACE(Debug) << Trace::Value("count", ++evaluated);
    // Group and category must meet in one mask.
    Trace::setMasks({0x00001, 0x80000, 0x20001});
    TRACE_TAG(Fatal, kDsClient) << Trace::Value("count", ++evaluated);
    EXPECT_EQ(evaluated, 0);

    TRACE_TAG(Info, kGStreamer) << "needs no mask";
    EXPECT_EQ(trace.count("\n"), 1);
}

TEST(Tracing, ChildForkedWhileAnotherThreadTracesCanTrace)
{
    const test::TraceCapture trace;
    const std::jthread chatter([](const std::stop_token& stop) {
        for (int line = 0; line < 100000 && !stop.stop_requested(); ++line)
            TRACE(Info) << "x";
    });
    for (int round = 0; round < 20; ++round) {
        const pid_t child = fork();
        if (child == 0) {
            Trace::closeSyslog(); // takes the output mutex, without the allocator that sanitizers leave locked
            _exit(0);
        }
        ASSERT_TRUE(test::eventually([&] { return waitpid(child, nullptr, WNOHANG) == child; }));
    }
}

TEST(TraceConfig, ParsesOrSkipsALine)
{
    const std::pair<const char*, const char*> cases[] = {
        {"DoorBridge\t 6 fffff 0 more", "doorbridge         6        fffff        0"},
        {"app 0 80001,,0x80002, 10", "app                1        80001,0,80002,0        1"},
        {"app 99999999999 zz 000000000000001", "app                6        0        1"},
        {"a-name-of-eighteen 4 0 0", "a-name-of-eighteen 4        0        0"},
        {"app 4 0 2", nullptr},
        {"app -4 0 0", nullptr},
        {"app 4 0 1\r", nullptr},
        {" app 4 0 1", nullptr},
        {"app 4 0 ", nullptr},
        {"", nullptr},
    };
    for (const auto& [line, expected] : cases) {
        const Trace::Config entry = Trace::parseConfigLine(line, false);
        EXPECT_EQ(entry.appName.empty() ? "" : Trace::formatConfigLine(entry), expected ? expected : "") << line;
    }
}

TEST(TraceConfig, RewritingTheFileChangesARunningProcess)
{
    const test::TempRoot root;
    const test::TraceCapture trace;
    root.write(kConfigFile, std::string("\xff\0\n", 3) + "other 6 fffff 0\nPanel 2 80001 0\npanel 3 0 0\n");
    Trace::init("PANEL");
    EXPECT_EQ(Trace::getLevel(), Trace::Error);
    EXPECT_TRUE(Trace::isMaskEnabled(Trace::kDsClient.mask));

    Trace::writeConfig({.appName = "panel", .level = Trace::Debug, .masks = {0x80002}, .toSyslog = true});
    ASSERT_TRUE(test::eventually([] { return Trace::getLevel() == Trace::Debug; }));
    EXPECT_FALSE(Trace::isMaskEnabled(Trace::kDsClient.mask));
    EXPECT_TRUE(Trace::isMaskEnabled(Trace::kDispatcher.mask));
    EXPECT_EQ(Trace::readAllConfigs().size(), 3U);
    TRACE(Debug) << "for syslog";

    root.write(kConfigFile, "panel 4 0 0\n");
    ASSERT_TRUE(test::eventually([] { return Trace::getLevel() == Trace::Info; }));
    TRACE(Info) << "for standard output";
    EXPECT_EQ(trace.count("for syslog"), 0);
    EXPECT_EQ(trace.count("for standard output"), 1);
    Trace::shutdown();
}

} // namespace
