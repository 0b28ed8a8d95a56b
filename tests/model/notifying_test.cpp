// The model's notifications: each refresh's outcome judged against the remembered events in
// their file, the words in the stored language, the switch and the thresholds in the
// preferences, and a notifier that records what it is given.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "model/model_harness.hpp"
#include "model/panel_snapshot.hpp"
#include "model/quota_event_memory.hpp"
#include "platform/paths.hpp"

namespace omrivi {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeSources;

constexpr const char* kCodexSignIn =
    "Jelentkezz be a Codex CLI-be: codex login. Ezután frissíts újra.";

class RecordingNotifier : public platform::Notifier {
  public:
    // How the desktop answers: it takes each notification at once, refuses it at once, or
    // keeps the answers back until answerHeld().
    enum class Answer { take, refuse, hold };

    void send(const platform::DesktopNotification& notification, platform::Taken taken) override {
        sent.push_back(notification.title + " | " + notification.body);
        if (answer == Answer::hold)
            held.push_back(std::move(taken));
        else
            taken(answer == Answer::take);
    }
    std::optional<std::string> problem() const override { return trouble; }

    void answerHeld(bool taken) {
        for (const auto& held : std::exchange(held, {}))
            held(taken);
    }

    std::vector<std::string> sent;  // "title | body"
    std::optional<std::string> trouble;
    Answer answer = Answer::take;
    std::vector<platform::Taken> held;
};

double secondsFromStart(double seconds) {
    return std::chrono::duration<double>(testing::startTime().time_since_epoch()).count() + seconds;
}

// A window that resets `after` seconds past the harness's start, plus half a second, so that
// countdowns come out in whole minutes.
LimitWindow resetting(double used, std::int64_t minutes, double after) {
    return LimitWindow{used, minutes, secondsFromStart(after + 0.5)};
}

constexpr double kFiveHourReset = 2 * 3600 + 15 * 60;
constexpr double kNextFiveHourReset = kFiveHourReset + 5 * 3600;
constexpr double kWeekReset = 3 * 24 * 3600;

BucketMap codex(double fiveHour, double fiveHourReset = kFiveHourReset) {
    return {{"codex", testing::bucket("codex", resetting(fiveHour, 300, fiveHourReset),
                                      resetting(5, 10080, kWeekReset))}};
}

BucketMap gemini(double otherModels) {
    Bucket other = testing::bucket("gemini:claude-and-gpt-models", resetting(0, 300, 3600),
                                   resetting(otherModels, 10080, kWeekReset));
    other.limitName = "Claude- és GPT-modellek";
    return {{"gemini", testing::bucket("gemini", resetting(10, 300, 3600))},
            {"gemini:claude-and-gpt-models", other}};
}

BucketMap claude(double weekly) {
    return {{"claude", testing::bucket("claude", resetting(10, 300, 3600),
                                       resetting(weekly, 10080, kWeekReset))}};
}

class Notifying : public ::testing::Test {
  protected:
    // Hourly refreshes, so that the timers stay out of the way of the fetches a test makes.
    Notifying() { harness.preferences->setInteger("interval", 60); }

    std::unique_ptr<UsageModel> make() {
        UsageModel::Dependencies dependencies = harness.dependencies();
        dependencies.notifier = &notifier;
        return std::make_unique<UsageModel>(std::move(dependencies));
    }

    std::string memoryPath() const { return harness.notificationMemoryPath(); }
    nlohmann::json panel() const {
        return PanelSnapshot::make(*model, harness.scheduler.now(), {1, 1});
    }

    void fetch(const std::string& key, FakeSources::Reply reply) {
        harness.sources.queue(key, std::move(reply));
        model->refresh(key);
        harness.scheduler.settle();
    }

    // Moves the time on; the refreshes that fall due on the way find no new figures.
    void later(platform::Seconds by) {
        harness.scheduler.advance(by);
        harness.scheduler.settle();
    }

    // What was sent since the last call.
    std::vector<std::string> sent() { return std::exchange(notifier.sent, {}); }

