#include "client/ws_connection.h"
#include "foreign_server.h"

#include <gmock/gmock.h>

#include <csignal>
#include <future>

namespace {

using namespace oxa;
using namespace test;
using testing::ContainsRegex;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr const char* kOpen = R"(OnOpen(WsSender(open), "instance"))";
constexpr const char* kError = R"(OnError("Error in WebSocket Communication"))";
constexpr const char* kLogin = "dXNlcjo/Pz4+Pg==";

struct Recorder : WsListener {
    void notify(WsEvent event) override
    {
        if (const auto* open = std::get_if<OnOpen>(&event))
            *sender.write() = open->sender;
        const auto* message = std::get_if<OnMessage>(&event);
        events.write()->push_back(message ? message->text : event.debug_form());
    }
    void start() override {}
    void stop() override {}

    RwLock<WsSender> sender;
    RwLock<std::vector<std::string>> events;
};

class Connection : public testing::Test {
protected:
    Connection()
    {
        config.ip = "127.0.0.1";
        config.port = 8182;
        config.path = "zub/api";
        config.username = "user";
        config.password = "?\?>>>";
    }
    ~Connection() override { EXPECT_EQ(log.count(kLogin), 0U); }

    void connect(const TlsConfig& tls = {})
    {
        connection.emplace(tls, config, "instance");
        connection->set_listeners({recorder});
        connect_again();
    }
    void connect_again()
    {
        recorder->events.write()->clear();
        session = std::async(std::launch::async, [this] {
            const auto result = connection->connect();
            return result ? "success" : result.error();
        });
    }
    std::string outcome()
    {
        return session.wait_for(kPatience) == std::future_status::ready ? session.get() : "still running";
    }
    std::vector<std::string> events() const { return *recorder->events.read(); }
    bool await_open(std::size_t sessions = 1) const
    {
        return server->await_sessions(sessions) && eventually([this] { return !events().empty(); });
    }
    void serve_trusted_tls(const std::string& certificate)
    {
        setenv("SSL_CERT_FILE", certificate.c_str(), 1);
        config.use_wss = true;
        server.emplace(certificate);
    }

