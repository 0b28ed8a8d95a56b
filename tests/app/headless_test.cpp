// The headless monitor run as a user would: a child process with a temporary home holding fake
// `codex` and `agy` tools and a Claude account without credentials. Also how every mode that
// starts tools ends on a signal, and the desktop notifications it sends over a private message
// bus to a stand-in for the desktop's notification service.

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/child_process.hpp"
#include "support/private_bus.hpp"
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

// Answers like kCodex with the rate limits that the test keeps in $HOME/codex-limits.json.
constexpr const char* kClimbingCodex = R"sh(#!/bin/sh
echo $$ >> "$HOME/pids"
while IFS= read -r line; do
    case "$line" in
    *'"id":1'*) echo '{"id":1,"result":{}}' ;;
    *'"id":2'*) printf '{"id":2,"result":{"rateLimits":%s}}\n' "$(cat "$HOME/codex-limits.json")" ;;
    *'"id":3'*) echo '{"id":3,"result":{"account":{"planType":"plus"}}}' ;;
    esac
done
)sh";

// The Antigravity report with the weekly Gemini window `used` percent used, resetting at
// `resetsAt` (seconds since 1970).
std::string geminiReport(int used, std::time_t resetsAt) {
    char moment[32];
    std::tm parts{};
    ::gmtime_r(&resetsAt, &parts);
    std::strftime(moment, sizeof moment, "%Y-%m-%dT%H:%M:%SZ", &parts);
    const json report = {{"status", "SUCCESS"},
                         {"command",
                          {{"name", "usage"},
                           {"data",
                            {{"groups",
                              {{{"name", "Gemini Models"},
                                {"buckets",
                                 {{{"id", "gemini-weekly"},
                                   {"window", "weekly"},
                                   {"remaining_fraction", (100 - used) / 100.0},
                                   {"reset_time", moment}}}}}}}}}}}};
    return "#!/bin/sh\necho $$ >> \"$HOME/pids\"\ncat <<'REPORT'\n" + report.dump() + "\nREPORT\n";
}

class Headless : public ::testing::Test {
  protected:
    void start(const char* codex, const char* mode = "--headless") {
        home.writeScript(".local/bin/codex", codex);
        home.writeScript(".local/bin/agy", agy);
        platform::ChildSpec spec;
        spec.executable = OMRIVI_BINARY;
        spec.arguments = {mode};
        spec.environment = environment();
        omrivi = std::make_unique<platform::ChildProcess>(spec);
    }

    // Every per-user location inside the temporary home, the runtime folder of its own and the
    // message buses at `busAddress`: none unless a test starts one, so that no test ever
    // reaches the desktop (or the monitors) of the user who runs it.
    std::vector<std::string> environment() const {
        return testing::environmentInHome(home.path(), busAddress, runtimeFolder);
    }

    // The snapshot once `ready` holds for it, waiting at most half a minute.
    json snapshot(const std::function<bool(const json&)>& ready,
                  const std::string& file = "status.json") {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        json last;
        while (std::chrono::steady_clock::now() < deadline) {
            last = json::parse(home.read(".local/share/Omrivi/" + file), nullptr, false);
            if (!last.is_discarded() && ready(last))
                return last;
            std::this_thread::sleep_for(50ms);
        }
        return last;
    }

