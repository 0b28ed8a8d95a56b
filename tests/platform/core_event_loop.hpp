#pragma once

// The process's one QCoreApplication for the platform tests, and running its event loop until
// something has happened.

#include <QCoreApplication>
#include <chrono>
#include <functional>

namespace omrivi::testing {

QCoreApplication& application();

// Runs the event loop until `done` holds, for at most `limit`; returns whether it holds.
bool runUntil(const std::function<bool()>& done,
              std::chrono::seconds limit = std::chrono::seconds(10));

}  // namespace omrivi::testing