    AppLog log;
    WsConfig config;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::optional<WsConnection> connection;
    std::future<std::string> session;
    std::optional<ForeignServer> server; ///< last: its end ends the session
};

/// Plain and TLS.
class Session : public Connection, public testing::WithParamInterface<bool> {
protected:
    Session()
    {
        if (GetParam())
            serve_trusted_tls(make_certificate(log.root));
        else
            server.emplace();
    }
};

INSTANTIATE_TEST_SUITE_P(, Session, testing::Bool(), [](const auto& test) { return test.param ? "Tls" : "Plain"; });

TEST_P(Session, CarriesTextsBothWaysAnswersPingsTwiceAndEndsWellOnlyWhenAsked)
{
    connect();
    ASSERT_TRUE(await_open());
    EXPECT_THAT(server->output(),
                HasSubstr(std::string("open /zub/api?ui") + kLogin +
                          " 127.0.0.1:8182 connection host sec-websocket-key sec-websocket-version upgrade\n"));
    EXPECT_EQ(occurrences("server name localhost\n", server->output()), GetParam() ? 1U : 0U);
    EXPECT_EQ(log.count("://127.0.0.1:8182/zub/api?ui***\n"), 1U);
    EXPECT_EQ(log.count("Response HTTP code: 101 Switching Protocols"), 1U);
    EXPECT_THAT(log.text(), ContainsRegex("x-twice\n[^\n]*x-twice\n[^\n]*x-once\n"));

    const WsSender first = *recorder->sender.read();
    const std::string large(100000, 'x');
    EXPECT_TRUE(first.send({WsMessage::Kind::Text, large}));
    EXPECT_TRUE(first.send({WsMessage::Kind::Text, "Tür"}));
    EXPECT_TRUE(server->awaitOutput("text " + large + "\ntext Tür\n"));
    for (const char* command : {"text one", "binary unseen", "fragments t|w|o", "ping echo"})
        server->tell(command);
    EXPECT_TRUE(server->awaitOutput("pong echo\n") && server->awaitOutput("pong instance\n"));
    server->tell("close");
    ASSERT_EQ(outcome(), "Error in connection.");
    EXPECT_THAT(events(), ElementsAre(kOpen, "one", "two", "OnClose", kError, "OnClose"));

    connect_again();
    ASSERT_TRUE(await_open(2));
    EXPECT_FALSE(first.send({WsMessage::Kind::Text, "stale"}));
    *connection->close_requested() = true;
    server->tell("close");
    ASSERT_EQ(outcome(), "success");
    EXPECT_THAT(events(), ElementsAre(kOpen, "OnClose", "OnClose"));
    EXPECT_EQ(log.count("connect_ws - "), 0U);
}

TEST_P(Session, ALostConnectionIsLoggedAndEndsTheSession)
{
    connect();
    ASSERT_TRUE(await_open());
    server->tell("drop");
    ASSERT_EQ(outcome(), "Error in connection.");
    EXPECT_THAT(events(), ElementsAre(kOpen, kError, "OnClose"));
    EXPECT_EQ(log.count("connect_ws - "), 1U);
}

TEST_P(Session, APeerThatSendsItsCloseAndNeverHangsUpDoesNotHoldTheSession)
{
    connect();
    ASSERT_TRUE(await_open());
    server->tell("close-and-freeze");
    ASSERT_EQ(outcome(), "Error in connection.");
    EXPECT_THAT(events(), ElementsAre(kOpen, "OnClose", kError, "OnClose"));
}

TEST_P(Session, TheWatchdogSparesASessionWithoutPingsAndDoesNotWaitForADeadPeer)
{
    config.ping_monitor_interval = 1;
    config.ping_monitor_is_error_after = 0;
    connect();
    ASSERT_TRUE(await_open());
    ASSERT_TRUE(log.await("start_ping_pong_monitor - Interval Executed", 2));
    EXPECT_EQ(log.count("Connection has Error"), 0U);

    *connection->close_requested() = true;
    server->tell("ping only");
    ASSERT_TRUE(log.await("set_last_ping_now"));
    server->signal(SIGSTOP);
    // More than the socket takes, so that even the close message cannot leave.
    std::ignore = recorder->sender.read()->send({WsMessage::Kind::Text, std::string(16 << 20, 'x')});

    ASSERT_EQ(outcome(), "Error in connection.");
    EXPECT_THAT(events(), ElementsAre(kOpen, kError, "OnClose"));
    EXPECT_THAT(log.text(), ContainsRegex("has Error - Last Ping: [0-9]{10}, Timestamp: [0-9]{10}, Max Allowed: 0\n"));
}

TEST_P(Session, ClosingTheQueueSendsWhatItHoldsAndThenACloseMessage)
{
    connect();
    ASSERT_TRUE(await_open());
    const WsSender sender = *recorder->sender.read();
    EXPECT_TRUE(sender.send({WsMessage::Kind::Text, "last"}));
    sender.close();
    ASSERT_EQ(outcome(), "Error in connection.");
    EXPECT_THAT(events(), ElementsAre(kOpen, kError, "OnClose"));
    EXPECT_TRUE(server->awaitOutput("text last\nclosed 1005\n"));
}

TEST_F(Connection, AFailedAttemptTellsWhyAndNoListenerHearsOfIt)
{
    server.emplace();
    const auto attempt = [this](const char* ip, const char* path) {
        config.ip = ip;
        config.path = path;
        connect();
        const std::string error = outcome();
        EXPECT_THAT(events(), IsEmpty());
        EXPECT_THAT(error, testing::Not(HasSubstr(kLogin)));
        return error;
    };
    for (const char* ip : {"localhost", "127.0.0.01", "127.0.1", "127.0.0.256", "::1"})
        EXPECT_EQ(attempt(ip, ""), "invalid IPv4 address syntax") << ip;
    EXPECT_EQ(attempt("127.0.0.1", "a\r\nb"), "invalid uri character");
    EXPECT_EQ(attempt("127.0.0.2", ""), "Connection refused");
    EXPECT_THAT(attempt("127.0.0.1", "forbidden"), HasSubstr("declined"));

    config = {};
    config.ip = "10.0.0.1";
    config.use_wss = true;
    config.username = "alone";
    EXPECT_EQ(config.get_full_url(), "wss://10.0.0.1/");
}

TEST_F(Connection, TheLoginGoesToNoServerWithABadCertificateUnlessVerificationIsOff)
{
    const auto expect_refusal = [this](const char* reason) {
        connect();
        ASSERT_THAT(outcome(), HasSubstr(reason));
        EXPECT_EQ(occurrences(kLogin, server->output()), 0U);
    };
    serve_trusted_tls(make_certificate(log.root, "elsewhere"));
    expect_refusal("hostname mismatch");
    serve_trusted_tls(make_certificate(log.root, "localhost", -1));
    expect_refusal("has expired");
    server.emplace(make_certificate(log.root));
    unsetenv("SSL_CERT_FILE");
    expect_refusal("self-signed certificate");

    connect(TlsConfig(NoCertificateVerification{}));
    EXPECT_TRUE(await_open());
    EXPECT_EQ(log.count("|WARN |"), 1U);
}

} // namespace
