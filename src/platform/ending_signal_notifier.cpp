#include "platform/ending_signal_notifier.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

#include "platform/ending_signals.hpp"

namespace omrivi::platform {
namespace {

// The handler only writes a byte here; the event loop reads it.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

struct EndingSignalNotifier::State {
    std::unique_ptr<QSocketNotifier> notifier;
};

EndingSignalNotifier::EndingSignalNotifier(std::function<void()> onEnding)
    : state_(std::make_unique<State>()) {
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    if (!handleEndingSignals(onSignal))
        return;
    state_->notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(state_->notifier.get(), &QSocketNotifier::activated,
                     [state = state_.get(), onEnding = std::move(onEnding)] {
                         state->notifier->setEnabled(false);
                         endChildrenOnEndingSignals();
                         onEnding();
                     });
}

EndingSignalNotifier::~EndingSignalNotifier() {
    if (state_->notifier)
        endChildrenOnEndingSignals();
}

bool EndingSignalNotifier::active() const {
    return state_->notifier != nullptr;
}

}  // namespace omrivi::platform
