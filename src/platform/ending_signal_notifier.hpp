#pragma once

// The ending signals turned into a call on the main thread's event loop, so that the running
// program can end in order: timers stopped, tools ended, files written.

#include <functional>
#include <memory>

namespace omrivi::platform {

class EndingSignalNotifier {
  public:
    // Create on the main thread once the QCoreApplication exists; one at a time. `onEnding`
    // runs once, for the first ending signal. A further one ends the program at once, its
    // tools' process groups and the locks it holds included.
    explicit EndingSignalNotifier(std::function<void()> onEnding);
    ~EndingSignalNotifier();
    EndingSignalNotifier(const EndingSignalNotifier&) = delete;
    EndingSignalNotifier& operator=(const EndingSignalNotifier&) = delete;

    // Whether the signals are caught.
    bool active() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace omrivi::platform
