#include "devicestackjson.h"

#include <gtest/gtest.h>

namespace {

using namespace kelo::dsc;

TEST(DeviceStackJson, RequestsAreWrittenByteForByte)
{
    const std::string get = R"({"command":"GetConfiguration","object":{"id":"7")";
    const std::string set = R"({"command":"SetConfiguration","object":{"id":"7")";
    const std::pair<std::string, std::string> cases[] = {
        {getMetadataRequest(7), get},
        {getParameterRequest(7, "s", "k"), get + R"(,"parameters":[{"set":"s","key":"k"}])"},
        {setParameterRequest(7, "s", "a.b", "\"v\""),
         set + R"(,"parameters":[{"set":"s","key":"a.b","value":"\"v\""}])"},
        {setParameterRequest(7, "s", "k", ""), set + R"(,"parameters":[{"set":"s","key":"k"}])"},
        {setParameterRequest(7, "", "", ""), set + R"(,"parameters":[{"set":""}])"},
        {setMetadataRequest(7, "k", ""), set + R"(,"metadata":[{"key":"k","value":""}])"},
    };
    for (const auto& [written, expected] : cases)
        EXPECT_EQ(written, expected + "}}\n");
}

TEST(DeviceStackJson, OnlyTheFirstExactMatchThatIsAStringCounts)
{
    const std::pair<std::string, std::string> cases[] = {
        {R"([3,{"set":"S","key":"k","value":"0"},{"set":"s","key":"k","value":"1"},{"set":"s","key":"k","value":"2"}])",
         "1"},
        {R"([{"set":"s","key":"k","value":5}])", ""},
        {R"([{"set":"s","key":"k","Value":"1"}])", ""},
        {R"({"x":{"set":"s","key":"k","value":"1"}})", ""},
        {"not JSON", ""},
    };
    for (const auto& [list, value] : cases)
        EXPECT_EQ(readParameter(R"({"response":{"object":{"parameters":)" + list + "}}}", "s", "k"), value) << list;

    EXPECT_EQ(readAppValue(R"({"response":"bare"})"), "bare");
    for (const char* answer : {R"({"response":{"value":1}})", R"({"value":"x"})", "", "{"})
        EXPECT_EQ(readAppValue(answer), "") << answer;
}

} // namespace
