#include "app/modes/monitor_runtime.hpp"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "model/panel_snapshot.hpp"
#include "model/source_operations.hpp"
#include "platform/desktop_notifier.hpp"
#include "platform/ending_signal_notifier.hpp"
#include "platform/event_loop_scheduler.hpp"
#include "platform/held_paths.hpp"
#include "platform/login_item.hpp"
#include "platform/poller_seat.hpp"
#include "platform/settings_preferences.hpp"
#include "platform/sleep_watch.hpp"

namespace omrivi::app {

MonitorRuntime::MonitorRuntime(Monitor monitor)
    : scheduler_(std::make_unique<platform::EventLoopScheduler>()),
      login_(platform::makeAutostartLoginItem()),
      monitor_(monitor) {
    platform::installStandardPreferences(platform::makeSettingsPreferences());
    // The panel snapshot says so at once when the desktop cannot show notifications.
    platform::DesktopNotifier::Options notifications;
    notifications.onProblem = [this] {
        if (model_ && !model_->quiet())
            writePanelSnapshot();
    };
    // A notification service that appears gets what it missed at once.
    notifications.onServiceAppeared = [this] {
        if (model_)
            model_->announceAgain();
    };
    notifier_ = std::make_unique<platform::DesktopNotifier>(std::move(notifications));
    UsageModel::Dependencies dependencies;
    dependencies.loginItem = login_.get();
    dependencies.scheduler = scheduler_.get();
    dependencies.notifier = notifier_.get();
    dependencies.sources = standardSourceOperations();
    model_ = std::make_unique<UsageModel>(std::move(dependencies));
    history_ = std::make_unique<platform::HistoryStore>(platform::HistoryStore::standardPath());
    recorder_ = std::make_unique<HistoryRecorder>(*model_, *history_);
    // After the recorder's own observer, so that a history that failed this very refresh is
    // in the snapshot.
    model_->addObserver([this] {
        if (!model_->quiet())
            writePanelSnapshot();
    });
    sleepWatch_ = std::make_unique<platform::SleepWatch>([this] { systemSleeps(); },
                                                         [this] { systemWakes(); });
    endingSignals_ = std::make_unique<platform::EndingSignalNotifier>([this] { end(); });
    // Quiet and asleep until start() knows whether this monitor polls.
    standBy();
    makeSeat();
}

MonitorRuntime::~MonitorRuntime() = default;

void MonitorRuntime::writePanelSnapshot() const {
    PanelSnapshot::write(panelPath_,
                         PanelSnapshot::make(*model_, std::chrono::system_clock::now(), self_));
}

void MonitorRuntime::end() {
    if (ended_)
        return;
    ended_ = true;
    model_->stopTimers();
    stopSources();
    // exit() leaves the event loop at once; quit() would first ask every window to close,
    // and a window that only hides on closing would cancel it.
    QCoreApplication::exit(0);
}

int MonitorRuntime::finish() {
    end();
    sleepWatch_.reset();
    recorder_.reset();
    model_.reset();
    history_.reset();
    if (!scheduler_->shutdown(kEndingWait)) {
        // A token renewal whose request was sent may have been spent at the server already:
        // it gets a moment more to store the new token before the program leaves.
        finishSources(kRenewalGrace);
        // A renewal still waiting for its answer holds the `claude` tool's locks, which the
        // quick exit would leave for every later renewal to wait on until they go stale.
        platform::removeHeldPaths();
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

}  // namespace omrivi::app
