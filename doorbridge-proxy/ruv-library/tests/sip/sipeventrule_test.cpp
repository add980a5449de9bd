#include "sip/sipeventrule.h"

#include "sipagent/osip.h"

#include <gtest/gtest.h>

namespace {

using namespace ruv;

sip::Event messageFrom(const std::string& source, std::string_view body)
{
    osip_message_t* request = nullptr;
    osip_message_init(&request);
    if (!body.empty())
        sip::setBody(*request, "text/plain", body);
    return {.type = sip::kMessageNew, .tid = 7, .request = sip::Message(request), .source = source};
}

TEST(SipEventRule, FiltersByTypeIdsAndSource)
{
    const sip::Event event = messageFrom("10.0.0.1", "");
    const std::pair<SipEventRule, bool> cases[] = {
        {{}, true},
        {{.type = SIP_RULE_ANY_POSITIVE, .tid = SIP_RULE_ANY_POSITIVE}, true},
        {{.type = sip::kMessageNew, .tid = 7, .source = "10.0.0.1"}, true},
        {{.type = sip::kMessageAnswered}, false},
        {{.tid = 8}, false},
        {{.cid = SIP_RULE_ANY_POSITIVE}, false},
        {{.source = "10.0.0.9"}, false},
        {{.source = ""}, false},
    };
    for (int row = 0; const auto& [rule, expected] : cases)
        EXPECT_EQ(rule.matches(event), expected) << row++;
}

TEST(SipEventRule, ReadsClassesFromTheBody)
{
    const std::tuple<const char*, int, int, bool> cases[] = {
        {"050E", 5, SIP_RULE_ANY, true}, {"500E", 5, SIP_RULE_ANY, false}, {"1A2B", 26, 43, true},
        {"1A2", 26, SIP_RULE_ANY, true}, {"1A2", 26, 32, false},           {"0a", 42, SIP_RULE_ANY, true},
        {"0", 0, SIP_RULE_ANY, false},   {"", 0, SIP_RULE_ANY, false},
    };
    for (const auto& [body, msgClass, msgSub, expected] : cases)
        EXPECT_EQ((SipEventRule{.msgClass = msgClass, .msgSub = msgSub}.matches(messageFrom("", body))), expected)
            << body;
}

} // namespace
