#include "from_parser.h"

#include <gtest/gtest.h>

namespace {

using namespace ruv;

TEST(FromParser, ReadsTheCaller)
{
    const std::pair<const char*, CallerInfo> cases[] = {
        {R"("TR|CAMID=2|CAM=1|M=5|Entrance|Button 1|")", {1, 2, true, 5, "Entrance", "Button 1"}},
        {R"(ER|\"Floor\"|Bell|extra)", {2, -1, false, -1, "Floor", "Bell"}},
        {"X|IR|Kitchen|", {3, -1, false, -1, "Kitchen", ""}},
        {"RUVC|CAM=0|M=1|alpha|beta|M=oops", {4, -1, false, 1, "beta", "alpha"}},
        {"TRX|CAM=2|M= +7x=|X=5|Mill", {1, -1, false, 7, "5", "Mill"}},
        {"TR|Entrance|Button|CAMID=2|", {1, 2, false, -1, "", "Button"}},
    };
    for (const auto& [text, expected] : cases) {
        CallerInfo info{9, 9, true, 9, "old", "old"};
        EXPECT_TRUE(parseFrom(text, info)) << text;
        EXPECT_EQ(info, expected) << text;
    }
}

TEST(FromParser, LeavesTheRecordAloneWhenItFails)
{
    const CallerInfo before{9, 9, true, 9, "old", "old"};
    for (const char* text : {"", "T|Gate", "CAM=1|Y|", "TR|CAMID=2|M=abc", "TR|M=", "TR|CAMID=99999999999"}) {
        CallerInfo info = before;
        EXPECT_FALSE(parseFrom(text, info)) << text;
        EXPECT_EQ(info, before) << text;
    }
}

} // namespace
