// `omrivi --status` run as a status bar runs it: the real binary on snapshot files written
// here, with a writer that runs (this test process), one that has gone, and none at all.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/child_process.hpp"
#include "platform/file_io.hpp"
#include "platform/process_identity.hpp"
#include "support/temp_home.hpp"

namespace omrivi {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kSnapshot = ".local/share/Omrivi/panel.json";
constexpr const char* kHint =
    "Az Omrivi nem fut. Indítsd el az omrivi vagy az omrivi --headless paranccsal.";
constexpr const char* kClaudeFailure =
    "A Claude-bejelentkezés nem érhető el a claude eszköz hitelesítési fájljában. Jelentkezz be "
    "újra.";

double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

json writer(const platform::ProcessIdentity& identity) {
    return {{"pid", identity.pid}, {"startTime", identity.startTime}};
}

// A process that has ended and been reaped.
platform::ProcessIdentity goneProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return {child, 1};
}

// Two hours and a quarter left, with half a minute to spare for the run itself.
constexpr double kResetIn = 8130;

json window(const char* title, int used, std::int64_t minutes) {
    return {{"title", title}, {"used", used}, {"resetsAt", now() + kResetIn}, {"minutes", minutes}};
}

json source(const std::string& key, const std::string& provider, const std::string& title) {
    return {{"key", key},
            {"provider", provider},
            {"title", title},
            {"account", nullptr},
            {"bucket", nullptr},
            {"used", nullptr},
            {"remaining", nullptr},
            {"mood", "unknown"},
            {"windows", json::array()},
            {"buckets", json::array()},
            {"stale", true},
            {"staleAfter", nullptr},
            {"loading", false},
            {"lastUpdate", nullptr},
            {"failure", nullptr},
            {"recoveryCommand", nullptr}};
}

// Fresh Codex values, a Claude account that failed with its command, Gemini never fetched.
json snapshot(const platform::ProcessIdentity& by = platform::currentProcess()) {
    json codex = source("codex", "codex", "GPT");
    codex["account"] = "Saját · Plus";
    codex["bucket"] = "codex";
    codex["used"] = 34;
    codex["remaining"] = 66;
    codex["mood"] = "green";
    codex["windows"] = {window("5 órás keret", 34, 300), window("Heti keret", 12, 10080)};
    codex["stale"] = false;
    codex["staleAfter"] = now() + 300;
    codex["lastUpdate"] = now() - 45;
    json claude = source("claude:Claude Code-credentials", "claude", "Claude");
    claude["account"] = "Saját";
    claude["failure"] = kClaudeFailure;
    claude["recoveryCommand"] = "claude auth login";
    return {
        {"version", 1},       {"writer", writer(by)},
        {"writtenAt", now()}, {"language", "hu"},
        {"shown", "codex"},   {"sources", {codex, claude, source("gemini", "gemini", "Gemini")}}};
}

class Status : public ::testing::Test {
  protected:
    std::string environment() const {
        return "XDG_DATA_HOME=" + testing::shellQuote(home.path() + "/.local/share") +
               " XDG_CONFIG_HOME=" + testing::shellQuote(home.path() + "/.config") + " ";
    }

    testing::CommandResult status(const std::string& options = "") const {
        return testing::runWithHome(home.path(),
                                    environment() + OMRIVI_BINARY " --status " + options);
    }

    // The one line of the default (waybar) format, parsed.
    json waybar(const std::string& options = "") const {
        const auto run = status(options);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        return json::parse(run.out, nullptr, false);
    }

    void write(const json& contents) const { home.writeFile(kSnapshot, contents.dump()); }

