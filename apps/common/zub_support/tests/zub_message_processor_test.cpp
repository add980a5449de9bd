#include "app_log.h"
#include "frames.h"
#include "zub_message_processor.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

namespace {

using namespace oxa;
using namespace test;
using namespace test::frame;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

struct Handlers : ZubCustomMessageProcessor {
    using Api = ZubProcessorApi;
    void process_event(Api&, const EventValueData& event) override { heard += "value " + event.new_value; }
    void process_configuration_event(Api&, const EventConfigurationData& event, const WsSender&) override
    {
        heard += "change " + *event.urn;
    }
    void process_request(Api&, FieldNode field, const WsSender&) override { heard += "field " + field.action_type; }
    void process_app_value_response(Api&, ResponseNode, const WsSender&) override { heard += "app value"; }
    void process_configuration_response(Api&, ResponseNode, const WsSender&) override { heard += "object"; }

    std::string heard;
};

class Processor : public testing::Test {
protected:
    void open()
    {
        receiver.emplace(sender);
        processor.on_event(OnOpen{sender, "id"});
        EXPECT_THAT(sent(), ElementsAre(HasSubstr("RegisterApplication"), HasSubstr("GetDeviceConfig")));
    }
    std::vector<std::string> sent()
    {
        std::vector<std::string> texts;
        while (const auto message = receiver->try_receive())
            texts.push_back(message->payload);
        return texts;
    }
    std::vector<std::string> reply_to(const std::string& frame)
    {
        processor.on_event(OnMessage{sender, frame});
        return sent();
    }
    static auto reads(const std::string& channel)
    {
        return HasSubstr(R"("command":"GetConfiguration","object":{"urn":"urn:zub:chn:M7:)" + channel + "\"}}}");
    }
    static std::string change_of(const std::string& urn)
    {
        return configuration_event(R"("what":"Object","urn":")" + urn + '"');
    }

    AppLog log;
    std::int8_t channels = 1;
    std::shared_ptr<SenderSlot> slot = std::make_shared<SenderSlot>();
    std::shared_ptr<ConnectionWrapper> connection = std::make_shared<ConnectionWrapper>();
    std::shared_ptr<ZubRequestHandler> requests = std::make_shared<ZubRequestHandler>(slot, connection);
    std::shared_ptr<Handlers> handlers = std::make_shared<Handlers>();
    std::shared_ptr<std::atomic<bool>> close = std::make_shared<std::atomic<bool>>(false);
    ZubMessageProcessor processor{
        {"AppId", "App", slot, connection,
         std::make_shared<RwLock<AppConfig>>(AppConfig{{}, std::make_shared<RwLock<LogHelper>>(log.helper)}), requests,
         [this](const std::string&) { return channels; }, handlers, close}};
    WsSender sender;
    std::optional<WsReceiver> receiver;
};

TEST_F(Processor, RequestsAreCompactSortedAndNumberedInOneCycle)
{
    open();
    QueryCounter& counter = connection->query_counter();
    *counter.write() = 65000;
    EXPECT_EQ(ZubMessages::set_value(counter, "ü\x1f", nlohmann::json::parse(R"([{"b":0,"a":"x"}])")),
              R"({"request":{"_app_query_id":"65001","command":"SetValue","internal":true,"urn":"ü\u001f",)"
              R"("value":"[{\"a\":\"x\",\"b\":0}]"}})");
    ZubMessages::get_app_value(counter, sender, "App", "k");
    EXPECT_THAT(sent(),
                ElementsAre(R"({"request":{"_app_query_id":"1","appName":"App","command":"GetAppValue","key":"k"}})"));
}

TEST_F(Processor, LearnsTheDeviceAndTheLogLevelAndReadsEveryChannel)
{
    open();
    EXPECT_THAT(reply_to(response("GetDeviceConfig")), IsEmpty());
    EXPECT_EQ(processor.device_name() + processor.app_channel_urn() + processor.device_dp_urn(), "");

    EXPECT_THAT(reply_to(device_config("+8")), ElementsAre(reads("App")));
    EXPECT_EQ(processor.app_channel_urn(), "urn:zub:chn:M7:App");
    EXPECT_EQ(processor.device_dp_urn(), "urn:zub:dp:M7");
    EXPECT_EQ(logging::max_level, LevelFilter::Trace);

    channels = 0;
    EXPECT_THAT(reply_to(device_config("loud")), IsEmpty());
    EXPECT_EQ(logging::max_level, LevelFilter::Warn);
    reply_to(configuration_event(R"("what":"Logging","level":-1)"));
    EXPECT_EQ(logging::max_level, LevelFilter::Off);

    channels = 2;
    EXPECT_THAT(reply_to(event("stateChanged", R"(,"stateChanged":["configurationChangeEnd"])")),
                ElementsAre(reads("App-1"), reads("App-2")));
}

