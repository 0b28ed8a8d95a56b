#include "records/text.hpp"

#include <gtest/gtest.h>

namespace omrivi {
namespace {

TEST(BoundedUtf8, CutsBeforeACharacterAndRepairsInvalidBytes) {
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

}  // namespace
}  // namespace omrivi
