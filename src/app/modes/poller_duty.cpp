// The poller duty of the monitor runtime: one monitor per user polls. The holder of the poller
// lock refreshes and speaks; the others stand by, asleep and quiet, and take over the moment
// the lock is free. The tray application claims the lock from a headless holder, which hands
// it over once its notifications are answered; the system's sleep and wake reach only a monitor
// that refreshes.

#include <QTimer>
#include <system_error>

#include "app/modes/monitor_runtime.hpp"
#include "platform/poller_lock.hpp"
#include "platform/poller_seat.hpp"

namespace omrivi::app {
namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kSettleLook{20};

}  // namespace

void MonitorRuntime::makeSeat() {
    const auto folder = platform::PollerLock::standardFolder();
    if (!folder)
        return;
    platform::PollerSeat::Callbacks callbacks;
    callbacks.freed = [this] { lockMayBeFree(); };
    callbacks.handedOver = [this] { takeOver(); };
    if (monitor_ == Monitor::headless)
        callbacks.claimed = [this](std::function<void()> give) { handOver(std::move(give)); };
    try {
        seat_ = std::make_unique<platform::PollerSeat>(*folder, std::move(callbacks));
    } catch (const std::system_error&) {
        // Without a lock file every monitor polls, as if it were the only one.
    }
}

void MonitorRuntime::start() {
    if (!seat_ || seat_->take())
        return takeOver();
    standBy();
    if (monitor_ == Monitor::tray)
        claim();
}

bool MonitorRuntime::refreshing() const {
    return duty_ == Duty::polling || duty_ == Duty::showingOnly;
}

// Speaking again reads the announced events afresh; everything is refreshed as on waking.
void MonitorRuntime::takeOver() {
    if (ended_)
        return;
    duty_ = Duty::polling;
    claimWait_.reset();
    model_->setQuiet(false);
    writePanelSnapshot();
    recorder_->start();
    // Figures read quietly meanwhile are judged now rather than at their next refresh.
    model_->announceAgain();
    if (!systemAsleep_)
        model_->wake();
}

void MonitorRuntime::standBy() {
    duty_ = Duty::standingBy;
    model_->sleep();
    model_->setQuiet(true);
}

void MonitorRuntime::claim() {
    duty_ = Duty::claiming;
    seat_->claim(kClaimWait);
    claimWait_ = std::make_unique<QTimer>();
    claimWait_->setSingleShot(true);
    QObject::connect(claimWait_.get(), &QTimer::timeout, [this] {
        if (duty_ == Duty::claiming)
            showOnly();
    });
    claimWait_->start(kClaimWait);
}

// The holder keeps the lock without answering: the tray shows live figures all the same.
void MonitorRuntime::showOnly() {
    duty_ = Duty::showingOnly;
    if (!systemAsleep_)
        model_->wake();
}

void MonitorRuntime::handOver(std::function<void()> give) {
    if (duty_ != Duty::polling || ended_)
        return;
    duty_ = Duty::handingOver;
    model_->sleep();
    whenSettled([this, give = std::move(give)] {
        standBy();
        give();
    });
}

void MonitorRuntime::lockMayBeFree() {
    if (duty_ == Duty::polling || duty_ == Duty::handingOver || ended_)
        return;
    if (seat_->take())
        takeOver();
}

// Waits (on the event loop) until no notification waits for its answer, at most kSettleWait.
void MonitorRuntime::whenSettled(std::function<void()> then) {
    if (!model_->announcing())
        return then();
    const auto deadline = SteadyClock::now() + kSettleWait;
    settleWait_ = std::make_unique<QTimer>();
    QObject::connect(settleWait_.get(), &QTimer::timeout, [this, deadline, then = std::move(then)] {
        if (model_->announcing() && SteadyClock::now() < deadline)
            return;
        settleWait_->stop();
        then();
    });
    settleWait_->start(kSettleLook);
}

void MonitorRuntime::systemSleeps() {
    systemAsleep_ = true;
    if (refreshing())
        model_->sleep();
}

void MonitorRuntime::systemWakes() {
    systemAsleep_ = false;
    if (refreshing())
        model_->wake();
}

}  // namespace omrivi::app