TEST_F(Processor, AChangeOfItsOwnChannelIsReadAgainUnlessSkipped)
{
    open();
    reply_to(device_config("7"));
    processor.set_skip_next_app_configuration_change();
    EXPECT_THAT(reply_to(change_of("urn:other:App")), IsEmpty());
    EXPECT_THAT(reply_to(change_of("urn:other:App")), ElementsAre(reads("App")));
    EXPECT_THAT(reply_to(change_of("urn:Apple")), ElementsAre(reads("App-le")));
    EXPECT_THAT(reply_to(change_of("urn:App:App")), IsEmpty());
    channels = 3;
    EXPECT_THAT(reply_to(change_of("urn:App-2")), ElementsAre(reads("App-2")));
    EXPECT_THAT(reply_to(change_of("urn:App")), ElementsAre(reads("App")));
    EXPECT_EQ(handlers->heard, "");
}

TEST_F(Processor, TheRestGoesToTheApplicationOrNowhere)
{
    const std::pair<std::string, const char*> cases[] = {
        {event("Value", R"(,"value":["1","u","n","o","s","c"])"), "value n"},
        {change_of("urn:app"), "change urn:app"},
        {R"({"field":{"type":"write"}})", "field write"},
        {response("GetAppValue"), "app value"},
        {object(), "object"},
        {response("GetConfiguration"), ""},
        {response("RegisterApplication"), ""},
        {configuration_event(R"("what":"Object")"), ""},
        {configuration_event(R"("what":"Logging")"), ""},
        {event("stateChanged", R"(,"stateChanged":["configurationChangeBegin"])"), ""},
        {event("Value"), ""},
        {event("shutdown"), ""},
        {"[]", ""},
    };
    open();
    for (const auto& [frame, heard] : cases) {
        EXPECT_THAT(reply_to(frame), IsEmpty()) << frame;
        EXPECT_EQ(std::exchange(handlers->heard, ""), heard) << frame;
    }
    EXPECT_EQ(log.count("ZubMessageProcessor::Unknown event type. EventNode {"), 2U);
    EXPECT_EQ(log.count(R"(dispatch - Deserialize("ZubMessages::from_str - Invalid message string"), Message: [])"),
              1U);
    EXPECT_FALSE(*close);
    reply_to(event("Shutdown"));
    EXPECT_TRUE(*close);
}

TEST_F(Processor, AnyAnswerToSetConfigurationIsFollowedByOneForceSaveWithinItsSession)
{
    open();
    requests->set_configuration(processor, {"on", 3, -5});
    requests->set_configuration(processor, {});
    EXPECT_EQ(sent().at(0), R"({"request":{"_app_query_id":"3","command":"SetConfiguration","object":{"parameters":[)"
                            R"({"key":"status","set":"MissedCallsWithPictures","value":"on"},)"
                            R"({"key":"number","set":"MissedCallsWithPictures","value":"3"},)"
                            R"({"key":"interval","set":"MissedCallsWithPictures","value":"-5"}],"urn":""}}})");

    EXPECT_THAT(reply_to(device_config("7", "3")),
                ElementsAre(R"({"request":{"_app_query_id":"5","command":"ForceSave"}})"));
    EXPECT_EQ(processor.device_name(), "");
    EXPECT_THAT(reply_to(device_config("7", "3")), ElementsAre(reads("App")));
    open();
    EXPECT_THAT(reply_to(device_config("7", "4")), ElementsAre(reads("App")));
}

TEST_F(Processor, SendingIsSilentBeforeTheFirstSessionAndAnErrorAfterOne)
{
    requests->set_configuration(processor, {});
    EXPECT_EQ(log.text(), "");

    open();
    receiver.reset();
    processor.on_event(OnClose{});
    processor.send_channel_requests();
    connection->force_save(sender);
    EXPECT_EQ(log.count("|ERROR|[oxa_zub_support::connection_wrapper] send - "), 1U);
    EXPECT_EQ(log.count("|ERROR|[oxa_zub_support::zub_ws_message] ZubMessages::send - "), 1U);
}

} // namespace