    testing::ModelHarness harness;
    RecordingNotifier notifier;
    std::unique_ptr<UsageModel> model;
};

struct Wording {
    AppLanguage language;
    std::vector<std::string> expected;  // "title | body", in the order of the story
};

void PrintTo(const Wording& wording, std::ostream* out) {
    *out << Language::rawValue(wording.language);
}

class NotificationWords : public Notifying, public ::testing::WithParamInterface<Wording> {};

// One story in each language: a Codex window running low and resetting, a named Gemini bucket,
// a Claude account among several, and a sign-in.
TEST_P(NotificationWords, NameTheSourceAndWindowAndGiveTheFigures) {
    harness.preferences->setText("language", Language::rawValue(GetParam().language));
    harness.sources.accounts = {testing::companyAccount(), testing::personalAccount()};
    model = make();
    const std::string personal = "claude:" + testing::personalAccount().id();

    fetch("codex", FakeSources::success(codex(10)));
    fetch("gemini", FakeSources::success(gemini(10)));
    fetch(personal, FakeSources::success(claude(10)));
    EXPECT_EQ(sent(), std::vector<std::string>{});  // the first readings only record

    fetch("codex", FakeSources::success(codex(85)));
    fetch("gemini", FakeSources::success(gemini(90)));
    later(300s);
    fetch(personal, FakeSources::success(claude(96)));
    later(platform::Seconds(kFiveHourReset));
    fetch("codex", FakeSources::success(codex(3, kNextFiveHourReset)));
    // As the Codex reader raises it: a sign-in whose text names its command.
    fetch("codex", FakeSources::failure(UsageError(kCodexSignIn, std::nullopt, true)));
    EXPECT_EQ(sent(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    BothLanguages, NotificationWords,
    ::testing::Values(
        Wording{AppLanguage::hungarian,
                {"GPT · 5 órás keret | 85% elhasználva · Visszaállásig: 2 óra 15 perc",
                 "Gemini · Claude- és GPT-modellek · Heti keret | 90% elhasználva · "
                 "Visszaállásig: 3 nap",
                 "Claude (Saját · Max) · Heti keret | 96% elhasználva · Visszaállásig: 2 nap "
                 "23 óra 55 perc",
                 "GPT · 5 órás keret | A keret visszaállt · 3% elhasználva · Visszaállásig: 4 "
                 "óra 55 perc",
                 "GPT · Bejelentkezés szükséges | " + std::string(kCodexSignIn)}},
        Wording{AppLanguage::english,
                {"GPT · 5-hour quota | 85% used · Resets in: 2 hours 15 minutes",
                 "Gemini · Claude and GPT models · Weekly quota | 90% used · Resets in: 3 days",
                 "Claude (Personal · Max) · Weekly quota | 96% used · Resets in: 2 days 23 "
                 "hours 55 minutes",
                 "GPT · 5-hour quota | Quota reset · 3% used · Resets in: 4 hours 55 minutes",
                 "GPT · Sign-in needed | Sign in to Codex CLI using codex login, then refresh "
                 "again."}}),
    [](const auto& info) { return Language::rawValue(info.param.language); });

// A needed sign-in is announced by its kind, once: with the command to run when there is one,
// and by its own words when they name it (Codex). A missing tool's install command is no
// sign-in and announces nothing.
TEST_F(Notifying, ASignInIsAnnouncedByItsKindNotByItsCommand) {
    model = make();
    fetch("codex", FakeSources::failure(UsageError(kCodexSignIn, std::nullopt, true)));
    fetch("codex", FakeSources::failure(UsageError(kCodexSignIn, std::nullopt, true)));
    fetch("gemini", FakeSources::failure(UsageError(
                        "Az Antigravity CLI nem található.",
                        "curl -fsSL https://antigravity.google/cli/install.sh | bash", false)));
    fetch("claude:" + ClaudeAccount::fallback().id(),
          FakeSources::failure(UsageError("Jelentkezz be újra.", "claude auth login")));
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          "GPT · Bejelentkezés szükséges | " + std::string(kCodexSignIn),
                          "Claude · Bejelentkezés szükséges | Jelentkezz be újra.\nParancs: "
                          "claude auth login"}));
}

