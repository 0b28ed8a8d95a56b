#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/records_json.hpp"
#include "records/text.hpp"

namespace omrivi {
namespace {

TEST(Text, ControlCharactersAreEscaped) {
    const struct {
        std::string text;
        std::string printed;
    } cases[] = {
        {"Fernhollow · Team", "Fernhollow · Team"},
        {"a\x1b]0;x\x07z", "a\\u001b]0;x\\u0007z"},
        {"\x1b[2J\n\t\r", "\\u001b[2J\\u000a\\u0009\\u000d"},
        {"del\x7f", "del\\u007f"},
        {"c1\u009b31m\u0085", "c1\\u009b31m\\u0085"},
        {"\xff\x9b", "\\xff\\x9b"},  // bytes that are not UTF-8
        {std::string("nul\0!", 5), "nul\\u0000!"},
        {"\\u001b stays", "\\u001b stays"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(escapedControls(c.text), c.printed);
    }
}

TEST(Text, BoundedCutsBeforeACharacterAndRepairsInvalidBytes) {
    const struct {
        std::string text;
        std::size_t limit;
        std::string bounded;
    } cases[] = {
        {"GPT 34%", 16, "GPT 34%"},
        {"abcdef", 3, "abc…"},
        {"óra", 2, "ó…"},  // two bytes each for ó
        {"óra", 1, "…"},   // ó would not fit
        {"a\xFF"
         "b",
         16,
         "a\uFFFD"
         "b"},
        {"\xC0\xAF", 16, "\uFFFD\uFFFD"},            // an overlong slash
        {"\xED\xA0\x80", 16, "\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(boundedUtf8(c.text, c.limit), c.bounded);
    }
}

TEST(Text, WordsAndJoining) {
    EXPECT_EQ(words("  6 nap  23 óra "), (std::vector<std::string_view>{"6", "nap", "23", "óra"}));
    EXPECT_TRUE(words("   ").empty());
    std::string joined;
    appendJoined(joined, "a");
    appendJoined(joined, "b c");
    EXPECT_EQ(joined, "a b c");
}

TEST(Text, StringOrNothing) {
    const auto object = nlohmann::json::parse(R"({"s":"x","n":1,"z":null})");
    EXPECT_EQ(stringOrNothing(object, "s"), "x");
    EXPECT_EQ(stringOrNothing(object, "n"), std::nullopt);
    EXPECT_EQ(stringOrNothing(object, "z"), std::nullopt);
    EXPECT_EQ(stringOrNothing(object, "missing"), std::nullopt);
    EXPECT_EQ(stringOrNothing(nlohmann::json::array(), "s"), std::nullopt);
    EXPECT_EQ(stringOrNothing(nlohmann::ordered_json::parse(R"({"s":"y"})"), "s"), "y");
}

}  // namespace
}  // namespace omrivi
