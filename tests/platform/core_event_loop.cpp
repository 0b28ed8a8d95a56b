/*
 * Creates the one QCoreApplication on first use, and pumps its event loop in waits of up to 20 ms
 * until a condition holds or a deadline passes.
 */
#include "core_event_loop.hpp"

namespace omrivi::testing {

QCoreApplication& application() {
    // Static, because QCoreApplication keeps argc and argv by reference for as long as it lives.
    static int argc = 1;
    static char name[] = "omrivi_platform_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    application();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

}  // namespace omrivi::testing
