#pragma once

// What the tray application and the headless monitor share: the one model wired to the event
// loop (its scheduler, the autostart login item, the real readers), the user's preferences,
// the system's sleep and wake, the ending signals, one ordered ending, the panel snapshot for
// status bars, rewritten after every change the model publishes, the desktop notifications that
// the model's outcomes deserve, and the usage history, which keeps every successful refresh.
//
// Of all the monitors of one user only one polls: the one holding the poller lock refreshes the
// sources, notifies and writes the snapshots and the history; the others stand by, quiet, and
// take over (refreshing everything, as on waking) once the lock is free. The tray application
// always ends up polling: it claims the lock from a headless monitor, which hands it over and
// stands by; a holder that does not hand it over within kClaimWait leaves the tray refreshing
// the sources itself, quietly, so that it shows live figures until the lock comes to it.

#include <chrono>
#include <functional>
#include <memory>

#include "model/history_recorder.hpp"
#include "model/panel_snapshot.hpp"
#include "model/usage_model.hpp"
#include "platform/history_store.hpp"
#include "platform/process_identity.hpp"

class QTimer;

namespace omrivi::platform {
class DesktopNotifier;
class EndingSignalNotifier;
class EventLoopScheduler;
class PollerSeat;
class SleepWatch;
}  // namespace omrivi::platform

namespace omrivi::app {

class MonitorRuntime {
  public:
    // How long the ending waits for fetches still running before the program leaves anyway.
    static constexpr std::chrono::milliseconds kEndingWait{500};
    // How much longer a Claude renewal already sent may take to get its answer; with
    // kEndingWait the whole ending stays under two seconds, unless an answer came and waits
    // for the `claude` tool's write lock to be stored.
    static constexpr std::chrono::milliseconds kRenewalGrace{1200};
    // How long the tray application waits for the polling monitor to hand the lock over before
    // it refreshes the sources itself, quietly.
    static constexpr std::chrono::milliseconds kClaimWait{5000};
    // How long a monitor handing the lock over waits for the answers to its notifications, so
    // that what it announced is in the file before the next poller reads it.
    static constexpr std::chrono::milliseconds kSettleWait{1000};

    enum class Monitor { tray, headless };

    // What this monitor does about polling.
    enum class Duty {
        standingBy,   // another monitor polls: quiet and asleep until the lock is free
        claiming,     // the tray asked the polling monitor for the lock and waits for it
        showingOnly,  // the tray refreshes quietly: the holder did not hand the lock over
        handingOver,  // asleep, waiting for its notifications' answers before giving the lock
        polling,      // holds the lock (or there is none to hold): refreshes and speaks
    };

    // Create on the main thread once the Q(Core)Application exists. Installs the user's
    // preferences as the standard store.
    explicit MonitorRuntime(Monitor monitor);
    ~MonitorRuntime();
    MonitorRuntime(const MonitorRuntime&) = delete;
    MonitorRuntime& operator=(const MonitorRuntime&) = delete;

    UsageModel& model() { return *model_; }
    // The usage history that the runtime keeps, for the history view.
    platform::HistoryLog& history() { return *history_; }

    // Polls when no other monitor does: writes the first panel snapshot, prunes the history and
    // starts the first refresh of every source. Otherwise stands by (headless) or claims the
    // lock (tray).
    void start();

    // Stops every timer, ends every reader's tools (later fetches fail at once) and quits the
    // event loop. An ending signal calls it too.
    void end();

    // Once the event loop has returned: drops the model and waits up to kEndingWait for the
    // fetches still running. One still inside an outside call that cannot be cut short (an
    // HTTP exchange, which has its own deadline) is not waited for, except a token renewal,
    // for up to kRenewalGrace more, and until it is stored once its answer is in hand: the
    // program leaves with status 0, its tools already ended and the locks it held removed.
    // Otherwise returns 0.
    int finish();

  private:
    void writePanelSnapshot() const;

    // The poller duty (poller_duty.cpp).
    void makeSeat();
    void takeOver();
    void standBy();
    void claim();
    void showOnly();
    void handOver(std::function<void()> give);
    void lockMayBeFree();
    void whenSettled(std::function<void()> then);
    void systemSleeps();
    void systemWakes();
    bool refreshing() const;

    std::unique_ptr<platform::EventLoopScheduler> scheduler_;
    std::unique_ptr<platform::LoginItem> login_;
    // Declared before the model, which sends through it until it is gone.
    std::unique_ptr<platform::DesktopNotifier> notifier_;
    std::unique_ptr<UsageModel> model_;
    std::unique_ptr<platform::HistoryStore> history_;
    std::unique_ptr<HistoryRecorder> recorder_;
    std::unique_ptr<platform::SleepWatch> sleepWatch_;
    std::unique_ptr<platform::EndingSignalNotifier> endingSignals_;
    platform::ProcessIdentity self_ = platform::currentProcess();
    std::string panelPath_ = PanelSnapshot::standardPath();
    bool ended_ = false;

    Monitor monitor_;
    Duty duty_ = Duty::standingBy;
    bool systemAsleep_ = false;
    // None where no folder of this user's alone holds the lock: the monitor then always polls.
    std::unique_ptr<platform::PollerSeat> seat_;
    std::unique_ptr<QTimer> claimWait_;
    std::unique_ptr<QTimer> settleWait_;
};

}  // namespace omrivi::app
