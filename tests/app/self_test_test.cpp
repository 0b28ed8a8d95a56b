#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QSettings>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/modes/self_check.hpp"
#include "platform/preferences.hpp"
#include "platform/settings_preferences.hpp"
#include "support/temp_home.hpp"

namespace omrivi::app {
namespace {

namespace fs = std::filesystem;
using testing::shellQuote;
using testing::TempHome;

const std::string kPassLines =
    "PASS: Hungarian/English catalog, durations, errors, immediate switching and saved "
    "preference\n"
    "PASS: Claude windows, timestamps, missing data and independent provider/account state\n"
    "PASS: company and personal accounts (keychain name, discovery, order, labels)\n"
    "PASS: Gemini groups, 5-hour and weekly windows, unused reset times, provider keys\n"
    "PASS: quota decoding and robot color thresholds (0, 29, 30, 50, 51, 100, missing, stale)\n";

const char* const kKeys[] = {"language",     "mode",          "interval",      "bucket",
                             "bucket.codex", "bucket.gemini", "claudeAccount", "loginConfigured",
                             "welcomed"};

using Stored = std::map<std::string, std::optional<std::string>>;

std::string configFile(const TempHome& home) {
    return home.path() + "/config/Omrivi/Omrivi.conf";
}

// The preferences as the program stores them, written and read through QSettings.
void store(const TempHome& home, const Stored& values) {
    QSettings settings(QString::fromStdString(configFile(home)), QSettings::IniFormat);
    for (const auto& [key, value] : values)
        if (value)
            settings.setValue(QString::fromStdString(key), QString::fromStdString(*value));
}

Stored stored(const TempHome& home) {
    const QSettings settings(QString::fromStdString(configFile(home)), QSettings::IniFormat);
    Stored values;
    for (const char* key : kKeys) {
        const QVariant value = settings.value(key);
        values[key] =
            value.isValid() ? std::optional(value.toString().toStdString()) : std::nullopt;
    }
    return values;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// `omrivi --self-test` with its preferences and its temporary folder inside `home`.
testing::CommandResult selfTest(const TempHome& home) {
    return testing::runWithHome(home.path(),
                                "env XDG_CONFIG_HOME=" + shellQuote(home.path() + "/config") +
                                    " TMPDIR=" + shellQuote(home.path() + "/tmp") + " " +
                                    std::string(OMRIVI_BINARY) + " --self-test");
}

TEST(SelfTest, PassesAndLeavesThePreferencesAndNoFolderBehind) {
    struct Case {
        const char* name;
        Stored preferences;
    };
    const Stored odd{{"mode", "Dock"},
                     {"interval", "15"},
                     {"bucket", "claude"},
                     {"claudeAccount", "Claude Code-credentials-0badf00d"},
                     {"bucket.codex", "codex_other"},
                     {"bucket.gemini", "gemini:gemini-4-argon"},
                     {"loginConfigured", "true"}};
    Stored oddInEnglish = odd;
    oddInEnglish["language"] = "en";
    const Case cases[] = {
        {"nothing stored", {}},
        {"English", {{"language", "en"}}},
        {"Hungarian", {{"language", "hu"}}},
        {"a language that is none", {{"language", "de"}}},
        {"odd preferences", odd},
        {"odd preferences in English", oddInEnglish},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        fs::create_directories(home.path() + "/tmp");
        // The user's own Claude accounts change nothing either.
        home.writeFile(".claude.json", R"({"oauthAccount":{"organizationType":"claude_pro"}})");
        home.writeFile(
            ".claude-team/.claude.json",
            R"({"oauthAccount":{"organizationName":"Other","organizationType":"claude_team"}})");
        store(home, c.preferences);
        const Stored before = stored(home);

        const auto result = selfTest(home);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, kPassLines);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(stored(home), before);
        EXPECT_EQ(namesIn(home.path() + "/tmp"), std::vector<std::string>{});
    }
}

// Where the accounts' folder cannot be made, the groups before the accounts pass, then the
// system's reason is the one line on standard error and the language is put back.
TEST(SelfTest, AFolderThatCannotBeMadeEndsTheCheckWithTheReason) {
    TempHome home;
    fs::create_directories(home.path() + "/tmp");
    store(home, {{"language", "en"}});
    const testing::WriteProtected protection(home.path() + "/tmp");
    ASSERT_TRUE(protection.works()) << "this file system cannot refuse writes";

    const auto result = selfTest(home);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              kPassLines.substr(0, kPassLines.find('\n', kPassLines.find('\n') + 1) + 1));
    EXPECT_NE(result.err.find("omrivi-accounts-"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Self-check failed"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_EQ(stored(home)["language"], "en");
}

// Two checks at once take their turns: each puts back the language it found, never the one
// the other had switched to for a moment.
TEST(SelfTest, ChecksRunningAtOnceLeaveTheLanguageAsItWas) {
    TempHome home;
    fs::create_directories(home.path() + "/tmp");
    store(home, {{"language", "en"}});
    const std::string one = "env XDG_CONFIG_HOME=" + shellQuote(home.path() + "/config") +
                            " TMPDIR=" + shellQuote(home.path() + "/tmp") + " " +
                            std::string(OMRIVI_BINARY) + " --self-test >/dev/null";
    for (int pair = 0; pair < 20; ++pair) {
        SCOPED_TRACE(pair);
        const auto run = testing::runWithHome(
            home.path(), "sh -c " + shellQuote(one + " & " + one + " & " + one + "; wait"));
        ASSERT_EQ(run.err, "");
        ASSERT_EQ(stored(home)["language"], "en");
    }
    EXPECT_EQ(namesIn(home.path() + "/tmp"), std::vector<std::string>{});
}

// Another local user who plants the folder that the check of a given process would use, with
// links to the user's own files in it, gets nothing: the check makes a folder of its own that
// nobody can guess or enter, and never writes through a link. Run as the unprivileged user
// "nobody", with the superuser as the one who plants.
TEST(SelfTest, AFolderPlantedByAnotherUserIsNeverWrittenThrough) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser, to play both users";
    constexpr uid_t kVictim = 65534;
    TempHome root;
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    const std::string victim = root.path() + "/victim";
    const std::string shared = root.path() + "/tmp";  // like /tmp: everyone's, sticky
    fs::create_directories(victim + "/config");
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string precious = root.writeFile("victim/.claude.json", "precious", 0600);
    for (const auto& entry : fs::recursive_directory_iterator(victim))
        ASSERT_EQ(::lchown(entry.path().c_str(), kVictim, kVictim), 0);
    ASSERT_EQ(::chown(victim.c_str(), kVictim, kVictim), 0);

    // The shell knows its process id before it becomes the check: the folders for it are
    // planted, readable by all and writable by the planter alone, then the check starts as the
    // victim in the same process.
    const std::string planted = shared + "/omrivi-accounts-$$";
    const std::string plant =
        "mkdir -p " + planted + "/.claude-work " + planted + "/.claude-empty && ln -s " +
        shellQuote(precious) + " " + planted + "/.claude.json && ln -s " + shellQuote(precious) +
        " " + planted + "/.claude-work/.claude.json && chmod 0755 " + planted + " " + planted +
        "/.claude-work && echo " + planted + " >" + shellQuote(root.path() + "/planted");
    const std::string check =
        "exec setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=" + shellQuote(victim) +
        " XDG_CONFIG_HOME=" + shellQuote(victim + "/config") + " TMPDIR=" + shellQuote(shared) +
        " " + std::string(OMRIVI_BINARY) + " --self-test";
    const auto run = testing::runWithHome(victim, "sh -c " + shellQuote(plant + " && " + check));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kPassLines);
    EXPECT_EQ(testing::readFile(precious), "precious");
    const std::string folder = testing::readFile(root.path() + "/planted");
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(fs::is_symlink(folder.substr(0, folder.size() - 1) + "/.claude.json"));
}

// The check run in this process, with its temporary folder in a folder of the test's own and
// the preferences in a file of the test's own.
class SelfCheckInProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(temporary());
        ::setenv("TMPDIR", temporary().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home.path() + "/config").c_str(), 1);
        platform::installStandardPreferences(std::make_shared<platform::MemoryPreferences>());
    }
    void TearDown() override {
        ::unsetenv("TMPDIR");
        ::unsetenv("XDG_CONFIG_HOME");
        platform::installStandardPreferences(std::make_shared<platform::MemoryPreferences>());
    }
    std::string temporary() const { return home.path() + "/tmp"; }

    TempHome home;
};

