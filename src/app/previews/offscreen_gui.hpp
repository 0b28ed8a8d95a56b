#pragma once

// The GUI application of the preview modes: Qt's offscreen platform, chosen here whatever the
// environment names, so that the previews render over SSH, in CI and with no display at all.

#include <QGuiApplication>
#include <memory>

namespace omrivi::app {

// Keeps Qt's own debug, information and warning messages (about the session around it, such
// as a missing runtime folder) off standard error, which carries only the mode's result or
// failure; critical and fatal messages still go out.
void silenceQtChatter();

// Creates the process's one QGuiApplication (or a subclass built from the same arguments) on
// the offscreen platform.
template <typename Application = QGuiApplication>
std::unique_ptr<Application> makeOffscreenApplication() {
    // Qt keeps references to the count and the vector for the application's lifetime. An
    // explicit -platform argument wins over QT_QPA_PLATFORM.
    static int argc = 3;
    static char name[] = "omrivi";
    static char option[] = "-platform";
    static char platform[] = "offscreen";
    static char* argv[] = {name, option, platform, nullptr};
    silenceQtChatter();
    return std::make_unique<Application>(argc, argv);
}

}  // namespace omrivi::app
