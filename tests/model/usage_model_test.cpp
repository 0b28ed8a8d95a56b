/*
 * Tests UsageModel through ModelHarness, which supplies in-memory preferences, a fake scheduler
 * with a clock, Claude account sources and a login item stub. Each test makes a model, seeds
 * stored settings or state where needed, and checks its fields, derived values and what it writes
 * back to the store. Calling harness.make() again on the same harness shows what a later start
 * would read from the same preferences. The tests cover creation defaults and stored settings,
 * derived values for the selected account, key parsing, staleness limits, setters and their
 * notifications, launch at login, and account rediscovery.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "l10n/l10n.hpp"
#include "model/model_harness.hpp"

namespace omrivi {
namespace {

using namespace std::chrono_literals;
using testing::ModelHarness;

// Builds a SourceState with the given update time and optional failure text; the tests subtract an
// age from the scheduler's clock to place an update exactly that far in the past.
SourceState updatedAt(TimePoint time, std::optional<std::string> failure = std::nullopt) {
    SourceState state;
    state.lastUpdate = time;
    state.failure = std::move(failure);
    return state;
}

// With empty preferences the model starts with mode "Menüsáv", a 5 minute interval, the codex
// provider, Hungarian language and no choices or buckets.
TEST(UsageModelCreation, FreshStartUsesTheDefaults) {
    ModelHarness harness;
    const auto model = harness.make();
    EXPECT_EQ(model->mode, "Menüsáv");
    EXPECT_EQ(model->interval, 5);
    EXPECT_EQ(model->provider, "codex");
    EXPECT_TRUE(model->choices.empty());
    EXPECT_EQ(model->claudeAccountId, "");
    EXPECT_FALSE(model->loginMessage);
    EXPECT_FALSE(model->loginEnabled);
    EXPECT_EQ(model->language, AppLanguage::hungarian);
    // Even with no discovered accounts, the list holds the single fallback account.
    EXPECT_EQ(model->claudeAccounts, std::vector{ClaudeAccount::fallback()});
    EXPECT_TRUE(model->buckets.empty());
    EXPECT_TRUE(model->states.empty());
    EXPECT_FALSE(model->sleeping);
    // Nothing is fetched or planned at creation.
    EXPECT_TRUE(harness.scheduler.submissions.empty());
    // liveTimers counts timers still pending in the fake scheduler, so zero means creation planned
    // no refresh.
    EXPECT_EQ(harness.scheduler.liveTimers(), 0u);
}

// Each stored key feeds one field: "bucket" the provider, "claudeAccount" the account id (seen
// through stateKey), "mode", "interval", and the code "en" the language. loginEnabled comes from
// the login item's current status, not from the store.
TEST(UsageModelCreation, ReadsTheStoredSettings) {
    ModelHarness harness;
    // Both accounts are discovered, so the stored claudeAccount id names one of them.
    harness.sources.accounts = {testing::companyAccount(), testing::personalAccount()};
    harness.preferences->setText("bucket", "claude");
    harness.preferences->setText("claudeAccount", "Claude Code-credentials");
    harness.preferences->setText("mode", "Dock");
    harness.preferences->setInteger("interval", 15);
    harness.preferences->setText("language", "en");
    harness.login.current = platform::LoginStatus::enabled;
    const auto model = harness.make();
    EXPECT_EQ(model->provider, "claude");
    // For Claude the state key joins the provider and the account id with a colon.
    EXPECT_EQ(model->stateKey(), "claude:Claude Code-credentials");
    EXPECT_EQ(model->mode, "Dock");
    EXPECT_EQ(model->interval, 15);
    EXPECT_EQ(model->language, AppLanguage::english);
    EXPECT_TRUE(model->loginEnabled);
}

// A full bucket key stored under "bucket" gives its provider part as the provider and becomes that
// provider's choice, unless a "bucket.gemini" entry exists, which wins. Only the legacy key's
// provider gets a choice, so codex has none.
TEST(UsageModelCreation, StoredBucketKeyOfOlderVersionsBecomesTheChoice) {
    struct Case {
        std::optional<std::string> geminiChoice;
        std::string expected;
    };
    for (const Case& c : {Case{std::nullopt, "gemini:claude-and-gpt-models"},
                          Case{"gemini:gemini-4-argon", "gemini:gemini-4-argon"}}) {
        ModelHarness harness;
        harness.preferences->setText("bucket", "gemini:claude-and-gpt-models");
        if (c.geminiChoice)
            harness.preferences->setText("bucket.gemini", *c.geminiChoice);
        const auto model = harness.make();
        EXPECT_EQ(model->provider, "gemini");
        EXPECT_EQ(model->choices.at("gemini"), c.expected);
        EXPECT_FALSE(model->choices.contains("codex"));
    }
}

// Each case stores one malformed value and expects the default in its place: text where an integer
// belongs, an interval of 0, -3 or 1LL << 40, an integer mode, a boolean bucket. An interval of 1
// is accepted as the smallest valid value.
TEST(UsageModelCreation, ValuesOfTheWrongKindOrRangeCountAsAbsent) {
    struct Case {
        std::function<void(platform::Preferences&)> store;
        int interval;
        std::string mode;
    };
    const std::vector<Case> cases{
        {[](auto& p) { p.setText("interval", "15"); }, 5, "Menüsáv"},
        {[](auto& p) { p.setInteger("interval", 0); }, 5, "Menüsáv"},
        {[](auto& p) { p.setInteger("interval", -3); }, 5, "Menüsáv"},
        {[](auto& p) { p.setInteger("interval", 1LL << 40); }, 5, "Menüsáv"},
        {[](auto& p) { p.setInteger("interval", 1); }, 1, "Menüsáv"},
        {[](auto& p) { p.setInteger("mode", 2); }, 5, "Menüsáv"},
        {[](auto& p) { p.setBoolean("bucket", true); }, 5, "Menüsáv"},
    };
    for (const Case& c : cases) {
        ModelHarness harness;
        c.store(*harness.preferences);
        const auto model = harness.make();
        EXPECT_EQ(model->interval, c.interval);
        EXPECT_EQ(model->mode, c.mode);
        EXPECT_EQ(model->provider, "codex");
    }
}

// Two Claude accounts and a failed Codex state, on a model set up by hand.
class TwoAccounts : public ::testing::Test {
  protected:
    // The fields are set by hand after make(), so stored preferences play no part. An empty
    // claudeAccountId means no explicit account. The codex state carries a failure while the
    // provider is claude, so that failure must stay hidden until the provider switches.
    void SetUp() override {
        model = harness.make();
        model->claudeAccounts = {testing::companyAccount(), testing::personalAccount()};
        model->claudeAccountId = "";
        model->states["codex"] = updatedAt(harness.scheduler.now(), "Codex test failure");
        model->provider = "claude";
    }

    ModelHarness harness;
    std::unique_ptr<UsageModel> model;
};

TEST_F(TwoAccounts, DerivedValuesFollowTheSelectedAccount) {
    // With no account id, the first listed account, the company one, is selected.
    EXPECT_EQ(model->claudeAccount(), testing::companyAccount());
    EXPECT_FALSE(model->lastUpdate());
    EXPECT_FALSE(model->failure());
    // The selected Claude account has no state yet, so there is no update time and it counts as
    // stale.
    EXPECT_TRUE(model->stale());
    // sources() lists codex, then one key per Claude account in list order, then gemini.
    EXPECT_EQ(model->sources(),
              (std::vector<std::string>{"codex", "claude:Claude Code-credentials-test",
                                        "claude:Claude Code-credentials", "gemini"}));

    // States are keyed by "claude:" plus the account id, while claudeBuckets is keyed by the bare
    // id.
    model->states["claude:Claude Code-credentials-test"] = updatedAt(harness.scheduler.now());
    model->claudeBuckets["Claude Code-credentials-test"] = testing::claudeBucket();
    EXPECT_FALSE(model->stale());
    EXPECT_FALSE(model->failure());
    // used() reads the selected account's bucket; 18 is the figure in testing::claudeBucket().
    EXPECT_EQ(model->used(), 18);
    EXPECT_FALSE(model->bucket("claude:Claude Code-credentials"));
    // Staleness is per key, so the personal account, with no state, is stale while the selected
    // one is fresh.
    EXPECT_TRUE(model->isStale("claude:Claude Code-credentials"));

    // Switching the account id moves every derived value to the personal account, which has no
    // state or bucket.
    model->claudeAccountId = "Claude Code-credentials";
    EXPECT_TRUE(model->stale());
    EXPECT_FALSE(model->used());
    EXPECT_EQ(model->account(), testing::personalAccount().info());
    EXPECT_EQ(model->stateKey(), "claude:Claude Code-credentials");

    model->provider = "codex";
    // failure() follows the provider's state key, so the codex failure shows only now.
    EXPECT_EQ(model->failure(), "Codex test failure");
    // The codex state was updated just now but carries a failure, and it still counts as stale.
    EXPECT_TRUE(model->stale());
    EXPECT_EQ(model->stateKey(), "codex");
    EXPECT_EQ(model->providerName(), "Codex");
}

// minutes(key) is the user's interval, except that keys for Claude never go below 5. At interval
// 1, codex and gemini drop to 1 while claude:x stays at 5. At interval 15, claude:x follows.
TEST_F(TwoAccounts, ClaudeKeysWaitAtLeastFiveMinutes) {
    EXPECT_EQ(model->minutes("codex"), 5);
    EXPECT_EQ(model->minutes("claude:x"), 5);
    model->interval = 1;
    EXPECT_EQ(model->minutes("codex"), 1);
    EXPECT_EQ(model->minutes("claude:x"), 5);
    EXPECT_EQ(model->minutes("gemini"), 1);
    model->interval = 15;
    EXPECT_EQ(model->minutes("claude:x"), 15);
}

// claudeAccount() needs a full "claude:" key, so an unknown id or a bare id finds nothing, and
// gemini has no account. select accepts a key outside sources(): stateKey is then the key itself,
// there is no current bucket, and state() returns a default SourceState.
TEST_F(TwoAccounts, KeysOutsideTheSourcesFindNothing) {
    EXPECT_FALSE(model->claudeAccount("claude:Unknown"));
    EXPECT_FALSE(model->claudeAccount("Claude Code-credentials"));
    EXPECT_FALSE(model->account("gemini"));
    model->select("nothing");
    EXPECT_EQ(model->provider, "nothing");
    EXPECT_EQ(model->stateKey(), "nothing");
    EXPECT_FALSE(model->current());
    EXPECT_EQ(model->state("nothing"), SourceState{});
}

TEST(UsageModelGemini, BucketsChoicesAndProviderKeys) {
    ModelHarness harness;
    const auto model = harness.make();
    // geminiBuckets() supplies the base gemini bucket and two sub-buckets.
    model->buckets = testing::geminiBuckets();
    model->provider = "gemini";
    EXPECT_EQ(model->stateKey(), "gemini");
    EXPECT_FALSE(model->account());
    EXPECT_EQ(model->providerName(), "Gemini");
    // With no stored choice the base bucket is used; 26 is its usage in the fixture.
    EXPECT_EQ(model->used(), 26);
    // The base key comes first, then the sub-bucket keys.
    EXPECT_EQ(model->bucketKeys("gemini"),
              (std::vector<std::string>{"gemini", "gemini:claude-and-gpt-models",
                                        "gemini:gemini-4-argon"}));
    EXPECT_EQ(model->choice("gemini"), "gemini");
    // Codex has no buckets here, so it has no choice.
    EXPECT_FALSE(model->choice("codex"));

    model->choices["gemini"] = "gemini:gemini-4-argon";
    // Choosing a sub-bucket switches current() and used(); this bucket has one window at zero
    // usage.
    ASSERT_TRUE(model->current());
    EXPECT_EQ(model->current()->windows().size(), 1u);
    EXPECT_EQ(model->used(), 0);

    model->choices["gemini"] = "gemini:missing";
    // A choice that names no existing bucket falls back to the base key.
    EXPECT_EQ(model->choice("gemini"), "gemini");
}

TEST(UsageModelKeys, ProviderOfAKeyIsDecidedByItsBeginning) {
    // Only the beginning of the key counts, case-sensitively: keys starting with "gemini" or
    // "claude" map to those providers, and everything else falls to codex. This includes the empty
    // key and "Gemini".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"gemini:gemini-4-argon", "gemini"},
        {"claude", "claude"},
        {"codex_other", "codex"},
        {"claude:Claude Code-credentials", "claude"},
        {"", "codex"},
        {"Gemini", "codex"}};
    for (const auto& [key, provider] : cases)
        EXPECT_EQ(UsageModel::providerOf(key), provider) << key;
    // sourceName drops everything from the colon onward.
    EXPECT_EQ(UsageModel::sourceName("claude:x"), "claude");
    EXPECT_EQ(UsageModel::sourceName("claude"), "claude");
    EXPECT_EQ(UsageModel::sourceName("gemini"), "gemini");
    EXPECT_EQ(UsageModel::queueName("claude"), "omrivi.claude");
    EXPECT_EQ(UsageModel::queueName("gemini"), "omrivi.gemini");
    EXPECT_EQ(UsageModel::queueName("codex"), "omrivi.codex");
    // queueName prefixes "omrivi." to the provider, and an unknown provider gets the codex queue.
    EXPECT_EQ(UsageModel::queueName("other"), "omrivi.codex");
}

TEST(UsageModelStaleness, StaleOnlyStrictlyAfterTheIntervalAndGrace) {
    struct Case {
        std::string key;
        int interval;
        std::chrono::seconds age;
        bool stale;
    };
    // Stale means strictly older than the interval plus 45 seconds. Codex at 5 minutes: 300 + 45 =
    // 345 s is fresh and 346 s is stale. Gemini at 1 minute: 60 + 45 = 105 s. claude:x at interval
    // 1 is raised to 5 minutes, so its limit is also 345 s.
    for (const Case& c : {Case{"codex", 5, 345s, false}, Case{"codex", 5, 346s, true},
                          Case{"gemini", 1, 105s, false}, Case{"gemini", 1, 106s, true},
                          Case{"claude:x", 1, 345s, false}, Case{"claude:x", 1, 346s, true}}) {
        ModelHarness harness;
        const auto model = harness.make();
        model->interval = c.interval;
        model->states[c.key] = updatedAt(harness.scheduler.now() - c.age);
        EXPECT_EQ(model->isStale(c.key), c.stale) << c.key << " " << c.age.count();
    }
}

TEST(UsageModelSettings, LanguageIsStoredForLaterModelsAndEveryTranslation) {
    ModelHarness harness;
    // Translations read the program's store; here that is the model's own.
    platform::installStandardPreferences(harness.preferences);
    auto model = harness.make();
    int changes = 0;
    model->onChange = [&] { ++changes; };
    // setLanguage writes the code ("en" or "hu") under "language" and fires onChange once per
    // call, hence two changes for two calls.
    model->setLanguage(AppLanguage::english);
    EXPECT_EQ(model->language, AppLanguage::english);
    EXPECT_EQ(harness.preferences->text("language"), "en");
    EXPECT_EQ(harness.make()->language, AppLanguage::english);
    EXPECT_EQ(L10n::text("Kilépés"), "Quit");
    model->setLanguage(AppLanguage::hungarian);
    EXPECT_EQ(harness.preferences->text("language"), "hu");
    EXPECT_EQ(harness.make()->language, AppLanguage::hungarian);
    EXPECT_EQ(L10n::text("Kilépés"), "Kilépés");
    EXPECT_EQ(changes, 2);
    // Installs a fresh empty store, so later tests do not translate in the language left here.
    platform::installStandardPreferences(std::make_shared<platform::MemoryPreferences>());
}

TEST(UsageModelSettings, ChooseStoresTheBucketForItsProvider) {
    ModelHarness harness;
    auto model = harness.make();
    int changes = 0;
    model->onChange = [&] { ++changes; };
    // choose stores the key under "bucket." plus the provider that providerOf derives, so
    // "codex_other" lands in bucket.codex. Each call fires onChange once.
    model->choose("gemini:claude-and-gpt-models");
    model->choose("codex_other");
    EXPECT_EQ(harness.preferences->text("bucket.gemini"), "gemini:claude-and-gpt-models");
    EXPECT_EQ(harness.preferences->text("bucket.codex"), "codex_other");
    EXPECT_EQ(harness.make()->choices.at("gemini"), "gemini:claude-and-gpt-models");
    EXPECT_EQ(changes, 2);
    // Only select and setLogin write the snapshot among the settings.
    EXPECT_FALSE(std::filesystem::exists(model->diagnosticsPath()));
}

TEST(UsageModelSettings, SelectStoresTheProviderAndTheClaudeAccount) {
    ModelHarness harness;
    harness.sources.accounts = {testing::companyAccount(), testing::personalAccount()};
    auto model = harness.make();
    int changes = 0;
    model->onChange = [&] { ++changes; };

    // select splits a Claude key into the provider and the account id and stores both.
    model->select("claude:Claude Code-credentials");
    EXPECT_EQ(model->provider, "claude");
    EXPECT_EQ(model->claudeAccountId, "Claude Code-credentials");
    EXPECT_EQ(harness.preferences->text("bucket"), "claude");
    EXPECT_EQ(harness.preferences->text("claudeAccount"), "Claude Code-credentials");
    // select writes the diagnostics snapshot file.
    EXPECT_TRUE(std::filesystem::exists(model->diagnosticsPath()));

    model->select("gemini");
    EXPECT_EQ(model->provider, "gemini");
    EXPECT_EQ(harness.preferences->text("bucket"), "gemini");
    // Selecting a provider without an account leaves the stored Claude account as it was.
    EXPECT_EQ(harness.preferences->text("claudeAccount"), "Claude Code-credentials");
    EXPECT_EQ(changes, 2);
}

TEST(UsageModelSettings, ModeIsStored) {
    ModelHarness harness;
    auto model = harness.make();
    model->setMode("Mindkettő");
    EXPECT_EQ(model->mode, "Mindkettő");
    EXPECT_EQ(harness.make()->mode, "Mindkettő");
}

// setInterval raises values below one minute to 1, both in the field and in the store.
TEST(UsageModelSettings, IntervalIsStoredAndNeverBelowOneMinute) {
    ModelHarness harness;
    auto model = harness.make();
    model->setInterval(15);
    EXPECT_EQ(harness.preferences->integer("interval"), 15);
    EXPECT_EQ(harness.make()->interval, 15);
    model->setInterval(0);
    EXPECT_EQ(model->interval, 1);
    EXPECT_EQ(harness.preferences->integer("interval"), 1);
}

// setLogin(true) asks the login item to enable. loginEnabled is true only when the status is
// enabled afterwards and nothing failed. requiresApproval gives the approval hint, and a failure
// gives a message with the error text. An earlier message is always replaced or cleared.
TEST(UsageModelSettings, LaunchAtLoginReportsApprovalAndFailures) {
    struct Case {
        platform::LoginStatus afterEnable;
        std::optional<std::string> failure;
        bool enabled;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases{
        {platform::LoginStatus::enabled, std::nullopt, true, std::nullopt},
        {platform::LoginStatus::requiresApproval, std::nullopt, false,
         "Engedélyezd az Omrivit a Rendszerbeállítások → Általános → Bejelentkezési elemek "
         "alatt."},
        {platform::LoginStatus::enabled, "Permission denied", false,
         "Az automatikus indulás beállítása nem sikerült: Permission denied"},
    };
    for (const Case& c : cases) {
        ModelHarness harness;
        harness.login.afterEnable = c.afterEnable;
        harness.login.failure = c.failure;
        auto model = harness.make();
        model->loginMessage = "earlier message";
        int changes = 0, notices = 0;
        model->onChange = [&] { ++changes; };
        model->addObserver([&] { ++notices; });
        model->setLogin(true);
        EXPECT_EQ(model->loginEnabled, c.enabled);
        EXPECT_EQ(model->loginMessage, c.message);
        // setLogin notifies observers once but never calls onChange.
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(notices, 1);
        EXPECT_TRUE(std::filesystem::exists(model->diagnosticsPath()));
    }
}

// The first start switches launch at login on once; an entry in which the user declined it is
// their choice and stays, and a failure is tried again at the next start.
TEST(UsageModelSettings, LaunchAtLoginIsSetUpOnceAndNeverOverTheUsersRefusal) {
    // A login entry declined by the user stays unregistered but still records loginConfigured as
    // true. A failure leaves the flag absent, so the next call tries again.
    const struct {
        const char* name;
        bool declined;
        std::optional<std::string> failure;
        platform::LoginStatus after;
        std::optional<bool> configured;
    } cases[] = {
        {"first start", false, std::nullopt, platform::LoginStatus::enabled, true},
        {"declined by the user", true, std::nullopt, platform::LoginStatus::notRegistered, true},
        {"failed", false, "Read-only file system", platform::LoginStatus::notRegistered,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness harness;
        harness.login.declined = c.declined;
        harness.login.failure = c.failure;
        auto model = harness.make();
        model->setUpLoginOnce();
        EXPECT_EQ(harness.login.current, c.after);
        EXPECT_EQ(harness.preferences->boolean("loginConfigured"), c.configured);
        // Once set up, never again, whatever the entry says by then.
        harness.login.failure.reset();
        harness.login.declined = false;
        harness.login.current = platform::LoginStatus::notRegistered;
        model->setUpLoginOnce();
        // After a recorded setup the second call does nothing, so the status stays notRegistered;
        // after a failure it enables the entry.
        EXPECT_EQ(harness.login.current, c.configured ? platform::LoginStatus::notRegistered
                                                      : platform::LoginStatus::enabled);
    }
}

// When disabling fails, loginEnabled stays true and the error text is shown; a successful retry
// clears the message.
TEST(UsageModelSettings, FailingToUnregisterKeepsLaunchAtLoginOn) {
    ModelHarness harness;
    harness.login.current = platform::LoginStatus::enabled;
    auto model = harness.make();
    harness.login.failure = "Read-only file system";
    model->setLogin(false);
    EXPECT_TRUE(model->loginEnabled);
    EXPECT_EQ(model->loginMessage,
              "Az automatikus indulás beállítása nem sikerült: Read-only file system");
    harness.login.failure.reset();
    model->setLogin(false);
    EXPECT_FALSE(model->loginEnabled);
    EXPECT_FALSE(model->loginMessage);
}

TEST(UsageModelObservers, AreToldOfEveryChangeUntilRemoved) {
    ModelHarness harness;
    auto model = harness.make();
    int notices = 0;
    // addObserver returns an id for later removal, and setMode and choose each notify once.
    const auto id = model->addObserver([&] { ++notices; });
    model->setMode("Dock");
    model->choose("gemini");
    EXPECT_EQ(notices, 2);
    model->removeObserver(id);
    model->setMode("Menüsáv");
    EXPECT_EQ(notices, 2);
}

TEST(UsageModelAccounts, RediscoveryReplacesTheListOnlyWhenItChanged) {
    ModelHarness harness;
    auto model = harness.make();
    int notices = 0;
    model->addObserver([&] { ++notices; });
    // With no accounts in the sources, rediscovery yields the same fallback list the model already
    // holds, so observers hear nothing.
    model->discoverClaudeAccounts();
    EXPECT_EQ(notices, 0);
    harness.sources.accounts = {testing::companyAccount(), testing::personalAccount()};
    model->discoverClaudeAccounts();
    EXPECT_EQ(model->claudeAccounts, harness.sources.accounts);
    // A changed list replaces the old one and notifies exactly once.
    EXPECT_EQ(notices, 1);
}

}  // namespace
}  // namespace omrivi