TEST_F(Notifying, OneClaudeAccountIsNamedByTheProviderAlone) {
    model = make();
    const std::string key = "claude:" + ClaudeAccount::fallback().id();
    fetch(key, FakeSources::success(claude(10)));
    later(300s);
    fetch(key, FakeSources::success(claude(81)));
    EXPECT_EQ(sent(), std::vector<std::string>{
                          "Claude · Heti keret | 81% elhasználva · Visszaállásig: 2 nap 23 óra 55 "
                          "perc"});
}

TEST_F(Notifying, ARestartNeitherRepeatsNorForgets) {
    model = make();
    fetch("codex", FakeSources::success(codex(10)));
    fetch("codex", FakeSources::success(codex(85)));
    fetch("gemini", FakeSources::failure(UsageError("Jelentkezz be.", "agy")));
    EXPECT_EQ(sent().size(), 2u);

    model = make();
    fetch("codex", FakeSources::success(codex(85)));
    fetch("gemini", FakeSources::failure(UsageError("Jelentkezz be.", "agy")));
    EXPECT_EQ(sent(), std::vector<std::string>{});
    fetch("codex", FakeSources::success(codex(97)));
    ASSERT_EQ(sent().size(), 1u);

    const auto remembered = QuotaEvents::readMemory(memoryPath());
    EXPECT_EQ(remembered.sources, (std::set<std::string>{"codex"}));
    EXPECT_EQ(remembered.signIn, (std::set<std::string>{"gemini"}));
    ASSERT_EQ(remembered.windows.size(), 1u);
    EXPECT_EQ(remembered.windows[0].reached, (std::vector<int>{80, 95}));
}

// A file that cannot be read must not make everything above a threshold news again.
TEST_F(Notifying, AnUnreadableFileCountsAsTheFirstReadingAfterAnInstall) {
    harness.home.writeFile("state/Omrivi/notifications.json", "{\"version\":1,\"sources\":[\"co");
    model = make();
    fetch("codex", FakeSources::success(codex(97)));
    EXPECT_EQ(sent(), std::vector<std::string>{});
    fetch("gemini", FakeSources::failure(UsageError("Jelentkezz be.", "agy")));
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_EQ(QuotaEvents::readMemory(memoryPath()).sources, (std::set<std::string>{"codex"}));
}

// The windows the file holds for the Codex source.
std::size_t rememberedCodexWindows(const std::string& path) {
    const auto windows = QuotaEvents::readMemory(path).windows;
    return static_cast<std::size_t>(std::count_if(
        windows.begin(), windows.end(), [](const auto& entry) { return entry.source == "codex"; }));
}

