// The tray application: one instance per user, the shell around the shared monitor runtime,
// and a plain error instead of the toolkit's abort when there is no graphical session.

#include <dlfcn.h>

#include <QApplication>
#include <QFileInfo>
#include <cstdlib>

#include "app/modes/cli_output.hpp"
#include "app/modes/modes.hpp"
#include "app/modes/monitor_runtime.hpp"
#include "app/previews/offscreen_gui.hpp"
#include "app/shell/desktop_shell.hpp"
#include "platform/layer_shell/layer_panel.hpp"
#include "platform/single_instance.hpp"
#include "platform/version.hpp"

namespace omrivi::app {
namespace {

bool hasGraphicalSession() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

// The folder of this library, which holds the plugins shipped with it.
QString libraryFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&hasGraphicalSession), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

}  // namespace

int runApplication(const ModeRequest&) {
    if (!hasGraphicalSession()) {
        printErrorLine(
            "omrivi: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); use "
            "omrivi --headless for the monitor without a window, or --probe, --probe-claude, "
            "--probe-gemini and --status on the command line.");
        return 1;
    }
    silenceQtChatter();
    static int argc = 1;
    static char name[] = "omrivi";
    static char* argv[] = {name, nullptr};
    platform::layer_shell::offerLayerShell(libraryFolder());
    QApplication application(argc, argv);
    QApplication::setApplicationName("Omrivi");
    QApplication::setDesktopFileName(platform::kApplicationId);
    QApplication::setQuitOnLastWindowClosed(false);

    platform::SingleInstance instance;
    // The token a launcher gives a start that it means to raise a window (xdg-activation).
    const auto start =
        instance.handOverToRunning(qEnvironmentVariable("XDG_ACTIVATION_TOKEN").toStdString());
    if (!instance.problem().empty())
        printErrorLine(instance.problem());
    if (start != platform::SingleInstance::Start::first)
        return start == platform::SingleInstance::Start::handedOver ? 0 : 1;

    MonitorRuntime runtime(MonitorRuntime::Monitor::tray);
    {
        DesktopShell shell(runtime);
        QObject::connect(&instance, &platform::SingleInstance::showRequested, &shell,
                         &DesktopShell::showWindow);
        shell.start();
        application.exec();
    }
    return runtime.finish();
}

}  // namespace omrivi::app