    testing::TempHome home;
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(Status, TheShownSourceForEachFormat) {
    write(snapshot());
    const json line = waybar();
    EXPECT_EQ(line["text"], "GPT 34% · 2ó 15p");
    EXPECT_EQ(line["class"], "green");
    EXPECT_EQ(line["percentage"], 34);
    const std::string tooltip = line["tooltip"];
    // Each window with its pace below it: both are behind even spending here.
    for (const char* part : {"GPT (Saját · Plus) · Naprakész\n  5 órás keret: 34% · 2ó 15p\n"
                             "    Ütemen belül\n  Heti keret: 12% · 2ó 15p\n    Ütemen belül\n",
                             "Claude (Saját) · Nincs friss adat\n", kClaudeFailure,
                             "  Parancs: claude auth login\n", "Gemini · Nincs friss adat"})
        EXPECT_TRUE(contains(tooltip, part)) << part << " in\n" << tooltip;

    EXPECT_EQ(status("--format text").out, "GPT 34% · 2ó 15p\n");
    EXPECT_EQ(status("--format waybar").out, status().out);
    const auto whole = status("--format json");
    EXPECT_EQ(std::count(whole.out.begin(), whole.out.end(), '\n'), 1);
    EXPECT_EQ(json::parse(whole.out), json::parse(home.read(kSnapshot)));
}

TEST_F(Status, ClassesOfEachState) {
    const struct {
        const char* name;
        std::function<void(json&)> change;
        const char* options;
        json classes;
        const char* text;
    } cases[] = {
        {"fresh", [](json&) {}, "", "green", "GPT 34% · 2ó 15p"},
        {"yellow", [](json& s) { s["sources"][0]["remaining"] = 30; }, "", "yellow", nullptr},
        {"red", [](json& s) { s["sources"][0]["remaining"] = 29; }, "", "red", nullptr},
        // The grace has run out since the monitor wrote: stale without a rewrite.
        {"stale by time", [](json& s) { s["sources"][0]["staleAfter"] = now() - 1; }, "",
         json{"unknown", "stale"}, "GPT 34% · 2ó 15p"},
        {"failed", [](json&) {}, "--source claude", json{"unknown", "stale", "error"}, "Claude —%"},
        {"by key", [](json&) {}, "--source gemini", json{"unknown", "stale"}, "Gemini —%"},
        {"shown elsewhere", [](json& s) { s["shown"] = "claude:Claude Code-credentials"; }, "",
         json{"unknown", "stale", "error"}, "Claude —%"},
        {"no such source", [](json&) {}, "--source nope", "unknown", "Omrivi —"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json contents = snapshot();
        c.change(contents);
        write(contents);
        const json line = waybar(c.options);
        EXPECT_EQ(line["class"], c.classes);
        if (c.text) {
            EXPECT_EQ(line["text"], c.text);
        }
    }
}

TEST_F(Status, EnglishWhenTheMonitorWritesEnglish) {
    json contents = snapshot();
    contents["language"] = "en";
    // 80 % used with 45 % of the five hours gone by: the rest lasts 41 minutes at this rate.
    contents["sources"][0]["windows"][0]["used"] = 80;
    write(contents);
    const json line = waybar();
    EXPECT_EQ(line["text"], "GPT 34% · 2h 15m");
    EXPECT_TRUE(contains(line["tooltip"], "Up to date"));
    EXPECT_TRUE(contains(line["tooltip"], "  Command: claude auth login"));
    EXPECT_TRUE(contains(line["tooltip"],
                         "  5 órás keret: 80% · 2h 15m\n    Ahead of pace by 25 points: runs out "
                         "in about 41 min, 1 h 34 min before the reset\n  Heti keret: 12% · 2h "
                         "15m\n    Within pace\n"))
        << line["tooltip"];
}

// No monitor, or one that has gone, or a file that is no snapshot: a hint in the bar's own
// format, status 0.
TEST_F(Status, StoppedWhateverTheReason) {
    const std::string hint = kHint;
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string tooltip;
    } cases[] = {
        {"no snapshot", [] {}, hint},
        {"writer gone", [this] { write(snapshot(goneProcess())); }, hint},
        {"pid reused",
         [this] {
             auto self = platform::currentProcess();
             ++self.startTime;
             write(snapshot(self));
         },
         hint},
        {"not json", [this] { home.writeFile(kSnapshot, "{\"version\": 1,"); },
         "Az Omrivi állapotfájlja sérült.\n" + hint},
        {"no sources",
         [this] {
             write({{"version", 1}, {"writer", writer(platform::currentProcess())}});
         },
         "Az Omrivi állapotfájlja sérült.\n" + hint},
        {"no writer",
         [this] {
             json contents = snapshot();
             contents["writer"] = {{"pid", -1}};
             write(contents);
         },
         "Az Omrivi állapotfájlja sérült.\n" + hint},
        {"later version",
         [this] {
             json contents = snapshot();
             contents["version"] = 2;
             write(contents);
         },
         "Az Omrivi állapotfájlja ismeretlen változatú.\n" + hint},
        {"a folder",
         [this] { std::filesystem::create_directories(home.path() + "/" + kSnapshot + "/inside"); },
         "Az Omrivi állapotfájlja nem olvasható.\n" + hint},
        {"too large", [this] { home.writeFile(kSnapshot, std::string(2 << 20, ' ')); },
         "Az Omrivi állapotfájlja nem olvasható.\n" + hint},
        {"nested 50,000 deep",
         [this] {
             std::string text = snapshot().dump();
             text.insert(text.size() - 1,
                         R"(,"extra":)" + std::string(50000, '[') + std::string(50000, ']'));
             home.writeFile(kSnapshot, text);
         },
         "Az Omrivi állapotfájlja sérült.\n" + hint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home.path() + "/.local/share/Omrivi");
        c.prepare();
        EXPECT_EQ(waybar(),
                  (json{{"text", "Omrivi —"}, {"tooltip", c.tooltip}, {"class", "stopped"}}));
        EXPECT_EQ(status("--format text").out, "Omrivi —\n");
        const auto whole = json::parse(status("--format json").out);
        EXPECT_EQ(whole["class"], json{"stopped"});
        EXPECT_EQ(whole["tooltip"], c.tooltip);
    }
}

// Without a snapshot the language is the stored preference, read without the toolkit.
TEST_F(Status, StoppedInTheStoredLanguage) {
    const struct {
        const char* file;
        const char* tooltip;
    } cases[] = {
        {"[General]\nlanguage=en\n",
         "Omrivi is not running. Start it with omrivi or omrivi --headless."},
        {"[General]\nmode=Dock\nlanguage = en\n",
         "Omrivi is not running. Start it with omrivi or omrivi --headless."},
        {"[General]\nlanguage=EN\n", kHint},
        {"[Other]\nlanguage=en\n", kHint},
        {"", kHint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        home.writeFile(".config/Omrivi/Omrivi.conf", c.file);
        EXPECT_EQ(waybar()["tooltip"], c.tooltip);
    }
}

// Whatever the snapshot holds reaches the bar as text: markup escaped for waybar, control
// characters escaped for terminals, and every line bounded.
TEST_F(Status, HostileContentIsPrintedSafely) {
    json contents = snapshot();
    contents["sources"][0]["title"] = "<b>G&T</b>\x1b[2J\x07\u0085";
    contents["sources"][0]["failure"] = std::string(100000, 'x') + "\n\r";
    contents["sources"][0]["windows"][0]["title"] = std::string(3000, 'y');
    write(contents);
    const auto run = status();
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
    EXPECT_LT(run.out.size(), 8192u);
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    const json line = json::parse(run.out);
    EXPECT_EQ(line["text"], "&lt;b&gt;G&amp;T&lt;/b&gt;\x1b[2J\x07\u0085 34% · 2ó 15p");

    const auto text = status("--format text");
    EXPECT_EQ(text.out, "<b>G&T</b>\\u001b[2J\\u0007\\u0085 34% · 2ó 15p\n");
}

TEST_F(Status, AWrongOptionIsAnError) {
    for (const char* options : {"--format xml", "--format", "--source"}) {
        SCOPED_TRACE(options);
        const auto run = status(options);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
}

// ---- --follow ------------------------------------------------------------------------------

class Follow : public Status {
  protected:
    // `asUser`: the follower runs as this user id (the test then runs as the superuser).
    void start(std::optional<uid_t> asUser = std::nullopt) {
        platform::ChildSpec spec;
        spec.executable = OMRIVI_BINARY;
        spec.arguments = {"--status", "--follow", "--format", "text"};
        if (asUser) {
            spec.arguments.insert(spec.arguments.begin(), spec.executable);
            for (const char* option : {"--reuid=", "--regid="})
                spec.arguments.insert(spec.arguments.begin(), option + std::to_string(*asUser));
            spec.arguments.insert(spec.arguments.begin() + 2, "--clear-groups");
            spec.executable = "/usr/bin/setpriv";
        }
        spec.environment = std::vector<std::string>{
            "HOME=" + home.path(), "XDG_DATA_HOME=" + home.path() + "/.local/share",
            "XDG_CONFIG_HOME=" + home.path() + "/.config"};
        follower = std::make_unique<platform::ChildProcess>(spec);
    }

    // The next line the follower prints; waits at most half a minute.
    std::string nextLine() {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (output.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            follower->readOutput(output, 65536, 100ms);
        const auto end = output.find('\n');
        if (end == std::string::npos)
            return "(none)";
        std::string line = output.substr(0, end);
        output.erase(0, end + 1);
        return line;
    }

    // As the monitor does: a new file renamed over the old one.
    void replace(const json& contents) {
        platform::replaceFile(home.path() + "/" + kSnapshot, contents.dump(), 0644,
                              platform::AtLink::replaceLink);
    }

    std::unique_ptr<platform::ChildProcess> follower;
    std::string output;
};

TEST_F(Follow, ANewLineForEveryNewSnapshotUntilThePipeCloses) {
    write(snapshot());
    start();
    EXPECT_EQ(nextLine(), "GPT 34% · 2ó 15p");
    const struct {
        std::function<void(json&)> change;
        const char* line;
    } changes[] = {
        {[](json& s) { s["sources"][0]["used"] = 50; }, "GPT 50% · 2ó 15p"},
        {[](json& s) { s["shown"] = "gemini"; }, "Gemini —%"},
        {[](json& s) { s["writer"] = writer(goneProcess()); }, "Omrivi —"},
    };
    for (const auto& c : changes) {
        json contents = snapshot();
        c.change(contents);
        replace(contents);
        EXPECT_EQ(nextLine(), c.line);
    }
    follower->closeOutput();
    ASSERT_TRUE(follower->waitForExit(10000ms));
    EXPECT_EQ(follower->exitStatus(), 0);
}

// With every inotify instance of the user taken, a new snapshot still reaches the bar within
// seconds: the follower looks at the file itself, and its minute's line is no longer the only
// one. A user id of the test's own, so that nothing else running loses its watches.
TEST_F(Follow, WithoutAnyInotifyInstanceLeftTheSnapshotIsLookedAtEveryFewSeconds) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser, to use up the inotify instances of a user";
    constexpr uid_t kUser = 64999;
    ASSERT_EQ(::chmod(home.path().c_str(), 0755), 0);
    write(snapshot());
    platform::ChildSpec hogSpec;
    hogSpec.executable = "/usr/bin/setpriv";
    hogSpec.arguments = {"--reuid=" + std::to_string(kUser),
                         "--regid=" + std::to_string(kUser),
                         "--clear-groups",
                         "/usr/bin/python3",
                         "-c",
                         "import ctypes, time\n"
                         "libc = ctypes.CDLL(None)\n"
                         "taken = 0\n"
                         "while libc.inotify_init() >= 0: taken += 1\n"
                         "print(taken, flush=True)\n"
                         "time.sleep(300)\n"};
    platform::ChildProcess hog(hogSpec);
    std::string taken;
    for (int tries = 0; tries < 100 && taken.find('\n') == std::string::npos; ++tries)
        hog.readOutput(taken, 256, 100ms);
    ASSERT_NE(taken.find('\n'), std::string::npos)
        << "the instances were not taken: " << taken << " " << hog.waitForExit(1000ms) << " "
        << hog.exitStatus().value_or(-1);

    start(kUser);
    EXPECT_EQ(nextLine(), "GPT 34% · 2ó 15p");
    for (const int used : {50, 61}) {
        json contents = snapshot();
        contents["sources"][0]["used"] = used;
        replace(contents);
        EXPECT_EQ(nextLine(), "GPT " + std::to_string(used) + "% · 2ó 15p");
    }
    hog.end(1000ms);
}

TEST_F(Follow, ALineWhenTheMonitorEnds) {
    platform::ChildSpec sleeper;
    sleeper.executable = "/bin/sleep";
    sleeper.arguments = {"300"};
    platform::ChildProcess monitor(sleeper);
    write(snapshot({monitor.pid(), *platform::processStartTime(monitor.pid())}));
    start();
    EXPECT_EQ(nextLine(), "GPT 34% · 2ó 15p");
    monitor.end(1000ms);
    EXPECT_EQ(nextLine(), "Omrivi —");
}

TEST_F(Follow, EndsOnSigtermAndSigint) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        start();
        EXPECT_EQ(nextLine(), "Omrivi —");
        follower->signal(signal);
        ASSERT_TRUE(follower->waitForExit(10000ms));
        EXPECT_EQ(follower->exitStatus(), 0);
    }
}

}  // namespace
}  // namespace omrivi