TEST_F(SelfCheckInProcess, ABrokenRuleFailsTheCheckNamingTheAssertion) {
    auto preferences = std::make_shared<platform::MemoryPreferences>();
    preferences->setText("language", "en");
    platform::installStandardPreferences(preferences);
    // Yellow only from 31 % left on.
    SelfCheckRules rules;
    rules.robotMood = [](std::optional<int> remaining, bool stale) {
        return Mood::resolve(remaining ? std::optional(*remaining - 1) : remaining, stale);
    };
    std::ostringstream out, err;
    EXPECT_EQ(runSelfCheck(out, err, rules), 1);
    // The robot comes after the first group and before the second.
    EXPECT_EQ(out.str(), kPassLines.substr(0, kPassLines.find('\n') + 1));
    EXPECT_EQ(err.str(),
              "Self-check failed: robot mood for 30 % left, fresh: expected yellow, saw red\n");
    EXPECT_EQ(preferences->text("language"), "en");
    EXPECT_EQ(namesIn(temporary()), std::vector<std::string>{});
}

TEST_F(SelfCheckInProcess, TheProgramsOwnRulesPass) {
    std::ostringstream out, err;
    EXPECT_EQ(runSelfCheck(out, err), 0);
    EXPECT_EQ(out.str(), kPassLines);
    EXPECT_EQ(err.str(), "");
    EXPECT_FALSE(platform::standardPreferences().text("language"));
}

// An ending signal that arrives while the check runs (here: while the robot's moods are
// looked at, after the language was switched and before the accounts' folder is made) ends
// the process by that signal, but only once the language is put back and the folder removed.
TEST_F(SelfCheckInProcess, AnEndingSignalWaitsForTheCleanUp) {
    store(home, {{"language", "en"}});
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        const auto check = [number] {
            platform::installStandardPreferences(platform::makeSettingsPreferences());
            SelfCheckRules rules;
            rules.robotMood = [number](std::optional<int> remaining, bool stale) {
                ::raise(number);
                return Mood::resolve(remaining, stale);
            };
            std::ostringstream out, err;
            runSelfCheck(out, err, rules);
            std::_Exit(0);
        };
        EXPECT_EXIT(check(), ::testing::KilledBySignal(number), "");
        EXPECT_EQ(stored(home)["language"], "en");
        EXPECT_EQ(namesIn(temporary()), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace omrivi::app
