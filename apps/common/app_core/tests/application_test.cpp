#include "application.h"
#include "client/ws_queued_listener.h"
#include "foreign_server.h"

#include <gmock/gmock.h>

namespace {

using namespace oxa;
using namespace test;

/// Greets every session, and requests the close when it is told "quit".
struct Greeter : AppTask {
    explicit Greeter(std::string name) : name(std::move(name)) {}

    void init() override {}
    std::shared_ptr<WsListener> create_listener(SharedFlag close_requested) override
    {
        return std::make_shared<WsQueuedListener>([name = name, close_requested](WsEvent event) {
            if (const auto* open = std::get_if<OnOpen>(&event)) {
                std::ignore = open->sender.send({WsMessage::Kind::Text, "hello from " + name});
            } else if (const auto* message = std::get_if<OnMessage>(&event)) {
                *close_requested = message->text == "quit";
                std::ignore = message->sender.send({WsMessage::Kind::Text, "bye from " + name});
            }
        });
    }

    std::string name;
};

TEST(Application, RestartsEveryListenerAndReconnectsUntilASessionEndsOnRequest)
{
    constexpr std::size_t kSessions = 10;
    const AppLog log;
    WsConfig config;
    config.ip = "127.0.0.1";
    config.port = 8182;
    std::vector<SharedAppTask> tasks;
    for (const char* name : {"a", "b"})
        tasks.push_back(std::make_shared<SharedAppTask::element_type>(std::make_unique<Greeter>(name)));

    spawn_detached([=] {
        Application(tasks, std::make_unique<WsConnection>(TlsConfig(), config, "id"), nullptr,
                    std::chrono::milliseconds(20))
            .run();
        LOG_TO("test", Info, "run has returned");
    });
    ASSERT_TRUE(log.await("connect - Disconnected with error: Connection refused", 2));

    ForeignServer server;
    const auto both_say = [&](const std::string& word, std::size_t times) {
        return eventually([&] {
            const std::string output = server.output();
            return occurrences(word + " from a", output) == times && occurrences(word + " from b", output) == times;
        });
    };
    for (std::size_t session = 1; session < kSessions; ++session) {
        ASSERT_TRUE(both_say("hello", session));
        server.tell(session % 2 == 0 ? "close" : "drop");
    }
    ASSERT_TRUE(both_say("hello", kSessions));
    server.tell("text quit");
    ASSERT_TRUE(both_say("bye", 1));
    server.tell("close");

    ASSERT_TRUE(log.await("run has returned"));
    EXPECT_EQ(log.count("connect - We Close App ..."), 1U);
    EXPECT_EQ(log.count("connect - Disconnected with error: Error in connection."), kSessions - 1);
    EXPECT_TRUE(log.await("loop is stopped", tasks.size() * log.count("Disconnected with error")));
}

} // namespace
