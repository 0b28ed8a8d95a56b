// One poller per user, through the real program: headless monitors and the tray application
// (under a private X server) started in either order over one temporary home, with fake `codex`
// and `agy` tools that note which process ran them, a private message bus carrying logind's
// sleep and wake and a stand-in for the desktop's notification service, and a
// StatusNotifierWatcher stand-in through which the tray's own tooltip is read.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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

// Answers with the rate limits the test keeps in $HOME/codex-limits.json; notes each run with
// the process that started it.
constexpr const char* kCodex = R"sh(#!/bin/sh
echo $$ >> "$HOME/pids"
echo "codex $PPID" >> "$HOME/runs"
while IFS= read -r line; do
    case "$line" in
    *'"id":1'*) echo '{"id":1,"result":{}}' ;;
    *'"id":2'*) printf '{"id":2,"result":{"rateLimits":%s}}\n' "$(cat "$HOME/codex-limits.json")" ;;
    *'"id":3'*) echo '{"id":3,"result":{"account":{"planType":"plus"}}}' ;;
    esac
done
)sh";

constexpr const char* kAgy = R"sh(#!/bin/sh
echo $$ >> "$HOME/pids"
echo "agy $PPID" >> "$HOME/runs"
resets=$(date -u -d '+3 hours' +%Y-%m-%dT%H:%M:%SZ)
echo '{"status":"SUCCESS","command":{"name":"usage","data":{"groups":[{"name":"Gemini Models","buckets":[{"id":"gemini-5h","window":"5h","remaining_fraction":0.74,"reset_time":"'$resets'"}]}]}}}'
)sh";

constexpr auto kPatience = 30s;
constexpr const char* kSignInTitle = "Claude · Bejelentkezés szükséges";
constexpr const char* kCodexTitle = "GPT · 5 órás keret";

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// What `child` writes up to `marker`, waiting at most ten seconds for each part.
std::string outputUntil(platform::ChildProcess& child, std::string_view marker) {
    std::string output;
    while (output.find(marker) == std::string::npos &&
           child.readOutput(output, 4096, 10000ms) == platform::ReadStatus::data) {
    }
    return output;
}

class OnePoller : public ::testing::Test {
  protected:
    using Monitor = std::unique_ptr<platform::ChildProcess>;

    void SetUp() override {
        try {
            bus = std::make_unique<testing::PrivateBus>();
        } catch (const std::system_error&) {
            GTEST_SKIP() << "dbus-daemon cannot be started";
        }
        bus->standInForLogind();
        service = std::make_unique<testing::NotificationServiceStandIn>(bus->address());
        home.writeScript(".local/bin/codex", kCodex);
        home.writeScript(".local/bin/agy", kAgy);
        home.writeFile(".config/Omrivi/Omrivi.conf",
                       "[General]\nwelcomed=true\nloginConfigured=true\n");
        setCodex(50);
    }

    void TearDown() override {
        for (Monitor* monitor : {&first, &second})
            if (*monitor && (*monitor)->running())
                end(*monitor);
    }