    // panel.json once it says why notifications are not shown and the Claude account (the
    // second source) has failed, at most half a minute on.
    json panelSayingWhyNothingIsShown() {
        return snapshot(
            [](const json& s) {
                return s.value("notifications", json()).is_string() &&
                       !s["sources"][1]["failure"].is_null();
            },
            "panel.json");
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
    std::string runtimeFolder = home.writeFolder("runtime", 0700);
    std::string agy = kAgy;
    std::string busAddress = "unix:path=" + home.path() + "/no-bus";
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

// A private session bus (which also stands in for the system bus, where logind announces
// sleep and wake) with a stand-in for the desktop's notification service on it.
class HeadlessNotifications : public Headless {
  protected:
    void SetUp() override {
        try {
            bus = std::make_unique<testing::PrivateBus>();
        } catch (const std::system_error&) {
            GTEST_SKIP() << "dbus-daemon cannot be started";
        }
        busAddress = bus->address();
        bus->standInForLogind();
    }

    void startService(testing::NotificationServiceStandIn::Behaviour behaviour = {}) {
        service = std::make_unique<testing::NotificationServiceStandIn>(busAddress, behaviour);
    }

    void setCodex(int used, std::time_t resetsAt) {
        const json limits = {
            {"limitId", "codex"},
            {"primary",
             {{"usedPercent", used}, {"windowDurationMins", 300}, {"resetsAt", resetsAt}}}};
        // Replaced whole, so that the tool never reads half a file.
        home.writeFile("codex-limits.json.new", limits.dump());
        std::filesystem::rename(home.path() + "/codex-limits.json.new",
                                home.path() + "/codex-limits.json");
    }

    // The system sleeps and wakes, and the monitor refreshes every source on waking.
    void sleepAndWake() {
        bus->announceSleep(true);
        bus->announceSleep(false);
    }

    std::function<bool(const json&)> codexAt(int used) {
        return [used](const json& s) { return s["sources"]["codex"]["used"] == used; };
    }

    static bool everySourceDone(const json& s) {
        const auto& sources = s["sources"];
        return sources.size() == 3 && !sources["codex"]["updatedAt"].is_null() &&
               !sources["gemini"]["updatedAt"].is_null() &&
               !sources["claude:Claude Code-credentials"]["error"].is_null();
    }

    std::unique_ptr<testing::PrivateBus> bus;
    std::unique_ptr<testing::NotificationServiceStandIn> service;
};

// Percentages that climb over two thresholds, stay above them, survive a restart and reset:
// each event is announced once, the first readings (Gemini already at 90 %) announce nothing,
// and the Claude account that needs a sign-in is announced once over every refresh and the
// restart.
TEST_F(HeadlessNotifications, AnnounceEachEventOnceOverWakesAndARestart) {
    const std::time_t now = std::time(nullptr);
    const std::time_t firstReset = now + 3 * 3600, nextReset = firstReset + 5 * 3600;
    agy = geminiReport(90, now + 5 * 24 * 3600);
    setCodex(50, firstReset);
    startService();
    start(kClimbingCodex);
    ASSERT_TRUE(everySourceDone(snapshot(everySourceDone)));
    ASSERT_TRUE(service->waitFor(1));

    struct Step {
        int used;
        std::time_t resetsAt;
        std::size_t notifications;  // received in all once the step is done
    };
    // Each step: the tool's new answer, a refresh through sleep and wake, and the count so far.
    const auto run = [&](std::initializer_list<Step> steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.used);
            setCodex(step.used, step.resetsAt);
            sleepAndWake();
            ASSERT_EQ(snapshot(codexAt(step.used))["sources"]["codex"]["used"], step.used);
            ASSERT_TRUE(service->waitFor(step.notifications));
        }
    };
    run({{85, firstReset, 2}, {97, firstReset, 3}, {99, firstReset, 3}});
    if (HasFatalFailure())
        return;

    terminate();
    std::filesystem::remove(home.path() + "/.local/share/Omrivi/status.json");
    start(kClimbingCodex);
    ASSERT_TRUE(everySourceDone(snapshot(everySourceDone)));

    run({{3, nextReset, 4}, {4, nextReset, 4}, {82, nextReset, 5}});
    if (HasFatalFailure())
        return;
    terminate();

    // Once the monitor's connections have left the bus, everything it sent has been delivered.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (bus->otherConnections().size() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(bus->otherConnections().size(), 1u);  // the stand-in's own

