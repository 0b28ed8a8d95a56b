/*
 * Filters Qt's messages so that only critical and fatal ones reach the handler that was installed
 * before.
 */
#include "app/previews/offscreen_gui.hpp"

namespace omrivi::app {
namespace {

QtMessageHandler previousHandler = nullptr;

void dropChatter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtCriticalMsg || type == QtFatalMsg) && previousHandler)
        previousHandler(type, context, message);
}

}  // namespace

void silenceQtChatter() {
    const QtMessageHandler previous = qInstallMessageHandler(dropChatter);
    // Skipping its own handler keeps a second call from making dropChatter forward to itself.
    if (previous != dropChatter)
        previousHandler = previous;
}

}  // namespace omrivi::app
