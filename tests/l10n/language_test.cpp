/*
 * Tests the two-letter codes of AppLanguage and how the saved language is read from the standard
 * preferences store. Each test uses a fresh in-memory store, and the L10n::text call without a
 * language is expected to follow the stored value on every call.
 */
#include "l10n/language.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>

#include "l10n/l10n.hpp"
#include "platform/preferences.hpp"
#include "support/temp_home.hpp"

namespace omrivi {
namespace {

TEST(Language, RawValues) {
    EXPECT_EQ(Language::rawValue(AppLanguage::hungarian), "hu");
    EXPECT_EQ(Language::rawValue(AppLanguage::english), "en");
    EXPECT_EQ(Language::fromRawValue("hu"), AppLanguage::hungarian);
    EXPECT_EQ(Language::fromRawValue("en"), AppLanguage::english);
    // Codes are matched exactly. Upper case, a trailing space, an unknown code or a full name all
    // give no language.
    for (const char* raw : {"", "EN", "en ", "de", "hungarian"})
        EXPECT_EQ(Language::fromRawValue(raw), std::nullopt) << raw;
}

// Each test reads and writes its own in-memory store through the standard one.
class SavedLanguage : public ::testing::Test {
  protected:
    void SetUp() override { platform::installStandardPreferences(preferences); }
    // Uninstalling the store after each test keeps one test's values from reaching the next.
    void TearDown() override { platform::installStandardPreferences(nullptr); }

    std::shared_ptr<platform::MemoryPreferences> preferences =
        std::make_shared<platform::MemoryPreferences>();
};

TEST_F(SavedLanguage, OnlyEnSelectsEnglish) {
    // With nothing stored, and with any stored value other than the exact code en, the saved
    // language is Hungarian.
    EXPECT_EQ(Language::saved(), AppLanguage::hungarian);  // nothing stored
    const struct {
        const char* stored;
        AppLanguage language;
    } cases[] = {{"en", AppLanguage::english},
                 {"hu", AppLanguage::hungarian},
                 {"EN", AppLanguage::hungarian},
                 {"english", AppLanguage::hungarian},
                 {"", AppLanguage::hungarian}};
    for (const auto& c : cases) {
        preferences->setText("language", c.stored);
        EXPECT_EQ(Language::saved(), c.language) << c.stored;
    }
    preferences->setInteger("language", 1);  // a value of another kind reads as absent
    EXPECT_EQ(Language::saved(), AppLanguage::hungarian);
}

TEST_F(SavedLanguage, AChangeIsSeenByTheNextText) {
    // No language is passed, so each lookup reads the preference again; a stored change shows at
    // the very next call.
    EXPECT_EQ(L10n::text("Kilépés"), "Kilépés");
    preferences->setText("language", "en");
    EXPECT_EQ(L10n::text("Kilépés"), "Quit");
    preferences->setText("language", "hu");
    EXPECT_EQ(L10n::text("Kilépés"), "Kilépés");
    preferences->setText("language", "en");
    preferences->remove("language");
    // Removing the key falls back to Hungarian even right after English was stored.
    EXPECT_EQ(L10n::text("Kilépés"), "Kilépés");
}

}  // namespace
}  // namespace omrivi