    const auto received = service->received();
    ASSERT_EQ(received.size(), 5u);
    for (const auto& notification : received)
        EXPECT_EQ(notification.application, "Omrivi");
    EXPECT_EQ(received[0].title, "Claude · Bejelentkezés szükséges");
    EXPECT_EQ(received[0].body,
              "A Claude-bejelentkezés nem érhető el a claude eszköz hitelesítési fájljában. "
              "Jelentkezz be újra.\nParancs: claude auth login");
    const struct {
        const char* body;
    } windows[] = {{"85% elhasználva · Visszaállásig: "},
                   {"97% elhasználva · Visszaállásig: "},
                   {"A keret visszaállt · 3% elhasználva · Visszaállásig: "},
                   {"82% elhasználva · Visszaállásig: "}};
    for (std::size_t index = 0; index < std::size(windows); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(received[index + 1].title, "GPT · 5 órás keret");
        EXPECT_TRUE(received[index + 1].body.starts_with(windows[index].body))
            << received[index + 1].body;
    }
}

// The sign-in is decided at the first refresh, while the desktop has no notification service
// yet (it starts after the monitor at a login): it is shown once the service appears, without
// waiting for the account's next refresh, and only once.
TEST_F(HeadlessNotifications, AServiceThatAppearsLaterStillGetsWhatWasNotShown) {
    setCodex(40, std::time(nullptr) + 3600);
    start(kClimbingCodex);
    const json panel = panelSayingWhyNothingIsShown();
    ASSERT_TRUE(panel.value("notifications", json()).is_string()) << panel.dump(2);

    startService();
    ASSERT_TRUE(service->waitFor(1));
    setCodex(41, std::time(nullptr) + 3600);
    sleepAndWake();
    ASSERT_EQ(snapshot(codexAt(41))["sources"]["codex"]["used"], 41);
    terminate();
    const auto received = service->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].title, "Claude · Bejelentkezés szükséges");
}

// A service that takes the call and never answers (hung, or answering after the program has
// ended): the event does not count as announced, so the next start announces it.
TEST_F(HeadlessNotifications, ANotificationUnansweredAtTheEndIsAnnouncedAtTheNextStart) {
    startService({{QStringLiteral("body")}, false});
    start(kCodex);
    snapshot([this](const json& s) {
        return service->capabilityQuestions() == 1 &&
               !s["sources"]["claude:Claude Code-credentials"]["error"].is_null();
    });
    ASSERT_EQ(service->capabilityQuestions(), 1);
    terminate();

    service.reset();
    startService();
    std::filesystem::remove(home.path() + "/.local/share/Omrivi/status.json");
    start(kCodex);
    ASSERT_TRUE(service->waitFor(1));
    ASSERT_TRUE(everySourceDone(snapshot(everySourceDone)));
    terminate();
    const auto received = service->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].title, "Claude · Bejelentkezés szükséges");
}

// With no bus, or a bus without the service, nothing is sent and nothing fails: the monitor
// runs and ends as always, and the panel snapshot says why in one line.
TEST_F(Headless, WithoutANotificationServiceNothingFails) {
    struct Case {
        const char* name;
        bool bus;
        const char* reason;
    };
    for (const Case& c : {Case{"no bus", false, "munkamenet-busz"},
                          Case{"no service", true, "org.freedesktop.DBus.Error.ServiceUnknown"}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<testing::PrivateBus> bus;
        if (c.bus) {
            try {
                bus = std::make_unique<testing::PrivateBus>();
            } catch (const std::system_error&) {
                GTEST_SKIP() << "dbus-daemon cannot be started";
            }
            busAddress = bus->address();
        }
        start(kCodex);
        const json panel = panelSayingWhyNothingIsShown();
        ASSERT_TRUE(panel.value("notifications", json()).is_string()) << panel.dump(2);
        const std::string reason = panel["notifications"];
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos);
        EXPECT_EQ(panel["sources"][0]["failure"], nullptr);
        // status.json keeps its ten members.
        const json status = snapshot([](const json& s) { return s.contains("sources"); });
        EXPECT_EQ(status.size(), 10u) << status.dump(2);
        terminate();
        // The next case starts as a fresh install: the sign-in was announced (or not) already.
        std::filesystem::remove_all(home.path() + "/.local/share/Omrivi");
        std::filesystem::remove_all(home.path() + "/.local/state");
    }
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
