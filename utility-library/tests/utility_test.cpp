#include "jsonutility.h"
#include "panelpath.h"
#include "support/process.h"
#include "utility.h"

#include <gtest/gtest.h>

namespace {

using kelo::Utility;
namespace json = kelo::json;

TEST(Utility, SplitKeepsEmptyPiecesExceptAtTheEnd)
{
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"a|b||c", {"a", "b", "", "c"}}, {"|a", {"", "a"}}, {"a|", {"a"}}, {"|", {""}}, {"", {}}};
    for (const auto& [text, pieces] : cases)
        EXPECT_EQ(Utility::split(text, '|'), pieces) << text;
    EXPECT_EQ(Utility::split("a::b", "::"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Utility::split("ab", ""), std::vector<std::string>{"ab"});
}

TEST(Utility, ReadsNumbersStrictlyOrLaxly)
{
    const std::tuple<const char*, std::optional<int>, std::optional<int>> cases[] = {
        {"-7", -7, -7}, {"7abc", {}, 7}, {" +7", {}, 7}, {"+-7", {}, {}}, {"", {}, {}}, {"99999999999", {}, {}}};
    for (const auto& [text, strict, lax] : cases) {
        EXPECT_EQ(Utility::parseNumber<int>(text), strict) << text;
        EXPECT_EQ(Utility::scanNumber<int>(text), lax) << text;
    }
}

TEST(Utility, QuotedTextReachesTheShellUnchanged)
{
    const std::string text = "it's $(a) `b` \"c\"; \\";
    EXPECT_EQ(test::run({"sh", "-c", "printf %s " + kelo::shellQuote(text)}), text);
}

TEST(Json, CreatesWhatIsMissingAndNeverThrows)
{
    json::Value document;
    json::member(json::element(json::member(document, "list"), 1), "name") = "T\xfcr";
    EXPECT_EQ(json::write(document), "{\"list\":[null,{\"name\":\"T\xef\xbf\xbdr\"}]}");

    json::Value text = "plain";
    EXPECT_EQ(&json::member(text, "key"), &text);
    EXPECT_EQ(&json::element(text, 2), &text);

    EXPECT_TRUE(json::parse("{").is_discarded());
    EXPECT_TRUE(json::parse(std::string(100000, '[') + std::string(100000, ']')).is_discarded());
}

} // namespace
