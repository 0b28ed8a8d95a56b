/*
 * Tests the autostart login item, which keeps one omrivi.desktop entry in a given directory for a
 * given executable. enable writes the entry and disable removes it. status parses the entry back
 * and counts it only if it names that exact existing program and is not hidden. declinedByUser
 * reports a hidden entry, following a symlink to the file it points to.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/login_item.hpp"
#include "support/temp_home.hpp"

namespace omrivi::platform {
namespace {

class Autostart : public ::testing::Test {
  protected:
    // A fresh item is built on each call; separate items over the same directory see the same
    // entry file. std::nullopt stands for the running program.
    std::unique_ptr<LoginItem> item(std::optional<std::string> executable) {
        AutostartOptions options;
        options.directory = directory();
        options.executable = std::move(executable);
        return makeAutostartLoginItem(options);
    }
    std::string directory() const { return home.path() + "/config/autostart"; }
    std::string entry() const { return home.read("config/autostart/omrivi.desktop"); }

    testing::TempHome home;
    // An executable script, so entries can point at a program that exists.
    const std::string program = home.writeScript("bin/omrivi", "#!/bin/sh\n");
};

TEST_F(Autostart, EnableWritesAnEntryForTheProgramAndDisableRemovesIt) {
    const auto login = item(program);
    EXPECT_EQ(login->status(), LoginStatus::notRegistered);
    login->enable();
    EXPECT_EQ(login->status(), LoginStatus::enabled);
    EXPECT_NE(entry().find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(entry().find("\nType=Application\n"), std::string::npos);
    // The Exec path is written in double quotes.
    EXPECT_NE(entry().find("\nExec=\"" + program + "\"\n"), std::string::npos);
    login->disable();
    EXPECT_EQ(login->status(), LoginStatus::notRegistered);
    // Disabling what is not there is no failure.
    login->disable();
}

TEST_F(Autostart, PathsWithSpecialCharactersSurviveTheQuoting) {
    // Each path contains characters that the entry's quoting or the shell treats specially; status
    // reads enabled only if the path parses back unchanged.
    for (const std::string name :
         {"with space/omrivi", "quo\"te/$HOME`x`", "back\\slash/100%", "new\nline/omrivi"}) {
        const std::string odd = home.writeScript(name, "#!/bin/sh\n");
        const auto login = item(odd);
        login->enable();
        EXPECT_EQ(login->status(), LoginStatus::enabled) << name << "\n" << entry();
        // The entry names exactly this program: another one does not count as it.
        std::filesystem::remove(odd);
        EXPECT_EQ(login->status(), LoginStatus::notRegistered) << name;
    }
}

// Parsing is lenient: unquoted paths, spaces around "=" and trailing arguments such as %u are
// accepted. Hidden=true, a missing program, a group other than [Desktop Entry] or an empty file
// all mean notRegistered.
TEST_F(Autostart, HiddenOrDanglingEntriesDoNotCount) {
    struct Case {
        std::string contents;
        LoginStatus status;
    };
    const std::vector<Case> cases{
        {"[Desktop Entry]\nExec=" + program + "\n", LoginStatus::enabled},
        {"[Desktop Entry]\nExec=\"" + program + "\" --flag\nHidden=true\n",
         LoginStatus::notRegistered},
        {"[Desktop Entry]\nHidden = false\nExec = " + program + " %u\n", LoginStatus::enabled},
        {"[Desktop Entry]\nExec=" + home.path() + "/bin/missing\n", LoginStatus::notRegistered},
        {"[Other Group]\nExec=" + program + "\n", LoginStatus::notRegistered},
        {"", LoginStatus::notRegistered},
    };
    for (const Case& c : cases) {
        home.writeFile("config/autostart/omrivi.desktop", c.contents);
        EXPECT_EQ(item(program)->status(), c.status) << c.contents;
    }
}

// An entry of the user's own, or a link of theirs to one, that says Hidden=true: the user
// declined starting at login.
TEST_F(Autostart, AHiddenEntryOrALinkToOneIsTheUsersRefusal) {
    // A hidden file outside the autostart folder does not count. Through a symlink the target's
    // contents decide, and changing the target to drop Hidden=true ends the refusal.
    const std::string entry = home.path() + "/config/autostart/omrivi.desktop";
    const std::string kept = home.writeFile("dotfiles/omrivi.desktop",
                                            "[Desktop Entry]\nExec=" + program + "\nHidden=true\n");
    EXPECT_FALSE(item(program)->declinedByUser());
    home.writeFile("config/autostart/omrivi.desktop",
                   "[Desktop Entry]\nExec=" + program + "\nHidden=true\n");
    EXPECT_TRUE(item(program)->declinedByUser());
    std::filesystem::remove(entry);
    std::filesystem::create_symlink(kept, entry);
    EXPECT_TRUE(item(program)->declinedByUser());
    EXPECT_EQ(item(program)->status(), LoginStatus::notRegistered);
    home.writeFile("dotfiles/omrivi.desktop", "[Desktop Entry]\nExec=" + program + "\n");
    EXPECT_FALSE(item(program)->declinedByUser());
}

TEST_F(Autostart, AnUnknownProgramIsNotFoundAndCannotBeRegistered) {
    // With an empty executable the status is notFound and enable throws.
    const auto login = item("");
    EXPECT_EQ(login->status(), LoginStatus::notFound);
    EXPECT_THROW(login->enable(), std::exception);
}

TEST_F(Autostart, AFolderThatCannotBeCreatedFailsWithADescription) {
    // A file named config blocks creating the autostart folder, so enable throws with a non-empty
    // message and leaves nothing registered.
    home.writeFile("config", "a file where the folder should be");
    const auto login = item(program);
    try {
        login->enable();
        FAIL() << "enable() succeeded";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()), "");
    }
    EXPECT_EQ(login->status(), LoginStatus::notRegistered);
}

TEST_F(Autostart, TheRunningProgramIsTheDefault) {
    // With no executable given, the test binary itself is registered.
    EXPECT_EQ(item(std::nullopt)->status(), LoginStatus::notRegistered);
    item(std::nullopt)->enable();
    EXPECT_EQ(item(std::nullopt)->status(), LoginStatus::enabled);
}

}  // namespace
}  // namespace omrivi::platform
