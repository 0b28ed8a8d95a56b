#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <sstream>

#include "app/modes/modes.hpp"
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
// The file names of the libraries that the dynamic loader's log (LD_DEBUG=libs) names as
// looked for or initialised: names, not paths, so that the folders they are looked for in (a
// checkout in ~/src/omrivi-dev) say nothing.
std::set<std::string> librariesIn(const std::string& log) {
    std::set<std::string> names;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::string path;
        if (const auto init = line.find("calling init: "); init != std::string::npos)
            path = line.substr(init + 14);
        else if (const auto file = line.find("file="); file != std::string::npos)
            path = line.substr(file + 5, line.find_first_of(" \t", file + 5) - file - 5);
        if (!path.empty())
            names.insert(path.substr(path.rfind('/') + 1));
    }
    return names;
}

bool loadsAny(const std::set<std::string>& libraries, std::initializer_list<const char*> starts) {
    for (const auto& name : libraries)
        for (const char* start : starts)
            if (name.rfind(start, 0) == 0)
                return true;
    return false;
}

TEST(Executable, LibrariesAreToldByTheirFileNamesNotTheirFolders) {
    const std::string log =
        "      4963:\tfile=libQt6Core.so.6 [0];  needed by /home/u/omrivi-dev/build/x.so [0]\n"
        "      4963:\t  trying file=/home/u/omrivi-dev/build/libQt6Core.so.6\n"
        "      4963:\tcalling init: /lib/x86_64-linux-gnu/libc.so.6\n"
        "      4963:\tfile=/home/u/omrivi-dev/build/omrivi-monitor.so [0];  dynamically loaded\n";
    EXPECT_EQ(librariesIn(log),
              (std::set<std::string>{"libQt6Core.so.6", "libc.so.6", "omrivi-monitor.so"}));
    EXPECT_FALSE(loadsAny(librariesIn("      1:\tcalling init: /src/omrivi-dev/libc.so.6\n"),
                          {"omrivi-", "libQt6"}));
}

TEST(Executable, CommandLineModesLoadNeitherQtNorHttp) {
    testing::TempHome home;
    const std::string state = "XDG_STATE_HOME=" + testing::shellQuote(home.path() + "/state");
    const auto loaded = [&home, &state](const std::string& mode) {
        const auto run = testing::runWithHome(
            home.path(), "LD_DEBUG=libs " + state + " " + OMRIVI_BINARY + " " + mode);
        const auto libraries = librariesIn(run.err);
        EXPECT_TRUE(libraries.count("libc.so.6")) << mode << run.err;
        for (const char* library :
             {"libQt6", "libcurl", "libssl", "libcrypto", "libpcre2", "omrivi-"})
            EXPECT_FALSE(loadsAny(libraries, {library})) << mode << " loads " << library;
        return loadsAny(libraries, {"libsqlite3"});
    };
    for (const char* mode : {"--help", "--version", "--probe", "--probe-gemini", "--status",
                             "--status --format json", "--history"})
        EXPECT_FALSE(loaded(mode)) << mode << " loads SQLite";
    home.writeFile("state/Omrivi/history.sqlite", "");
    EXPECT_TRUE(loaded("--history --format json"));
    const auto claude =
        librariesIn(testing::runWithHome(home.path(), std::string("LD_DEBUG=libs ") +
                                                          OMRIVI_BINARY + " --probe-claude")
                        .err);
    EXPECT_TRUE(claude.count("omrivi-monitor.so"));
    EXPECT_FALSE(loadsAny(claude, {"libQt6Widgets"}));
    // Nobody is signed in here, so no request is made and libcurl is never opened.
    EXPECT_FALSE(loadsAny(claude, {"libcurl"}));
}

TEST(Executable, TheSelfCheckRunsWithoutTheToolkit) {
    testing::TempHome home;
    const auto run = testing::runWithHome(
        home.path(), "TMPDIR=" + testing::shellQuote(home.path()) +
                         " XDG_CONFIG_HOME=" + testing::shellQuote(home.path() + "/config") +
                         " LD_DEBUG=libs " + OMRIVI_BINARY + " --self-test");
    const auto libraries = librariesIn(run.err);
    EXPECT_TRUE(libraries.count("omrivi-monitor.so")) << run.err;
    EXPECT_FALSE(loadsAny(libraries, {"omrivi-desktop", "libQt6Gui", "libQt6Widgets"}));
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5) << run.out;
}

}  // namespace
}  // namespace omrivi::app
