#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "sources/claude/claude_reader.hpp"
#include "sources/claude/claude_usage.hpp"
#include "sources/internet_time.hpp"
#include "support/temp_home.hpp"

namespace omrivi {
namespace {

constexpr const char* kNoPercentage =
    "A Claude nem adott vissza százalékos keretet ehhez a fiókhoz.";

TEST(ClaudeUsage, DecodesWindowsAndTheirResetTimes) {
    const auto usage = ClaudeUsage::decode(
        R"({"five_hour":{"utilization":18,"resets_at":"2026-09-16T23:00:00.008333+00:00"},)"
        R"("seven_day":{"utilization":2,"resets_at":null}})");
    const Bucket bucket = usage.bucket();
    EXPECT_EQ(bucket.limitId, "claude");
    EXPECT_EQ(bucket.limitName, "Claude");
    EXPECT_EQ(bucket.remaining(), 82);
    ASSERT_TRUE(bucket.primary && bucket.secondary);
    EXPECT_EQ(bucket.primary->windowDurationMins, 300);
    EXPECT_NEAR(*bucket.primary->resetsAt, 1789599600.008333, 1e-5);
    EXPECT_EQ(*bucket.secondary, (LimitWindow{2, 10080, std::nullopt}));
}

TEST(ClaudeUsage, IgnoresUnknownMembers) {
    const auto bucket =
        ClaudeUsage::decode(
            R"({"five_hour":{"utilization":10,"resets_at":"2026-10-21T18:00:00+00:00"},)"
            R"("seven_day":{"utilization":0},"limits":[{"kind":"weekly_scoped",)"
            R"("percent":52,"model":{"display_name":"Opus"}}]})")
            .bucket();
    EXPECT_EQ(bucket.windows().size(), 2u);
    EXPECT_EQ(bucket.used(), 10);
    EXPECT_EQ(bucket.primary->resetsAt, 1792605600.0);
}

TEST(ClaudeUsage, UnusableWindowsAreDroppedAndNoWindowIsAnError) {
    const auto bucket =
        ClaudeUsage::decode(R"({"five_hour":{"utilization":null},"seven_day":{"utilization":-1}})");
    try {
        bucket.bucket();
        FAIL() << "no window should be an error";
    } catch (const UsageError& error) {
        EXPECT_EQ(error.text, kNoPercentage);
    }
    EXPECT_THROW(ClaudeUsage::decode("{}").bucket(), UsageError);
    const auto kept =
        ClaudeUsage::decode(R"({"five_hour":{"utilization":7.5,"resets_at":"next week"}})")
            .bucket();
    EXPECT_EQ(kept.primary, (LimitWindow{7.5, 300, std::nullopt}));
    EXPECT_FALSE(kept.secondary);
}

TEST(ClaudeUsage, WrongShapesFailToDecode) {
    for (const char* body : {R"({"five_hour":{"utilization":"18"}})", R"({"five_hour":5})",
                             R"({"seven_day":{"resets_at":1789599600}})", "not json", "[]", "",
                             R"({"five_hour":{}} x)"}) {
        SCOPED_TRACE(body);
        EXPECT_ANY_THROW(ClaudeUsage::decode(body));
    }
}

TEST(ClaudeUsage, InternetDateTimes) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2026-10-21T18:00:00+00:00", 1792605600.0},
        {"2026-10-21T18:00:00Z", 1792605600.0},
        {"2026-10-21T20:30:00+02:30", 1792605600.0},
        {"2026-10-21T18:00:00.5Z", 1792605600.5},
        {"2026-10-21T18:00:00.123456789012+00:00", 1792605600.123456789012},
        {"2026-10-21T18:00:00.+00:00", std::nullopt},
        {"2026-10-21T18:00:00", std::nullopt},
        {"2026-10-21 18:00:00Z", std::nullopt},
        {"2026-13-21T18:00:00Z", std::nullopt},
        {"2026-10-21T18:00:00+0000", std::nullopt},
        {"2026-10-21T18:00:00Z ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto parsed = parseInternetDateTime(text, FractionalSeconds::accepted);
        ASSERT_EQ(parsed.has_value(), expected.has_value());
        if (parsed) {
            EXPECT_NEAR(*parsed, *expected, 1e-6);
        }
    }
}

// A two-digit year goes in the century that puts it at most 50 years ahead; the fraction of a
// second is read the same whatever the program's locale says a decimal point is.
TEST(ClaudeRetryAfter, HttpDateFormsAndCenturies) {
    const double now = 1792605000;  // 2026-10-21
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"Friday, 06-Nov-76 08:49:37 GMT", 3371878177},  // 50 years ahead at most
        {"Sunday, 06-Nov-77 08:49:37 GMT", 247654177},
        {"Sun Nov  6 08:49:37 1994", 784111777},
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sun, 06 Nov 1994 08:49:37 UTC", 784111777},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseHttpDate(text, now), expected);
    }
}

TEST(ClaudeUsage, FractionsOfASecondWhateverTheLocale) {
    const auto locale = testing::commaDecimalLocale();
    if (!locale)
        GTEST_SKIP() << "no locale with a decimal comma could be made here";
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, locale->c_str()), nullptr);
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    const auto parsed =
        parseInternetDateTime("2026-10-21T18:00:00.5Z", FractionalSeconds::accepted);
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(parsed, 1792605600.5);
}

TEST(ClaudeRetryAfter, ReadsSecondsOrAnHttpDateAndSaturates) {
    const double now = 1792605000;  // Wed, 21 Oct 2026 17:50:00 GMT
    const std::pair<std::optional<std::string>, double> cases[] = {
        {"120", 300},
        {"600", 600},
        {"+600", 600},
        {"6e2", 600},
        {"600.5", 600.5},
        {"-5", 300},
        {"Wed, 21 Oct 2026 18:00:00 GMT", 600},
        {"Wed, 21 Oct 2026 17:00:00 GMT", 300},
        {"Thu, 21 Oct 2026 18:00:00 GMT", 600},  // the day name is not checked
        {"Wednesday, 21-Oct-26 18:00:00 GMT", 600},
        {"Wed Oct 21 18:00:00 2026", 600},
        {"Wed Oct  1 18:00:00 2026", 300},  // in the past
        {"Wed, 21 Oct 2026 18:00:00 CET", 300},
        {"Wed, 21 Oct 2026 18:00:00", 300},
        {"Wed, 21-Oct-26 18:00:00 GMT", 300},
        {"Wednesday, 21 Oct 2026 18:00:00 GMT", 300},
        {"soon", 300},
        {" 600", 300},
        {"0x258", 300},
        {"inf", 300},
        {"nan", 300},
        {"", 300},
        {std::nullopt, 300},
        {"1e999", ClaudeRateLimitError::kMaximum},
        {"99999999999999999999", ClaudeRateLimitError::kMaximum},
        {"Fri, 31 Dec 9999 23:59:59 GMT", ClaudeRateLimitError::kMaximum},
    };
    for (const auto& [header, expected] : cases) {
        SCOPED_TRACE(header.value_or("(absent)"));
        EXPECT_EQ(ClaudeReader::retryAfter(header, now), expected);
    }
    EXPECT_EQ(ClaudeRateLimitError(NAN).retryAfter, 300);
    EXPECT_STREQ(ClaudeRateLimitError(900).what(),
                 "A Claude ritkább lekérdezést kér. Később automatikusan újrapróbáljuk.");
}

}  // namespace
}  // namespace omrivi
