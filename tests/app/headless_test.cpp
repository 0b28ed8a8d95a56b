// The headless monitor run as a user would: a child process with a temporary home holding fake
// `codex` and `agy` tools and a Claude account without credentials. Also how every mode that
// starts tools ends on a signal.

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "platform/child_process.hpp"
#include "support/temp_home.hpp"

namespace omrivi {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kLoginUnavailable =
    "A Claude-bejelentkezés nem érhető el. Jelentkezz be újra. Ha a Kulcskarika hozzáférést "
    "kér, engedélyezd.";

// Answers the three requests of the conversation; records its process id first.
constexpr const char* kCodex = R"(#!/bin/sh
echo $$ >> "$HOME/pids"
while IFS= read -r line; do
    case "$line" in
    *'"id":1'*) echo '{"id":1,"result":{}}' ;;
    *'"id":2'*) echo '{"id":2,"result":{"rateLimits":{"limitId":"codex","primary":{"usedPercent":31,"windowDurationMins":300,"resetsAt":1789828525}}}}' ;;
    *'"id":3'*) echo '{"id":3,"result":{"account":{"planType":"plus"}}}' ;;
    esac
done
)";

// Ignores SIGTERM, starts a helper of its own and never answers.
constexpr const char* kStuckCodex = R"(#!/bin/sh
trap '' TERM
echo $$ >> "$HOME/pids"
sleep 300 &
echo $! >> "$HOME/pids"
wait
)";

constexpr const char* kAgy = R"(#!/bin/sh
echo $$ >> "$HOME/pids"
cat <<'REPORT'
{"status":"SUCCESS","command":{"name":"usage","data":{"groups":[{"name":"Gemini Models","buckets":[{"id":"gemini-weekly","window":"weekly","remaining_fraction":0.9272,"reset_time":"2026-11-30T09:41:24Z"},{"id":"gemini-5h","window":"5h","remaining_fraction":0.7454,"reset_time":"2026-11-23T14:41:24Z"}]}]}}}
REPORT
)";

class Headless : public ::testing::Test {
  protected:
    void start(const char* codex, const char* mode = "--headless") {
        home.writeScript(".local/bin/codex", codex);
        home.writeScript(".local/bin/agy", kAgy);
        platform::ChildSpec spec;
        spec.executable = OMRIVI_BINARY;
        spec.arguments = {mode};
        spec.environment = environment();
        omrivi = std::make_unique<platform::ChildProcess>(spec);
    }

    // The program's own environment with every per-user location inside the temporary home.
    std::vector<std::string> environment() const {
        std::vector<std::string> result;
        for (char** entry = environ; *entry; ++entry) {
            const std::string_view variable(*entry);
            if (variable.starts_with("HOME=") || variable.starts_with("XDG_CONFIG_HOME=") ||
                variable.starts_with("XDG_DATA_HOME=") || variable.starts_with("XDG_STATE_HOME="))
                continue;
            result.emplace_back(variable);
        }
        result.push_back("HOME=" + home.path());
        result.push_back("XDG_CONFIG_HOME=" + home.path() + "/.config");
        result.push_back("XDG_DATA_HOME=" + home.path() + "/.local/share");
        result.push_back("XDG_STATE_HOME=" + home.path() + "/.local/state");
        return result;
    }

    // The snapshot once `ready` holds for it, waiting at most half a minute.
    json snapshot(const std::function<bool(const json&)>& ready) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        json last;
        while (std::chrono::steady_clock::now() < deadline) {
            last = json::parse(home.read(".local/share/Omrivi/status.json"), nullptr, false);
            if (!last.is_discarded() && ready(last))
                return last;
            std::this_thread::sleep_for(50ms);
        }
        return last;
    }

    std::vector<pid_t> toolProcesses() const {
        std::vector<pid_t> pids;
        std::istringstream lines(home.read("pids"));
        for (pid_t pid; lines >> pid;)
            pids.push_back(pid);
        return pids;
    }

    // SIGTERM as a service manager sends it; the program must end cleanly and in time.
    void terminate() {
        ASSERT_EQ(::kill(omrivi->pid(), SIGTERM), 0);
        ASSERT_TRUE(omrivi->waitForExit(10000ms));
        EXPECT_EQ(omrivi->exitStatus(), 0);
        std::string output;
        omrivi->readOutput(output, 4096, 0ms);
        EXPECT_EQ(output, "");
        for (pid_t pid : toolProcesses())
            EXPECT_TRUE(testing::goneWithin(pid)) << pid;
    }

    // `omrivi --status` with the monitor's own locations.
    testing::CommandResult status(const std::string& options) const {
        return testing::runWithHome(
            home.path(), "XDG_DATA_HOME=" + testing::shellQuote(home.path() + "/.local/share") +
                             " XDG_CONFIG_HOME=" + testing::shellQuote(home.path() + "/.config") +
                             " " OMRIVI_BINARY " --status " + options);
    }

    // `omrivi --history` with the monitor's own locations.
    testing::CommandResult history(const std::string& options) const {
        return testing::runWithHome(
            home.path(), "XDG_STATE_HOME=" + testing::shellQuote(home.path() + "/.local/state") +
                             " " OMRIVI_BINARY " --history " + options);
    }

    // The status line once `ready` holds for it, waiting at most half a minute.
    std::string statusOnce(const std::string& options,
                           const std::function<bool(const std::string&)>& ready) const {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        std::string line;
        while (std::chrono::steady_clock::now() < deadline) {
            line = status(options).out;
            if (ready(line))
                return line;
            std::this_thread::sleep_for(50ms);
        }
        return line;
    }

    testing::TempHome home;
    std::unique_ptr<platform::ChildProcess> omrivi;
};

