// The headless monitor: the model refreshing every source on its timers without any window or
// tray, so that status.json stays current (for machines without a desktop, and for status
// bars that read the file). It follows the system's sleep and wake, and ends on the ending
// signals the way the application ends. While another monitor of the user polls it stands by,
// and it hands polling over to the tray application when that asks.

#include <QCoreApplication>

#include "app/modes/modes.hpp"
#include "app/modes/monitor_runtime.hpp"

namespace omrivi::app {

int runHeadless(const ModeRequest&) {
    int argc = 1;
    char name[] = "omrivi";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    MonitorRuntime runtime(MonitorRuntime::Monitor::headless);
    runtime.start();
    application.exec();
    return runtime.finish();
}

}  // namespace omrivi::app
