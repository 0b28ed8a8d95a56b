#include <gtest/gtest.h>

#include "app/modes.hpp"
#include "support/temp_home.hpp"

namespace omrivi::app {
namespace {

// The option of the chosen row, or "" for the application, and its path.
std::pair<std::string, std::string> choose(const std::vector<std::string>& arguments) {
    const ModeChoice choice = chooseMode(modeTable(), arguments);
    return {choice.mode ? std::string(choice.mode->option) : std::string(), choice.path};
}

TEST(ModeTable, FirstMatchingRowInTableOrderWins) {
    using Args = std::vector<std::string>;
    const struct {
        Args arguments;
        std::string option;
        std::string path;
    } cases[] = {
        {{}, "", ""},
        {{"--probe-gemini", "--self-test"}, "--self-test", ""},
        {{"--panel-preview"}, "", ""},  // path missing: no match
        {{"--panel-preview", "--self-test"}, "--self-test", ""},
        {{"--panel-preview", "out.png", "--error"}, "--panel-preview", "out.png"},
        {{"--panel-preview", "--error"}, "--panel-preview", "--error"},  // whatever follows
        {{"--icon-preview", "icon.png", "--probe"}, "--icon-preview", "icon.png"},
        {{"--icon-preview"}, "", ""},
        {{"--icon-preview", "--probe"}, "--icon-preview", "--probe"},
        {{"--probe", "--icon-preview"}, "--probe", ""},  // stands last: row 3 skipped
        {{"--probe-claude"}, "--probe-claude", ""},
        {{"--probe-gemini"}, "--probe-gemini", ""},
        {{"--probe"}, "--probe", ""},
        {{"--probe-claudex"}, "", ""},  // no prefix matching
        {{"--PROBE"}, "", ""},          // case-sensitive
        {{"--Self-Test"}, "", ""},
        {{"whatever", "--verbose"}, "", ""},
        {{"x", "--probe", "y"}, "--probe", ""},
        {{"--help", "--probe"}, "--probe", ""},
        {{"--version", "--help"}, "--help", ""},
        {{"--version"}, "--version", ""},
        {{"--status", "--format", "text"}, "--status", ""},
        {{"--status", "--help"}, "--status", ""},
        {{"--status", "--probe"}, "--probe", ""},
        {{"--status", "--headless"}, "--status", ""},
        {{"--history", "--format", "json"}, "--history", ""},
        {{"--history-preview", "h.png", "--source", "codex"}, "--history-preview", "h.png"},
        {{"--history-preview"}, "", ""},  // path missing, and no prefix matching
        {{"--history-preview", "h.png", "--history"}, "--history-preview", "h.png"},
        {{"--history", "--status"}, "--status", ""},
        {{"--history", "--headless"}, "--history", ""},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.arguments)
            joined += a + " ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(choose(c.arguments), std::make_pair(c.option, c.path));
    }
}

TEST(ModeTable, PathIsTakenFromTheFirstOccurrence) {
    EXPECT_EQ(choose({"--icon-preview", "a.png", "--icon-preview", "b.png"}).second, "a.png");
    // The first occurrence stands last-but-one, a later one stands last: the first one counts.
    EXPECT_EQ(choose({"--icon-preview", "a.png", "--icon-preview"}).second, "a.png");
}

TEST(Executable, HelpAndVersionPrintToStandardOutput) {
    testing::TempHome home;
    const auto help = testing::runWithHome(home.path(), OMRIVI_BINARY " --help");
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--self-test", "--panel-preview", "--icon-preview", "--probe-claude", "--probe-gemini",
          "--probe", "--status", "--history", "--history-preview", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");
    // Its own lines, not escaped as outside text is.
    EXPECT_NE(help.out.find("\nModes:\n  --self-test"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("\\u000a"), std::string::npos);

    const auto version = testing::runWithHome(home.path(), OMRIVI_BINARY " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("omrivi ", 0), 0u);
    EXPECT_EQ(version.out.back(), '\n');
}

// The modes that need neither the toolkit nor HTTP start like a plain program: the dynamic
// loader's own account of what it loaded names no Qt, no libcurl, no TLS library, no pattern
// engine and no SQLite, which the history alone loads once there is a history to read. The
// other modes still reach the desktop library.
TEST(Executable, CommandLineModesLoadNeitherQtNorHttp) {
    testing::TempHome home;
    const std::string state = "XDG_STATE_HOME=" + testing::shellQuote(home.path() + "/state");
    const auto loaded = [&home, &state](const std::string& mode) {
        const auto run = testing::runWithHome(
            home.path(), "LD_DEBUG=libs " + state + " " + OMRIVI_BINARY + " " + mode);
        EXPECT_NE(run.err.find("calling init"), std::string::npos) << mode << run.err;
        for (const char* library :
             {"libQt6", "libcurl", "libssl", "libcrypto", "libpcre2", "omrivi-"})
            EXPECT_EQ(run.err.find(library), std::string::npos) << mode << " loads " << library;
        return run.err.find("libsqlite3") != std::string::npos;
    };
    for (const char* mode : {"--help", "--version", "--probe", "--probe-gemini", "--status",
                             "--status --format json", "--history"})
        EXPECT_FALSE(loaded(mode)) << mode << " loads SQLite";
    home.writeFile("state/Omrivi/history.sqlite", "");
    EXPECT_TRUE(loaded("--history --format json"));
    const auto claude = testing::runWithHome(
        home.path(), std::string("LD_DEBUG=libs ") + OMRIVI_BINARY + " --probe-claude");
    EXPECT_NE(claude.err.find("omrivi-monitor.so"), std::string::npos);
    EXPECT_EQ(claude.err.find("libQt6Widgets"), std::string::npos);
    // Nobody is signed in here, so no request is made and libcurl is never opened.
    EXPECT_EQ(claude.err.find("libcurl"), std::string::npos);
}

}  // namespace
}  // namespace omrivi::app
