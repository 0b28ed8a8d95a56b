// The headless monitor: the model refreshing every source on its timers without any window or
// tray, so that status.json stays current (for machines without a desktop, and for status
// bars that read the file). It follows the system's sleep and wake, and ends on SIGINT and
// SIGTERM the way the application ends.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "app/modes.hpp"
#include "model/source_operations.hpp"
#include "model/usage_model.hpp"
#include "platform/event_loop_scheduler.hpp"
#include "platform/login_item.hpp"
#include "platform/sleep_watch.hpp"

namespace omrivi::app {
namespace {

using namespace std::chrono_literals;

// The signal handler only writes a byte here; the event loop reads it.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool catchEndingSignals() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGTERM, &action, nullptr) == 0;
}

}  // namespace

int runHeadless(const ModeRequest&) {
    if (!catchEndingSignals())
        return 1;
    int argc = 1;
    char name[] = "omrivi";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    platform::EventLoopScheduler scheduler;
    const auto login = platform::makeAutostartLoginItem();
    UsageModel::Dependencies dependencies;
    dependencies.loginItem = login.get();
    dependencies.scheduler = &scheduler;
    dependencies.sources = standardSourceOperations();
    auto model = std::make_unique<UsageModel>(std::move(dependencies));

    const platform::SleepWatch sleepWatch(
        [&] {
            model->sleeping = true;
            model->stopTimers();
        },
        [&] {
            model->sleeping = false;
            model->refreshAll();
        });

    QSocketNotifier ending(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&ending, &QSocketNotifier::activated, [&] {
        ending.setEnabled(false);
        model->stopTimers();
        stopSources();  // ends every running tool; later fetches fail at once
        QCoreApplication::quit();
    });

    model->sleeping = false;
    model->refreshAll();
    application.exec();

    model.reset();
    if (!scheduler.shutdown(500ms)) {
        // A fetch is still inside an outside call that cannot be cut short (an HTTP exchange,
        // which has its own deadline). Its tools have been ended. A token renewal may have
        // been spent at the server already: give it a moment to store the new token, keeping
        // the whole exit under two seconds; then leave without waiting.
        finishSources(1200ms);
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

}  // namespace omrivi::app