// The status line comes from the running monitor: its fresh values, the failed Claude
// account (stale, with its command), and the hint once the monitor has ended.
TEST_F(Headless, TheStatusLineShowsWhatTheMonitorSees) {
    start(kCodex);
    const std::string text = statusOnce(
        "--format text", [](const std::string& line) { return line.starts_with("GPT 31%"); });
    EXPECT_TRUE(text.starts_with("GPT 31% · ")) << text;

    const json codex = json::parse(statusOnce("", [](const std::string& line) {
        const json parsed = json::parse(line, nullptr, false);
        return !parsed.is_discarded() &&
               parsed["tooltip"].get<std::string>().find("Gemini · Naprakész") != std::string::npos;
    }));
    EXPECT_EQ(codex["class"], "green");
    EXPECT_EQ(codex["percentage"], 31);
    const std::string tooltip = codex["tooltip"];
    EXPECT_NE(tooltip.find("GPT (Saját · Plus) · Naprakész\n  5 órás keret: 31% · "),
              std::string::npos)
        << tooltip;

    const json claude = json::parse(status("--source claude").out);
    EXPECT_EQ(claude["text"], "Claude —%");
    EXPECT_EQ(claude["class"], (json{"unknown", "stale", "error"}));
    EXPECT_NE(claude["tooltip"].get<std::string>().find("\n  Parancs: claude "), std::string::npos);

    const json whole = json::parse(status("--format json").out);
    EXPECT_EQ(whole["version"], 1);
    EXPECT_EQ(whole["writer"]["pid"], omrivi->pid());
    EXPECT_EQ(whole["shown"], "codex");

    terminate();
    EXPECT_EQ(json::parse(status("").out)["class"], "stopped");
    EXPECT_EQ(status("--format text").out, "Omrivi —\n");
}

TEST_F(Headless, KeepsTheSnapshotOfEverySourceAndEndsOnSigterm) {
    start(kCodex);
    const json status = snapshot([](const json& s) {
        const auto& sources = s["sources"];
        return sources.size() == 3 && !sources["codex"]["updatedAt"].is_null() &&
               !sources["gemini"]["updatedAt"].is_null() &&
               !sources["claude:Claude Code-credentials"]["error"].is_null();
    });
    ASSERT_EQ(status["sources"].size(), 3u) << status.dump(2);
    EXPECT_EQ(status["sources"]["codex"]["used"], 31);
    EXPECT_EQ(status["sources"]["codex"]["error"], nullptr);
    EXPECT_EQ(status["sources"]["gemini"]["used"], 26);
    EXPECT_EQ(status["sources"]["gemini"]["error"], nullptr);
    EXPECT_EQ(status["sources"]["claude:Claude Code-credentials"],
              (json{{"error", kLoginUnavailable}, {"updatedAt", nullptr}, {"used", nullptr}}));
    EXPECT_EQ(status["bucket"], "codex");
    EXPECT_EQ(status["remaining"], 69);
    EXPECT_EQ(status["account"], "Saját · Plus");
    EXPECT_EQ(status["mode"], "Menüsáv");
    EXPECT_EQ(status["loginStatus"], 0);
    EXPECT_EQ(status["bundlePath"], std::string(OMRIVI_BINARY));
    EXPECT_EQ(toolProcesses().size(), 2u);
    terminate();
}

