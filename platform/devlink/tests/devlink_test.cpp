#include "devlink/client.h"
#include "support/service.h"
#include "support/temp_root.h"
#include "wire/protocol.h"

#include <gmock/gmock.h>

#include <csignal>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using Texts = test::Client::Texts;

constexpr const char* kStoreFile = "/opt/userdata/devicestack/store.json";
constexpr const char* kSpareFile = "/opt/userdata/devicestack/store.json.spare";

struct Devlink : testing::Test {
    void configure(const std::string& members)
    {
        user.request(R"({"command":"SetConfiguration","object":{"id":"9",)" + members + "}}");
    }

    /// The exit status and the output of a program.
    static std::string run(const std::string& program, std::vector<std::string> arguments = {},
                           std::string_view input = {})
    {
        arguments.insert(arguments.begin(), test::buildPath("bin/" + program));
        test::Process process(arguments);
        if (!input.empty())
            process.writeInput(input);
        process.closeInput();
        const int status = process.awaitExit().value_or(-1);
        return std::to_string(status) + ": " + process.output();
    }

    test::TempRoot panel;
    test::Service service;
    test::Client user;
};

TEST_F(Devlink, ServesAnOutsideClientAndSurvivesItsMistakes)
{
    test::Process outsider({"/usr/bin/python3", test::sourcePath("platform/devlink/tests/outside_client.py")});
    ASSERT_EQ(outsider.awaitExit(3 * test::kPatience), 0);
    EXPECT_TRUE(user.awaitWrite(8, "1"));
    EXPECT_EQ(service.process().awaitExit(), 0);
}

TEST_F(Devlink, MergesByKeyAndClearsASetThatIsNamedAlone)
{
    configure(
        R"("parameters":[{"set":"A","key":"1","value":"x"},{"set":"A","key":"2","value":"y"},{"set":"B","key":"1","value":"z"}])");
    configure(R"("enabled":"true","parameters":[{"set":"A","key":"1"}],"metadata":[{"key":"1","value":"m"}])");
    EXPECT_EQ(user.parameters(9, "A"), (Texts{{"1", ""}, {"2", "y"}}));

    configure(R"("parameters":[{"set":"A"}])");
    EXPECT_EQ(user.parameters(9, "A"), Texts{});
    EXPECT_EQ(user.parameters(9, "B"), (Texts{{"1", "z"}}));
    EXPECT_EQ(user.metadata(9), (Texts{{"1", "m"}}));
}

TEST_F(Devlink, KeepsSettingsButNotValuesOverACrash)
{
    user.setAppValue("app", "key", "kept");
    user.request(R"({"command":"DeleteAppValue","appName":"app","key":"absent"})");
    configure(R"("parameters":[{"set":"A","key":"1","value":"x"}],"metadata":[{"key":"k","value":"m"}])");
    user.set(1002, "0");
    service.kill();
    EXPECT_THROW(user.get(1002), std::runtime_error);
    EXPECT_EQ(Kelo::CreateDeviceStackClient(), nullptr);
    EXPECT_EQ(fs::status(panel.path(kStoreFile)).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    service.start();
    test::Client again;
    EXPECT_EQ(again.appValue("app", "key"), "kept");
    EXPECT_EQ(again.parameters(9, "A"), (Texts{{"1", "x"}}));
    EXPECT_EQ(again.metadata(9), (Texts{{"k", "m"}}));
    EXPECT_EQ(again.get(1002), "1");
}

TEST_F(Devlink, RefusesAChangeThatItCannotStore)
{
    user.setAppValue("app", "key", "old");
    fs::remove_all(panel.path(kStoreFile).parent_path());
    EXPECT_THROW(user.setAppValue("app", "key", "new"), std::runtime_error);
    EXPECT_EQ(user.appValue("app", "key"), "old");
}

TEST_F(Devlink, RunsOnlyOnceAndEndsOnASignal)
{
    EXPECT_THAT(run("devlinkd"), HasSubstr("1: devlinkd: port 8182 is already in use"));

    service.process().signal(SIGTERM);
    EXPECT_EQ(service.process().awaitExit(), 0);
}

TEST_F(Devlink, StartsFromTheSpareCopyWhenAPowerCutHasDamagedTheFile)
{
    const auto restartWith = [this](const char* content) {
        service.kill();
        panel.write(kStoreFile, content);
        service.start();
        return test::Client().appValue("app", "key");
    };
    user.setAppValue("app", "key", "settled");
    ASSERT_TRUE(test::eventually([this] { return fs::exists(panel.path(kSpareFile)); }));
    EXPECT_EQ(fs::status(panel.path(kSpareFile)).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(restartWith(""), "settled");

    test::Client().setAppValue("app", "key", "forced");
    test::Client().request(R"({"command":"ForceSave"})");
    EXPECT_EQ(restartWith(R"({"appValues":)"), "forced");
    EXPECT_EQ(panel.read(kStoreFile + std::string(".damaged")), R"({"appValues":)");

    panel.write(kSpareFile, "[]");
    EXPECT_EQ(restartWith(R"({"appValues":{"app":{"key":"half"}}})"), "");
    EXPECT_THAT(service.process().output(), HasSubstr("; starting empty"));
}

TEST_F(Devlink, ALeavingClientDeliversItsLastRequestsAndGivesUpItsChannels)
{
    {
        const auto library = Kelo::CreateDeviceStackClient();
        library->SetConfiguration(R"({"id":"9","enabled":"true"})");
        EXPECT_TRUE(test::eventually([this] { return user.isEnabled(9); }));
        library->SetValue(7, "first", true, false);
        library->SetValue(7, "last", true, false);
    }
    EXPECT_TRUE(user.awaitWrite(7, "last"));
    EXPECT_TRUE(test::eventually([this] { return !user.isEnabled(9); }));
}

TEST_F(Devlink, TheCommandLineReadsWritesAndWatches)
{
    test::Process watcher({test::buildPath("bin/devlink"), "watch"});
    ASSERT_TRUE(watcher.awaitOutput("watching"));

    EXPECT_EQ(run("devlink", {"set", "7", "-1"}), "0: ");
    EXPECT_EQ(run("devlink", {"get", "7"}), "0: -1\n");
    EXPECT_EQ(run("devlink", {"tap", "100"}), "0: ");
    EXPECT_THAT(run("devlink", {"request", "-"}, R"({"command":"SetValue","id":"7","value":"piped"})"),
                HasSubstr(R"("code":"0")"));
    EXPECT_TRUE(watcher.awaitOutput("7 -1\n101 1\n101 0\n7 piped\n"));

    EXPECT_THAT(run("devlink", {"request", R"({"command":"Dance"})"}), testing::StartsWith("1: "));
    EXPECT_THAT(run("devlink", {"request", "{"}), HasSubstr("1: devlink: the request must be a JSON object"));
    service.kill();
    EXPECT_EQ(watcher.awaitExit(), 1);
    EXPECT_THAT(run("devlink", {"get", "7"}), HasSubstr("1: devlink: no device-stack service answers"));
}

} // namespace
