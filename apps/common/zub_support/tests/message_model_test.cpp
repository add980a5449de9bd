#include "app_log.h"
#include "frames.h"
#include "message_model/inbound_message.h"

#include <gmock/gmock.h>

namespace {

using namespace oxa;
using namespace test;
using namespace test::frame;
using namespace std::string_literals;
using testing::HasSubstr;

struct Case {
    std::string frame;
    const char* expected;
};

std::string nested(std::size_t levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

template <class Node>
Node read(const std::string& frame)
{
    return std::get<Node>(*ZubMessages::from_str(frame));
}

TEST(MessageModel, ReadsWellFormedFrames)
{
    const Case cases[] = {
        {object(R"(,"parameters":[["k","s","a\n"]],"Name":1)"),
         R"(ResponseNode { error: ErrorNode { code: "404", hint: "", text: "no" }, request: ResponseRequestNode { )"
         R"(command: "GetConfiguration", key: none, _app_query_id: "0" }, object: ObjectResponseNode { enabled: true, )"
         R"(id: 7, name: "n", display_name: "d", urn: "u", metadata: [], parameters: [ObjectParameterResponseNode { )"
         R"(key: "k", set: "s", value: "a\n" }] }, device_config: none, value: none, version: VersionNode { )"
         R"(major: "1", minor: "0", text: "v" } })"},
        {object(R"(,"name":5,"name":"last")"), R"(name: "last")"},
        {response("X", R"(,"object":null,"value":{"b":[1.5,null],"a":true})"), R"(value: {"a":true,"b":[1.5,null]})"},
        {response("X", R"(,"value":)" + nested(125)), "value: [[["},
        {R"({"event":null,"response":1,"field":["any",null,["1","u",2,"t","i"]]})",
         R"(write: TypeWriteNode { id: "1", urn: "u", value: 2, trigger_id: "t", value_internal: "i" })"},
        {event("T", R"(,"value":null,"x":{"a":1,"a":[2]},"x":{"type":1})"), R"(event_type: "T", value: none)"},
        {R"({"field":1,"event":[[1,2,"v"],[0,"",""],"Value",["1","u","n","o","s","c"],null,null]})", R"(new: "n")"},
        {configuration_event(R"("what":"w","id":12,"level":-1)"), R"({ id: 12, urn: none, what: "w", level: -1 })"},
        {configuration_event(R"("what":"w","id":"+007","level":null)"), "id: 7"},
    };
    for (const auto& [frame, expected] : cases) {
        const auto message = ZubMessages::from_str(frame);
        ASSERT_TRUE(message) << frame << '\n' << message.error().text;
        EXPECT_THAT(std::visit([](const auto& node) { return debug_form(node); }, *message), HasSubstr(expected));
    }
}

TEST(MessageModel, RefusesAFrameForAnyOneFault)
{
    const char* const untagged = "data did not match any variant of untagged enum TypesToString";
    const char* const invalid = "ZubMessages::from_str - Invalid message string";
    const auto with_id = [](const std::string& id) { return configuration_event(R"("what":"w","id":)" + id); };
    const auto with_level = [](const std::string& level) {
        return configuration_event(R"("what":"","level":)" + level);
    };
    const Case cases[] = {
        {"", "line 1"},
        {event("T") + "x", "line 1"},
        {event("T") + "\0x"s, "NUL"},
        {event("\xff"), "UTF-8"},
        {"[]", invalid},
        {R"("event")", invalid},
        {R"({"event":null,"Field":{}})", invalid},
        {response("X", R"(,"value":)" + nested(126)), "recursion limit"},
        {nested(100000), "recursion limit"},
        {R"({"response":{}})", "missing field `error`"},
        {R"({"event":7})", "expected struct EventNode"},
        {R"({"event":[1,2,3,4,5]})", "struct EventNode with 6 elements"},
        {R"({"field":["read",null,null,null]})", "struct FieldNode with 3 elements"},
        {event("T", R"(,"type":"T")"), "duplicate field `type`"},
        {event("T", R"(,"value":null,"value":null,"value":null)"), "duplicate field `value`"},
        {R"({"event":null,)" + event("T").substr(1), "duplicate field `event`"},
        {event("Value", R"(,"value":["1","u",5,"o","s","c"])"), "expected a string"},
        {object(R"(,"metadata":null)"), "expected a sequence"},
        {object(R"(,"enabled":true)"), "expected a string"},
        {object(R"(,"enabled":"True")"), "neither true nor false"},
        {object(R"(,"id":7)"), "expected a string"},
        {object(R"(,"id":"4294967296")"), "too large"},
        {with_id("null"), untagged},
        {with_id("-1"), untagged},
        {with_id("1.0"), untagged},
        {with_id("4294967296"), untagged},
        {with_id(R"("-7")"), "invalid digit"},
        {with_level(R"("3")"), "integer"},
        {with_level("1e0"), "integer"},
        {with_level("2147483648"), "integer"},
        {with_level("18446744073709551615"), "integer"},
    };
    for (const auto& [frame, expected] : cases) {
        const auto message = ZubMessages::from_str(frame);
        ASSERT_FALSE(message) << frame;
        EXPECT_THAT(message.error().text, HasSubstr(expected)) << frame;
    }
}

TEST(MessageModel, TheFirstMatchingParameterCountsAndOnlyABadNumberIsLogged)
{
    const AppLog log;
    const auto channel =
        read<ResponseNode>(object(R"(,"parameters":[["n","","+5"],["n","","6"],["b","","FALSE"]])")).object.value();
    const auto key = [](const char* name) { return [name](const auto& parameter) { return parameter.key == name; }; };

    EXPECT_EQ(channel.get_parameter<int>(key("n")), 5);
    EXPECT_EQ(channel.get_parameter<std::string>(key("b")), "false");
    EXPECT_EQ(channel.get_parameter<int>(key("N")), std::nullopt);
    EXPECT_EQ(read<ResponseNode>(object()).object->get_parameter<int>(key("n")), std::nullopt);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(channel.get_parameter<int>(key("b")), std::nullopt);
    EXPECT_EQ(log.count("invalid digit"), 1U);
}

TEST(MessageModel, AFieldNodeNamesItsDataPointOrZero)
{
    const auto both = [](const std::string& type) {
        return read<FieldNode>(R"({"field":[")" + type + R"(",["+42","r"],["9","w",null,"",""]]})");
    };
    EXPECT_EQ(both("read").get_id(), 42U);
    EXPECT_EQ(both("Read").get_id(), 9U);
    EXPECT_EQ(both("read").to_string(), "type: read - 9, w");
    const auto bare = read<FieldNode>(R"({"field":{"type":"read"}})");
    EXPECT_EQ(bare.get_id(), 0U);
    EXPECT_EQ(bare.to_string(), "read");

    EXPECT_EQ(field::id_from_urn("urn:chn:List"), "List");
    EXPECT_EQ(field::id_from_urn("List"), "");
}

} // namespace