    // The tray application needs an X server (and a tray to put its item in). A test goes on
    // only when desktopReady() after it.
    void startDesktop() {
        if (!std::filesystem::exists("/usr/bin/Xvfb"))
            GTEST_SKIP() << "no Xvfb";
        platform::ChildSpec spec;
        spec.executable = "/usr/bin/Xvfb";
        spec.arguments = {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
        xServer = std::make_unique<platform::ChildProcess>(spec);
        const std::string number = outputUntil(*xServer, "\n");
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb gave no display";
        display = ":" + number.substr(0, number.find('\n'));

        platform::ChildSpec watcher;
        watcher.executable = OMRIVI_SNI_WATCHER;
        watcher.environment = environment();
        trayHost = std::make_unique<platform::ChildProcess>(watcher);
        const std::string ready = outputUntil(*trayHost, "ready\n");
        ASSERT_NE(ready.find("ready\n"), std::string::npos) << ready;
        trayHostOutput = ready.substr(ready.find("ready\n") + 6);
    }

    bool desktopReady() const { return !IsSkipped() && !HasFatalFailure() && xServer; }

    // Every per-user location inside the temporary home, both buses the private one, the
    // private X server, and nothing that would choose another display.
    std::vector<std::string> environment() const {
        return testing::environmentWith(
            {
                "HOME=" + home.path(),
                "XDG_RUNTIME_DIR=" + runtimeFolder,
                "XDG_CONFIG_HOME=" + home.path() + "/.config",
                "XDG_DATA_HOME=" + home.path() + "/.local/share",
                "XDG_STATE_HOME=" + home.path() + "/.local/state",
                "DBUS_SESSION_BUS_ADDRESS=" + bus->address(),
                "DBUS_SYSTEM_BUS_ADDRESS=" + bus->address(),
                "DISPLAY=" + display,
            },
            {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    }

    // `omrivi --headless`, or the tray application without arguments. Returns once the
    // monitor is on the message bus: it has made its model and is about to start it.
    Monitor startMonitor(bool headless) {
        const std::size_t before = bus->otherConnections().size();
        platform::ChildSpec spec;
        spec.executable = OMRIVI_BINARY;
        if (headless)
            spec.arguments = {"--headless"};
        spec.environment = environment();
        spec.pipeOutput = false;
        auto monitor = std::make_unique<platform::ChildProcess>(spec);
        EXPECT_TRUE(waitUntil([&] { return bus->otherConnections().size() > before; }));
        return monitor;
    }

    void setCodex(int used) {
        const json limits = {{"limitId", "codex"},
                             {"primary",
                              {{"usedPercent", used},
                               {"windowDurationMins", 300},
                               {"resetsAt", std::time(nullptr) + 3 * 3600}}}};
        home.writeFile("codex-limits.json.new", limits.dump());
        std::filesystem::rename(home.path() + "/codex-limits.json.new",
                                home.path() + "/codex-limits.json");
    }

    // logind's sleep and wake: the monitor that refreshes refreshes everything on waking.
    void sleepAndWake() {
        bus->announceSleep(true);
        bus->announceSleep(false);
    }

    json panel() const {
        return json::parse(home.read(".local/share/Omrivi/panel.json"), nullptr, false);
    }

    // Whether panel.json, as `monitor` wrote it, shows the Codex window `used` percent used.
    bool panelShows(const Monitor& monitor, int used) const {
        const json snapshot = panel();
        if (snapshot.is_discarded() || snapshot["writer"]["pid"] != monitor->pid())
            return false;
        for (const auto& source : snapshot["sources"])
            if (source["key"] == "codex")
                return source["used"] == used && !source["loading"].get<bool>();
        return false;
    }

    void expectPanel(const Monitor& monitor, int used) {
        EXPECT_TRUE(waitUntil([&] { return panelShows(monitor, used); }))
            << "panel.json of " << monitor->pid() << " never showed " << used << ": "
            << panel().dump();
    }

    // How often `tool` ran, started by `monitor`.
    int runs(const std::string& tool, const Monitor& monitor) const {
        std::istringstream lines(home.read("runs"));
        int count = 0;
        std::string name;
        for (pid_t parent; lines >> name >> parent;)
            count += name == tool && parent == monitor->pid();
        return count;
    }

    // The tray's own tooltip, as a tray host reads it from the item it registered.
    std::string trayTooltip() {
        if (trayItem.empty()) {
            std::string more;
            trayHost->readOutput(more, 4096, 0ms);
            trayHostOutput += more;
            const auto line = trayHostOutput.find("registered ");
            if (line == std::string::npos)
                return {};
            std::istringstream words(trayHostOutput.substr(line + 11));
            std::string service, object;
            words >> service >> object;
            trayItem = "--dest " + service + " --object-path " + object;
        }
        return testing::runWithHome(home.path(),
                                    "gdbus call --address " + testing::shellQuote(bus->address()) +
                                        " " + trayItem +
                                        " --method org.freedesktop.DBus.Properties.Get "
                                        "org.kde.StatusNotifierItem ToolTip")
            .out;
    }

    // The tooltip names Codex and its used percentage, for example "Codex (Saját): 85%
    // elhasználva".
    void expectTooltip(const std::string& percent) {
        EXPECT_TRUE(waitUntil([&] {
            const std::string tooltip = trayTooltip();
            return tooltip.find("Codex (") != std::string::npos &&
                   tooltip.find("): " + percent) != std::string::npos;
        })) << trayTooltip();
    }

    // SIGTERM, as a service manager or a logout sends it; the monitor leaves the bus.
    void end(Monitor& monitor) {
        const pid_t pid = monitor->pid();
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        ASSERT_TRUE(monitor->waitForExit(10000ms));
        EXPECT_EQ(monitor->exitStatus(), 0);
    }

    // The notifications, once every monitor has left the bus (so all it sent has arrived).
    std::vector<std::string> notificationTitles() {
        const std::size_t standIns = trayHost ? 2 : 1;
        EXPECT_TRUE(waitUntil([&] { return bus->otherConnections().size() <= standIns; }));
        std::vector<std::string> titles;
        for (const auto& notification : service->received())
            titles.push_back(notification.title);
        return titles;
    }

    // Whether panel.json, as `monitor` wrote it, holds an outcome of every source: Codex and
    // Gemini read, the Claude account without credentials failed, nothing loading.
    bool everySourceDone(const Monitor& monitor) const {
        const json snapshot = panel();
        if (snapshot.is_discarded() || snapshot["writer"]["pid"] != monitor->pid())
            return false;
        for (const auto& source : snapshot["sources"]) {
            const bool done = source["provider"] == "claude" ? !source["failure"].is_null()
                                                             : !source["lastUpdate"].is_null();
            if (!done || source["loading"].get<bool>())
                return false;
        }
        return true;
    }

    testing::TempHome home;
    std::string runtimeFolder = home.writeFolder("runtime", 0700);
    std::string display;
    std::unique_ptr<testing::PrivateBus> bus;
    std::unique_ptr<testing::NotificationServiceStandIn> service;
    std::unique_ptr<platform::ChildProcess> xServer;
    std::unique_ptr<platform::ChildProcess> trayHost;
    std::string trayHostOutput;
    std::string trayItem;
    Monitor first, second;
};

// Two headless monitors: the second neither refreshes nor notifies, neither at its start nor
// when the system wakes, and takes over when the first ends, announcing nothing again.
TEST_F(OnePoller, ASecondHeadlessMonitorStandsByAndTakesOver) {
    first = startMonitor(true);
    expectPanel(first, 50);
    ASSERT_TRUE(waitUntil([&] { return everySourceDone(first); }));
    second = startMonitor(true);
    setCodex(85);
    sleepAndWake();
    expectPanel(first, 85);
    setCodex(86);
    sleepAndWake();
    expectPanel(first, 86);
    EXPECT_EQ(runs("codex", first), 3);
    EXPECT_EQ(runs("codex", second), 0);
    EXPECT_EQ(runs("agy", second), 0);

    end(first);
    expectPanel(second, 86);
    EXPECT_TRUE(waitUntil([&] { return everySourceDone(second); }));
    EXPECT_EQ(runs("codex", second), 1);
    EXPECT_EQ(runs("agy", second), 1);
    end(second);
    EXPECT_EQ(notificationTitles(), (std::vector<std::string>{kSignInTitle, kCodexTitle}));
}

// The tray application starting while a headless monitor polls: the headless one hands polling
// over and stands by, the tray shows the figures it reads itself, and when the tray quits the
// headless monitor takes over again.
TEST_F(OnePoller, TheTrayTakesOverFromAHeadlessMonitor) {
    startDesktop();
    if (!desktopReady())
        return;
    first = startMonitor(true);
    expectPanel(first, 50);
    ASSERT_TRUE(waitUntil([&] { return everySourceDone(first); }));
    second = startMonitor(false);
    expectPanel(second, 50);
    expectTooltip("50%");
    setCodex(85);
    sleepAndWake();
    expectPanel(second, 85);
    expectTooltip("85%");
    EXPECT_EQ(runs("codex", first), 1);
    EXPECT_EQ(runs("codex", second), 2);

    end(second);
    expectPanel(first, 85);
    EXPECT_EQ(runs("codex", first), 2);
    EXPECT_EQ(runs("codex", second), 2);
    end(first);
    EXPECT_EQ(notificationTitles(), (std::vector<std::string>{kSignInTitle, kCodexTitle}));
}

// The headless monitor starting while the tray application polls stands by, and takes over
// when the tray quits.
TEST_F(OnePoller, AHeadlessMonitorStartedAfterTheTrayStandsBy) {
    startDesktop();
    if (!desktopReady())
        return;
    first = startMonitor(false);
    expectPanel(first, 50);
    expectTooltip("50%");
    ASSERT_TRUE(waitUntil([&] { return everySourceDone(first); }));
    second = startMonitor(true);
    setCodex(85);
    sleepAndWake();
    expectPanel(first, 85);
    expectTooltip("85%");
    EXPECT_EQ(runs("codex", first), 2);
    EXPECT_EQ(runs("codex", second), 0);

    end(first);
    expectPanel(second, 85);
    EXPECT_TRUE(waitUntil([&] { return everySourceDone(second); }));
    EXPECT_EQ(runs("codex", second), 1);
    end(second);
    EXPECT_EQ(notificationTitles(), (std::vector<std::string>{kSignInTitle, kCodexTitle}));
}

// A polling monitor that does not answer (stopped, say with Ctrl-Z in its terminal): after a
// few seconds the tray reads the figures itself, quietly, so that it shows live data; once the
// holder answers, polling passes to the tray.
TEST_F(OnePoller, TheTrayShowsLiveFiguresWhileTheHolderDoesNotAnswer) {
    startDesktop();
    if (!desktopReady())
        return;
    first = startMonitor(true);
    expectPanel(first, 50);
    ASSERT_TRUE(waitUntil([&] { return everySourceDone(first); }));
    ASSERT_TRUE(service->waitFor(1));
    ASSERT_EQ(::kill(first->pid(), SIGSTOP), 0);
    setCodex(85);
    second = startMonitor(false);
    expectTooltip("85%");
    // Quietly: the stopped holder's snapshot stays, and nothing was announced.
    EXPECT_TRUE(panelShows(first, 50));
    EXPECT_EQ(service->received().size(), 1u);

    ASSERT_EQ(::kill(first->pid(), SIGCONT), 0);
    expectPanel(second, 85);
    // Speaking now, the tray announces what it read quietly.
    EXPECT_TRUE(service->waitFor(2));
    EXPECT_EQ(runs("codex", first), 1);
    end(second);
    end(first);
    EXPECT_EQ(notificationTitles(), (std::vector<std::string>{kSignInTitle, kCodexTitle}));
}

}  // namespace
}  // namespace omrivi
