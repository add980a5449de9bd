#include "app_config.h"
#include "app_log.h"
#include "helpers/sync_helper.h"
#include "threadname.h"

#include <gmock/gmock.h>

namespace {

using namespace oxa;
using namespace test;
using testing::ContainsRegex;
using testing::HasSubstr;

constexpr std::string_view kLogTarget = "some::module";

template <class Take>
void fail_holding(Take take)
{
    try {
        const auto guard = take();
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
}

TEST(AppConfig, GettersTakeOnlyWholeWellFormedValues)
{
    const auto holding = [](const char* text) { return AppConfig{{{"key", text}}, {}}; };
    for (const auto& [text, number] : std::map<const char*, int>{
             {"-0", 0}, {"007", 7}, {"+5", 5}, {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX}})
        EXPECT_EQ(holding(text).get_number("key"), number) << text;
    for (const char* text : {"", "+", "-", "+-1", "++1", " 1", "1 ", "1.0", "2147483648", "TRUE"}) {
        EXPECT_EQ(holding(text).get_number("key"), std::nullopt) << text;
        EXPECT_EQ(holding(text).get_bool("key"), std::nullopt) << text;
    }
    EXPECT_EQ(holding("false").get_bool("key"), false);
    EXPECT_EQ(holding("").get_string("key"), "");
    EXPECT_EQ(holding("1").get_string("other"), std::nullopt);
}

TEST(Guarded, AFailedWriterPoisonsForGoodAndOnlyTheHelpersGoOn)
{
    const AppLog log;
    Mutex<std::string> mutex("a\"b");
    fail_holding([&] { return mutex.write(); });
    EXPECT_EQ(*obtain_mutex_lock(mutex), "a\"b");
    obtain_mutex_lock(mutex);
    EXPECT_EQ(log.count(R"(obtain_mutex_lock - Recovered from mutex poisoning: "a\"b")"), 2U);

    RwLock<int> lock(7);
    fail_holding([&] { return lock.read(); });
    EXPECT_FALSE(lock.is_poisoned());
    fail_holding([&] { return lock.write(); });
    obtain_rw_read_lock(lock);
    obtain_rw_write_lock(lock);
    EXPECT_EQ(log.count("obtain_mutex_lock - Recovered from rwlock poisoning: 7"), 2U);
    EXPECT_EQ(log.count("obtain_rw_write_lock - Start RwLock: RwLock { data: 7, poisoned: true }"), 1U);

    EXPECT_DEATH(lock.read(), "");
}

TEST(Guarded, TheWriteHelperLogsBeforeItWaits)
{
    const AppLog log;
    RwLock<int> lock;
    std::jthread writer;
    const auto held = lock.write();
    writer = std::jthread([&] { obtain_rw_write_lock(lock); });
    EXPECT_TRUE(log.await("data: <locked>"));
}

TEST(LogHelper, LinesHaveTheLayoutAndFollowTheSeverity)
{
    AppLog log;
    LOG(Warn, "{} up", "look");
    EXPECT_THAT(log.text(), ContainsRegex(R"(^\|[0-9-]{10} [0-9:]{8}\.[0-9]{3}\|WARN \|\[some::module\] look up)"
                                          "\n$"));

    using enum LevelFilter;
    for (const auto& [severity, level] : std::vector<std::pair<int, LevelFilter>>{
             {0, Error}, {3, Error}, {4, Warn}, {5, Info}, {6, Info}, {7, Debug}, {8, Trace}, {9, Off}, {-1, Off}}) {
        log.helper.update_syslog_level(severity);
        EXPECT_EQ(logging::max_level, level) << severity;
    }
    EXPECT_EQ(log.count("LogHelper::update_log_level - New level: Off, Ignore update: false"), 1U);

    LogHelper frozen(log.root.path("/log"), "test", 6, 100000, 1, false, true);
    frozen.init();
    frozen.update_syslog_level(3);
    EXPECT_EQ(logging::max_level, Info);
    EXPECT_EQ(log.count("New level: Error, Ignore update: true"), 1U);
}

TEST(LogHelper, TheLineThatPassesTheLimitIsTheLastOfItsFile)
{
    const TempRoot root;
    const auto write_lines = [&](const char* name, std::uint32_t kept) {
        LogHelper(root.path("/{}"), name, 6, 100, kept, false, false).init();
        for (int line = 1; line <= 7; ++line)
            LOG(Info, "line {}", line); // 54 bytes
    };
    write_lines("two", 2);
    EXPECT_THAT(root.read("/{}/two.1.log"), ContainsRegex("^[^\n]*line 3\n[^\n]*line 4\n$"));
    EXPECT_THAT(root.read("/{}/two.0.log"), ContainsRegex("^[^\n]*line 5\n[^\n]*line 6\n$"));
    EXPECT_THAT(root.read("/{}/two.log"), ContainsRegex("^[^\n]*line 7\n$"));

    write_lines("none", 0);
    EXPECT_THAT(root.read("/{}/none.log"), ContainsRegex("^[^\n]*line 7\n$"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path("/{}")), {}), 4);
}

TEST(LogHelper, FallsBackToTheConsoleAndSurvivesAFullDisk)
{
    const TempRoot root;
    root.write("/file", "");
    std::filesystem::create_symlink("/dev/full", root.path("/full.log"));

    testing::internal::CaptureStdout();
    LogHelper(root.path("/file/log"), "test", 6, 1000, 1, false, false).init();
    LOG(Info, "no folder");
    LogHelper(root.path(), "full", 6, 1000, 1, true, false).init();
    LOG(Info, "no space");
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                ContainsRegex("^Cannot create log File!!!!! .*no folder.*no space"));
}

TEST(PanicHook, AFailingThreadLeavesOneLineAndTheProgramGoesOn)
{
    const AppLog log;
    init_panic_hook();
    spawn_detached([] { throw std::runtime_error("broken"); });
    spawn_detached([] {
        kelo::setThreadName("worker");
        throw 7;
    });
    EXPECT_FALSE(run_reporting_panic([] { throw std::logic_error("here"); }));

    ASSERT_TRUE(log.await("|ERROR|[oxa_app_common::helpers::panic_helper] thread '", 3));
    EXPECT_THAT(log.text(), ContainsRegex("'<unnamed>' panicked at [^\n]*_test.cpp:[0-9]+:[0-9]+: broken\n"));
    EXPECT_THAT(log.text(), ContainsRegex("'worker' panicked at [^\n]*: <no message>\n"));
    EXPECT_THAT(log.text(), HasSubstr("'main' panicked"));
}

} // namespace