// Every successful refresh reaches the history in the state folder, which `omrivi --history`
// reads while the monitor runs and after it has ended; the failed Claude account has none.
TEST_F(Headless, TheHistoryKeepsWhatTheMonitorSaw) {
    start(kCodex);
    snapshot([](const json& s) {
        return !s["sources"]["codex"]["updatedAt"].is_null() &&
               !s["sources"]["gemini"]["updatedAt"].is_null();
    });
    const auto csv = history("--source codex");
    EXPECT_EQ(csv.status, 0) << csv.err;
    std::istringstream lines(csv.out);
    std::string header, row, more;
    std::getline(lines, header);
    std::getline(lines, row);
    EXPECT_EQ(header, "source,bucket,window,minutes,from,to,used,resets_at");
    EXPECT_TRUE(row.starts_with("codex,codex,primary,300,20")) << row;
    EXPECT_TRUE(row.ends_with(",31,2026-09-19T14:35:25Z")) << row;
    EXPECT_FALSE(std::getline(lines, more)) << more;

    terminate();
    const json all = json::parse(history("--format json").out);
    ASSERT_EQ(all.size(), 3u) << all.dump(2);
    EXPECT_EQ(all[0]["source"], "codex");
    EXPECT_EQ(all[1]["source"], "gemini");
    EXPECT_EQ(all[1]["window"], "primary");
    EXPECT_EQ(all[1]["used"], 25.46);
    EXPECT_EQ(all[2]["minutes"], 10080);
    EXPECT_EQ(all[2]["used"], 7.28);
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/.local/state/Omrivi/history.sqlite"));
    EXPECT_EQ(json::parse(home.read(".local/share/Omrivi/status.json"))["historyError"], nullptr);
}

TEST_F(Headless, SigtermEndsAToolThatIsStillRunning) {
    start(kStuckCodex);
    // The Gemini result is in and the Codex tool has started its helper.
    snapshot([this](const json& s) {
        return !s["sources"]["gemini"]["updatedAt"].is_null() && toolProcesses().size() == 3;
    });
    ASSERT_EQ(toolProcesses().size(), 3u);
    terminate();
}

TEST_F(Headless, SigintEndsItToo) {
    start(kCodex);
    snapshot([](const json& s) { return !s["sources"]["codex"]["updatedAt"].is_null(); });
    ASSERT_EQ(::kill(omrivi->pid(), SIGINT), 0);
    ASSERT_TRUE(omrivi->waitForExit(10000ms));
    EXPECT_EQ(omrivi->exitStatus(), 0);
}

TEST_F(Headless, ASnapshotLinkIsReplacedNeverWrittenThrough) {
    const std::string elsewhere = home.writeFile("elsewhere", "someone else's file\n", 0600);
    const std::string snapshotPath = home.path() + "/.local/share/Omrivi/status.json";
    std::filesystem::create_directories(home.path() + "/.local/share/Omrivi");
    std::filesystem::create_symlink(elsewhere, snapshotPath);
    start(kCodex);
    snapshot([](const json& s) { return !s["sources"]["codex"]["updatedAt"].is_null(); });
    terminate();
    EXPECT_FALSE(std::filesystem::is_symlink(snapshotPath));
    EXPECT_EQ(json::parse(home.read(".local/share/Omrivi/status.json"))["bucket"], "codex");
    EXPECT_EQ(home.read("elsewhere"), "someone else's file\n");
    EXPECT_EQ(std::filesystem::status(elsewhere).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(Headless, AbsurdlyLongPreferencesCountAsAbsent) {
    const std::string huge(2 << 20, 'x');
    home.writeFile(".config/Omrivi/Omrivi.conf",
                   "[General]\nmode=" + huge + "\nbucket=" + huge + "\n");
    start(kCodex);
    const json status =
        snapshot([](const json& s) { return !s["sources"]["codex"]["updatedAt"].is_null(); });
    terminate();
    EXPECT_EQ(status["mode"], "Menüsáv");
    EXPECT_EQ(status["bucket"], "codex");
    EXPECT_LT(home.read(".local/share/Omrivi/status.json").size(), 4096u);
}

struct EndingCase {
    const char* mode;
    int signal;
};

class EndingSignal : public Headless, public ::testing::WithParamInterface<EndingCase> {};

// A terminal's Ctrl-C or Ctrl-\, a closed terminal or a service manager: whichever signal
// ends the program, the tool it was waiting for goes with it, helpers of the tool included.
TEST_P(EndingSignal, LeavesNoToolBehind) {
    start(kStuckCodex, GetParam().mode);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (toolProcesses().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_GE(toolProcesses().size(), 2u);
    ASSERT_EQ(::kill(omrivi->pid(), GetParam().signal), 0);
    ASSERT_TRUE(omrivi->waitForExit(10000ms));
    for (pid_t pid : toolProcesses())
        EXPECT_TRUE(testing::goneWithin(pid)) << pid;
}

INSTANTIATE_TEST_SUITE_P(
    EveryMode, EndingSignal,
    ::testing::Values(EndingCase{"--headless", SIGHUP}, EndingCase{"--headless", SIGQUIT},
                      EndingCase{"--probe", SIGINT}, EndingCase{"--probe", SIGTERM},
                      EndingCase{"--probe", SIGHUP}, EndingCase{"--probe", SIGQUIT}),
    [](const auto& info) {
        return std::string(info.param.mode + 2) + "_SIG" + sigabbrev_np(info.param.signal);
    });

}  // namespace
}  // namespace omrivi
