#include <gtest/gtest.h>

#include "records/bounded_json.hpp"
#include "records/records.hpp"

namespace omrivi {
namespace {

std::string nested(std::size_t levels, const std::string& inside = "") {
    return std::string(levels, '[') + inside + std::string(levels, ']');
}

TEST(BoundedJson, CountsOnlyBracketsOutsideStrings) {
    const struct {
        std::string text;
        bool within;
    } cases[] = {
        {nested(64), true},
        {nested(65), false},
        {std::string(100000, '['), false},
        {"{\"a\":" + nested(63) + "}", true},
        {"{\"a\":" + nested(64) + "}", false},
        {"\"" + std::string(1000, '[') + "\"", true},  // inside a string
        {R"(["\"[[[[", )" + nested(63) + "]", true},   // an escaped quote
        {R"(["\\", )" + nested(64) + "]", false},      // an escaped backslash
        {std::string(1000, ']') + nested(64), true},   // stray closers count nothing
        {"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(nestedWithin(c.text), c.within);
    }
}

TEST(BoundedJson, DeepTextsParseAsDiscardedOrFail) {
    EXPECT_EQ(parseBounded(nested(64, "1")).dump().size(), 129u);
    EXPECT_TRUE(parseBounded(nested(100000)).is_discarded());
    EXPECT_TRUE(parseBounded<nlohmann::ordered_json>(nested(100000)).is_discarded());
    EXPECT_TRUE(parseBounded("{").is_discarded());
    EXPECT_EQ(parseBoundedOrThrow(R"({"a":1})")["a"], 1);
    EXPECT_THROW(parseBoundedOrThrow(nested(65)), DecodingError);
    EXPECT_THROW(parseBoundedOrThrow("[1,"), DecodingError);
}

}  // namespace
}  // namespace omrivi