// An event counts as announced only once the desktop took it: one it refused goes again at the
// next refresh, and one on its way is neither sent twice nor in the file before it is taken.
TEST_F(Notifying, AnEventCountsAsAnnouncedOnlyOnceTheDesktopTookIt) {
    using Answer = RecordingNotifier::Answer;
    struct Step {
        Answer answer;
        double used;
        std::size_t sent;
        std::size_t remembered;  // Codex windows in the file afterwards
        bool announcing;
    };
    model = make();
    fetch("codex", FakeSources::success(codex(10)));
    for (const Step& step :
         {Step{Answer::refuse, 85, 1, 0, false}, Step{Answer::refuse, 86, 1, 0, false},
          Step{Answer::hold, 86, 1, 0, true}, Step{Answer::hold, 87, 0, 0, true},
          Step{Answer::take, 88, 0, 0, true}}) {
        SCOPED_TRACE(step.used);
        notifier.answer = step.answer;
        fetch("codex", FakeSources::success(codex(step.used)));
        EXPECT_EQ(sent().size(), step.sent);
        EXPECT_EQ(rememberedCodexWindows(memoryPath()), step.remembered);
        EXPECT_EQ(model->announcing(), step.announcing);
    }
    notifier.answerHeld(true);
    EXPECT_FALSE(model->announcing());
    EXPECT_EQ(rememberedCodexWindows(memoryPath()), 1u);
    fetch("codex", FakeSources::success(codex(89)));
    EXPECT_EQ(sent(), std::vector<std::string>{});

    // One still on its way when the program ends is announced by the next start.
    notifier.answer = Answer::hold;
    fetch("codex", FakeSources::success(codex(96)));
    EXPECT_EQ(sent().size(), 1u);
    model = make();
    notifier.answer = Answer::take;
    fetch("codex", FakeSources::success(codex(96)));
    EXPECT_EQ(sent(), std::vector<std::string>{
                          "GPT · 5 órás keret | 96% elhasználva · Visszaállásig: 2 óra 15 perc"});
    fetch("codex", FakeSources::success(codex(97)));
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

// The desktop's notification service appears: what it missed goes to it without waiting for
// the sources' next refresh, once.
TEST_F(Notifying, AnnouncingAgainSendsWhatTheDesktopDidNotTake) {
    model = make();
    notifier.answer = RecordingNotifier::Answer::refuse;
    fetch("codex", FakeSources::success(codex(10)));
    fetch("codex", FakeSources::success(codex(85)));
    fetch("gemini", FakeSources::failure(UsageError("Jelentkezz be.", "agy")));
    EXPECT_EQ(sent().size(), 2u);
    notifier.answer = RecordingNotifier::Answer::take;
    model->announceAgain();
    EXPECT_EQ(sent().size(), 2u);
    model->announceAgain();
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

// While another monitor polls, a quiet model sends nothing and writes neither the diagnostics
// nor the remembered events; speaking again, it judges against what the other one announced.
TEST_F(Notifying, AQuietModelSpeaksForNobody) {
    model = make();
    model->setQuiet(true);
    EXPECT_TRUE(model->quiet());
    fetch("codex", FakeSources::success(codex(10)));
    fetch("codex", FakeSources::success(codex(85)));
    fetch("gemini", FakeSources::failure(UsageError("Jelentkezz be.", "agy")));
    model->announceAgain();
    EXPECT_EQ(sent(), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(memoryPath()));
    EXPECT_FALSE(std::filesystem::exists(model->diagnosticsPath()));

    // The other monitor announced the Codex window and the sign-in meanwhile.
    QuotaEvents::Remembered announced;
    announced.sources = {"codex", "gemini"};
    announced.signIn = {"gemini"};
    announced.windows = {{"codex", "codex", "300", secondsFromStart(kFiveHourReset + 0.5), {80}}};
    QuotaEvents::writeMemory(memoryPath(), announced);
    model->setQuiet(false);
    EXPECT_TRUE(std::filesystem::exists(model->diagnosticsPath()));
    model->announceAgain();
    fetch("codex", FakeSources::success(codex(86)));
    EXPECT_EQ(sent(), std::vector<std::string>{});
    fetch("codex", FakeSources::success(codex(96)));
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(Notifying, TheSwitchIsOnByDefaultStoredAndPublished) {
    model = make();
    EXPECT_TRUE(model->notificationsEnabled());
    int changes = 0, observed = 0;
    model->onChange = [&] { ++changes; };
    model->addObserver([&] { ++observed; });
    model->setNotifications(false);
    EXPECT_FALSE(model->notificationsEnabled());
    EXPECT_EQ(harness.preferences->boolean("notifications"), false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(observed, 1);
    EXPECT_FALSE(make()->notificationsEnabled());

    // Off: nothing is sent, but what happened is remembered, so switching on brings no backlog.
    fetch("codex", FakeSources::success(codex(10)));
    fetch("codex", FakeSources::success(codex(85)));
    fetch("gemini", FakeSources::failure(UsageError("Jelentkezz be.", "agy")));
    EXPECT_EQ(sent(), std::vector<std::string>{});
    model->setNotifications(true);
    EXPECT_EQ(harness.preferences->boolean("notifications"), true);
    fetch("codex", FakeSources::success(codex(85)));
    fetch("gemini", FakeSources::failure(UsageError("Jelentkezz be.", "agy")));
    EXPECT_EQ(sent(), std::vector<std::string>{});
    fetch("codex", FakeSources::success(codex(96)));
    EXPECT_EQ(sent().size(), 1u);

    // A change made in the file by hand holds from the next refresh on.
    harness.preferences->setBoolean("notifications", false);
    EXPECT_FALSE(model->notificationsEnabled());
    later(platform::Seconds(kFiveHourReset));
    fetch("codex", FakeSources::success(codex(97, kNextFiveHourReset)));
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

TEST_F(Notifying, ThresholdsComeFromThePreferencesAndBadOnesCountAsAbsent) {
    struct Case {
        std::function<void(platform::Preferences&)> store;
        std::vector<int> thresholds;
    };
    const Case cases[] = {
        {[](auto&) {}, {80, 95}},
        {[](auto& p) { p.setText("notificationThresholds", "50 90"); }, {50, 90}},
        {[](auto& p) { p.setText("notificationThresholds", "90, 50"); }, {50, 90}},
        {[](auto& p) { p.setText("notificationThresholds", "70 %"); }, {80, 95}},
        {[](auto& p) { p.setText("notificationThresholds", ""); }, {80, 95}},
        {[](auto& p) { p.setInteger("notificationThresholds", 70); }, {80, 95}},
        {[](auto& p) { p.setText("notifications", "yes"); }, {80, 95}},
    };
    for (const Case& c : cases) {
        testing::ModelHarness fresh;
        c.store(*fresh.preferences);
        const auto stored = fresh.make();
        EXPECT_EQ(stored->notificationThresholds(), c.thresholds);
        EXPECT_TRUE(stored->notificationsEnabled());
    }

    // A threshold of the user's announces like the defaults.
    harness.preferences->setText("notificationThresholds", "50");
    model = make();
    fetch("codex", FakeSources::success(codex(10)));
    fetch("codex", FakeSources::success(codex(60)));
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(Notifying, WithoutANotifierNothingIsJudgedOrWritten) {
    model = harness.make();
    fetch("codex", FakeSources::success(codex(97)));
    fetch("gemini", FakeSources::failure(UsageError("Jelentkezz be.", "agy")));
    EXPECT_FALSE(std::filesystem::exists(memoryPath()));
    EXPECT_EQ(panel()["notifications"], nullptr);
}

// The panel snapshot says in one line why nothing is shown; the diagnostics keep their ten
// members whatever happens.
TEST_F(Notifying, ThePanelSnapshotSaysInOneLineWhyNothingIsShown) {
    model = make();
    EXPECT_EQ(panel()["notifications"], nullptr);
    notifier.trouble = "Nincs D-Bus munkamenet-busz: az értesítések nem jelennek meg.";
    EXPECT_EQ(panel()["notifications"], *notifier.trouble);
    model->writeDiagnostics();
    const json written = json::parse(testing::readFile(model->diagnosticsPath()));
    EXPECT_EQ(written.size(), 10u) << written.dump(2);
    EXPECT_FALSE(written.contains("notifications"));
}

TEST(NotificationMemoryPath, FollowsTheXdgStateFolder) {
    const char* old = std::getenv("XDG_STATE_HOME");
    const std::optional<std::string> previous =
        old ? std::optional<std::string>(old) : std::nullopt;
    setenv("XDG_STATE_HOME", "/tmp/omrivi-state", 1);
    EXPECT_EQ(QuotaEvents::standardMemoryPath(), "/tmp/omrivi-state/Omrivi/notifications.json");
    setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_EQ(QuotaEvents::standardMemoryPath(),
              platform::homeDirectory() + "/.local/state/Omrivi/notifications.json");
    if (previous)
        setenv("XDG_STATE_HOME", previous->c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace omrivi
