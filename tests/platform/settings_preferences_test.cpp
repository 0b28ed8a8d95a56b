#include "platform/settings_preferences.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "l10n/l10n.hpp"
#include "platform/paths.hpp"
#include "platform/preferences.hpp"
#include "platform/preferences_file.hpp"
#include "support/temp_home.hpp"

namespace omrivi {
namespace {

// The user's own store, pointed at a temporary configuration folder.
class SettingsStore : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* old = getenv("XDG_CONFIG_HOME"))
            previous = old;
        setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    }
    void TearDown() override {
        platform::installStandardPreferences(nullptr);
        if (previous)
            setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    testing::TempHome home;
    std::optional<std::string> previous;
};

TEST_F(SettingsStore, WritesAreSeenByAFreshStore) {
    auto writer = platform::makeSettingsPreferences();
    writer->setText("language", "en");
    writer->setInteger("interval", 5);
    writer->setBoolean("welcomed", true);

    auto reader = platform::makeSettingsPreferences();
    EXPECT_EQ(reader->text("language"), "en");
    EXPECT_EQ(reader->integer("interval"), 5);
    EXPECT_EQ(reader->boolean("welcomed"), true);
    EXPECT_NE(testing::readFile(home.path() + "/Omrivi/Omrivi.conf").find("language=en"),
              std::string::npos);

    platform::installStandardPreferences(reader);
    EXPECT_EQ(L10n::text("Kilépés"), "Quit");
    writer->setText("language", "hu");
    EXPECT_EQ(L10n::text("Kilépés"), "Kilépés");
    writer->remove("language");
    EXPECT_EQ(reader->text("language"), std::nullopt);
}

// The command line reads the language without the toolkit: from the file the toolkit writes,
// at the path the toolkit chooses.
TEST_F(SettingsStore, TheCommandLineReadsWhatTheStoreWrites) {
    auto store = platform::makeSettingsPreferences();
    store->setText("mode", "Mindkettő");
    for (const char* language : {"en", "hu"}) {
        store->setText("language", language);
        EXPECT_EQ(platform::generalValue(platform::preferencesFilePath(), "language"), language);
    }
    EXPECT_EQ(platform::generalValue(platform::preferencesFilePath(), "missing"), std::nullopt);
    EXPECT_EQ(platform::generalValue(home.path() + "/none.conf", "language"), std::nullopt);
}

TEST_F(SettingsStore, ValuesOfTheWrongKindReadAsAbsent) {
    home.writeFile("Omrivi/Omrivi.conf",
                   "[General]\nlanguage=en\ninterval=five\nwelcomed=1\nmode=Dock\n");
    auto store = platform::makeSettingsPreferences();
    EXPECT_EQ(store->text("mode"), "Dock");
    EXPECT_EQ(store->integer("interval"), std::nullopt);
    EXPECT_EQ(store->boolean("welcomed"), std::nullopt);
    EXPECT_EQ(store->boolean("language"), std::nullopt);
    EXPECT_EQ(store->integer("missing"), std::nullopt);
}

// The notification thresholds as a user writes them by hand: separated by spaces, or by commas
// within quotes; bare commas make the INI format read a list, which is no text.
TEST_F(SettingsStore, ThresholdListsAsWrittenByHand) {
    struct Case {
        const char* line;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"notificationThresholds=70 90 99", "70 90 99"},
        {"notificationThresholds=\"70, 90\"", "70, 90"},
        {"notificationThresholds=70, 90", std::nullopt},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A folder of its own for each: a file rewritten at once with the same size could be
        // taken for the one already read.
        const std::string folder = "case" + std::to_string(++index);
        home.writeFile(folder + "/Omrivi/Omrivi.conf", std::string("[General]\n") + c.line + "\n");
        setenv("XDG_CONFIG_HOME", (home.path() + "/" + folder).c_str(), 1);
        EXPECT_EQ(platform::makeSettingsPreferences()->text("notificationThresholds"), c.text);
    }
    // What the program stores reads back the same.
    auto store = platform::makeSettingsPreferences();
    store->setText("notificationThresholds", "80, 95");
    EXPECT_EQ(platform::makeSettingsPreferences()->text("notificationThresholds"), "80, 95");
}

}  // namespace
}  // namespace omrivi
