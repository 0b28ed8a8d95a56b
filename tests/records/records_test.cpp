#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "records/records.hpp"
#include "records/records_json.hpp"

namespace omrivi {
namespace {

using nlohmann::json;

LimitWindow window(double percent, std::optional<std::int64_t> minutes = std::nullopt) {
    return LimitWindow{percent, minutes, std::nullopt};
}

TEST(LimitWindow, UsedIsRoundedUpAndClamped) {
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double percent;
        int used;
    } cases[] = {{0, 0},          {0.1, 1},    {2, 2},         {18, 18},
                 {25.46, 26},     {99.2, 100}, {100.5, 100},   {250, 100},
                 {infinity, 100}, {-20, 0},    {-infinity, 0}, {std::nan(""), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(window(c.percent).used(), c.used);
        EXPECT_EQ(window(c.percent).remaining(), 100 - c.used);
    }
}

TEST(LimitWindow, TitleNamesTheWindowLength) {
    const struct {
        std::optional<std::int64_t> minutes;
        const char* title;
    } cases[] = {{300, "5 órás keret"},     {10080, "Heti keret"},    {90, "90 perces keret"},
                 {60, "1 órás keret"},      {1440, "24 órás keret"},  {20160, "336 órás keret"},
                 {std::nullopt, "Időszak"}, {-90, "-90 perces keret"}};
    for (const auto& c : cases)
        EXPECT_EQ(window(0, c.minutes).title(), c.title);
}

TEST(Bucket, ShowsItsWorstWindowAndNothingWithoutWindows) {
    Bucket both{std::nullopt, std::nullopt, window(10), window(80)};
    EXPECT_EQ(both.windows().size(), 2u);
    EXPECT_EQ(both.used(), 80);
    EXPECT_EQ(both.remaining(), 20);

    Bucket onlySecondary{std::nullopt, std::nullopt, std::nullopt, window(3)};
    EXPECT_EQ(onlySecondary.windows(), std::vector<LimitWindow>{window(3)});

    Bucket empty;
    EXPECT_TRUE(empty.windows().empty());
    EXPECT_EQ(empty.used(), std::nullopt);
    EXPECT_EQ(empty.remaining(), std::nullopt);
}

TEST(AccountInfo, KindAndDetail) {
    AccountInfo company{true, "Fernhollow", "Team"};
    EXPECT_EQ(company.kind(), "Céges");
    EXPECT_EQ(company.detail(), "Fernhollow · Team");
    AccountInfo personal{false, "Personal", "Plus"};
    EXPECT_EQ(personal.kind(), "Saját");
    EXPECT_EQ(personal.detail(), "Plus");
    EXPECT_EQ((AccountInfo{false, "Personal", std::nullopt}).detail(), "");
    EXPECT_EQ((AccountInfo{true, std::nullopt, std::nullopt}).detail(), "");
    EXPECT_EQ((AccountInfo{true, "", "Team"}).detail(), "Team");
    EXPECT_EQ(company.label(), "Céges · Fernhollow · Team");
    EXPECT_EQ((AccountInfo{false, "Personal", std::nullopt}).label(), "Saját");
}

TEST(AccountInfo, CodexPlanTypes) {
    const struct {
        std::optional<std::string> type;
        std::optional<std::string> plan;
        bool company;
    } cases[] = {
        {"self_serve_business_prolite", "Business", true},
        {"enterprise", "Enterprise", true},
        {"TEAM", "Team", true},
        {"education", "Edu", true},
        {"edu_plus", "Edu", true},
        {"plus", "Plus", false},
        {"ProLite", "Pro", false},
        {"free", "Free", false},
        {"unknown", std::nullopt, false},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.value_or("(none)"));
        const auto info = AccountInfo::codex(c.type, "Fernhollow");
        EXPECT_EQ(info.plan, c.plan);
        EXPECT_EQ(info.company, c.company);
        EXPECT_EQ(info.organization, "Fernhollow");
    }
    EXPECT_EQ(AccountInfo::codex("self_serve_business_prolite", "Fernhollow").detail(),
              "Fernhollow · Business");
    EXPECT_EQ(AccountInfo::codex("plus", "Personal").detail(), "Plus");
}

TEST(SourceState, DefaultsAreEqualAndEmpty) {
    SourceState state;
    EXPECT_FALSE(state.loading);
    EXPECT_FALSE(state.lastUpdate);
    EXPECT_FALSE(state.failure);
    EXPECT_FALSE(state.recoveryCommand);
    EXPECT_EQ(state.failureCount, 0);
    EXPECT_EQ(state, SourceState{});
    SourceState failed;
    failed.failureCount = 1;
    EXPECT_NE(state, failed);
}

TEST(UsageError, DescriptionIsTheTextUnchanged) {
    UsageError error("Az alkalmazás leáll.");
    EXPECT_EQ(describe(error), "Az alkalmazás leáll.");
    EXPECT_EQ(error.recoveryCommand, std::nullopt);
    error.text = "Más.";
    error.recoveryCommand = "agy";
    EXPECT_STREQ(error.what(), "Más.");
    EXPECT_EQ(describe(std::make_exception_ptr(error)), "Más.");
}

TEST(BucketJson, ReadsTheCodexShape) {
    const auto bucket = decodeBucket(json::parse(
        R"({"limitId":"codex","primary":{"usedPercent":31,"windowDurationMins":10080,"resetsAt":1789828525},"secondary":null,"extra":[1,2]})"));
    EXPECT_EQ(bucket.limitId, "codex");
    EXPECT_EQ(bucket.limitName, std::nullopt);
    ASSERT_TRUE(bucket.primary);
    EXPECT_EQ(*bucket.primary, (LimitWindow{31.0, 10080, 1789828525.0}));
    EXPECT_FALSE(bucket.secondary);
    EXPECT_EQ(bucket.windows().size(), 1u);
    EXPECT_EQ(bucket.used(), 31);
    EXPECT_EQ(bucket.remaining(), 69);
}

TEST(BucketJson, StrictReadingFailsTheWholeValue) {
    const char* bad[] = {
        R"({"primary":{"windowDurationMins":300}})",                    // usedPercent missing
        R"({"primary":{"usedPercent":null}})",                          // usedPercent null
        R"({"primary":{"usedPercent":"31"}})",                          // a string
        R"({"primary":{"usedPercent":true}})",                          // a boolean
        R"({"primary":{"usedPercent":1,"windowDurationMins":300.5}})",  // fractional minutes
        R"({"primary":{"usedPercent":1,"windowDurationMins":"300"}})",
        R"({"primary":{"usedPercent":1,"windowDurationMins":1e30}})",
        R"({"primary":{"usedPercent":1,"resetsAt":"soon"}})",
        R"({"secondary":{"usedPercent":1},"limitId":7})",
        R"({"primary":[]})",
        R"([])",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(decodeBucket(json::parse(text)), DecodingError);
    }
}

TEST(BucketJson, OptionalMembersAcceptMissingAndNull) {
    const auto bucket = decodeBucket(json::parse(
        R"({"limitId":null,"limitName":"Codex","primary":{"usedPercent":2.5,"windowDurationMins":300.0,"resetsAt":null}})"));
    EXPECT_EQ(bucket.limitId, std::nullopt);
    EXPECT_EQ(bucket.limitName, "Codex");
    EXPECT_EQ(*bucket.primary, (LimitWindow{2.5, 300, std::nullopt}));
}

TEST(BucketJson, WritingLeavesAbsentValuesOut) {
    EXPECT_EQ(encode(window(12.5)).dump(), R"({"usedPercent":12.5})");
    Bucket bucket{"codex", std::nullopt, LimitWindow{31, 300, 1789828525}, std::nullopt};
    const json written = encode(bucket);
    EXPECT_FALSE(written.contains("limitName"));
    EXPECT_FALSE(written.contains("secondary"));
    EXPECT_EQ(decodeBucket(written), bucket);
    const BucketMap map{{"codex", bucket}, {"other", Bucket{}}};
    EXPECT_EQ(decodeBucketMap(encode(map)), map);
}

// JSON has no infinity: what cannot be written as it is comes out as the nearest finite number,
// so that the written form always reads back.
TEST(BucketJson, WritesEveryPercentageAsANumber) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double largest = std::numeric_limits<double>::max();
    const struct {
        double used;
        double written;
    } cases[] = {{infinity, largest}, {-infinity, -largest}, {std::nan(""), 0}, {1e308, 1e308}};
    for (const auto& c : cases) {
        const json written = encode(window(c.used));
        ASSERT_TRUE(written["usedPercent"].is_number_float()) << written.dump();
        EXPECT_EQ(written["usedPercent"].get<double>(), c.written);
        EXPECT_NO_THROW(decodeLimitWindow(json::parse(written.dump())));
    }
}

}  // namespace
}  // namespace omrivi
