/*
 * Runs the event-loop scheduler and the sleep watch against the one QCoreApplication from
 * core_event_loop, and pumps its events with runUntil. The scheduler tests submit work to named
 * queues. That work runs off the main thread and returns a callable, which the tests expect to run
 * on the main thread. Timers come back as unique handles. The sleep tests start a private
 * dbus-daemon as a child process and read its address from the first line it prints. They then
 * send logind's PrepareForSleep signal on that bus through a second connection named fake-logind.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/child_process.hpp"
#include "platform/event_loop_scheduler.hpp"
#include "platform/sleep_watch.hpp"

#include "core_event_loop.hpp"

namespace omrivi::platform {
namespace {

using namespace std::chrono_literals;
using testing::application;
using testing::runUntil;

TEST(EventLoopScheduler, AQueueRunsItsWorkInOrderOffTheMainThread) {
    application();
    EventLoopScheduler scheduler;
    const auto mainThread = std::this_thread::get_id();
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    std::vector<int> order, finished;
    for (int index = 0; index < 3; ++index) {
        scheduler.submit("omrivi.codex", [&, index]() -> MainThreadWork {
            // running++ yields the count before this item began, so any nonzero value means
            // another item of the same queue was still inside its work.
            if (running++ != 0)
                overlapped = true;
            EXPECT_NE(std::this_thread::get_id(), mainThread);
            // The pause widens the window in which a second item of the same queue would overlap,
            // if the queue ran its items in parallel.
            std::this_thread::sleep_for(20ms);
            order.push_back(index);
            --running;
            return [&, index] {
                EXPECT_EQ(std::this_thread::get_id(), mainThread);
                finished.push_back(index);
            };
        });
    }
    ASSERT_TRUE(runUntil([&] { return finished.size() == 3; }));
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(finished, (std::vector<int>{0, 1, 2}));
}

TEST(EventLoopScheduler, DifferentQueuesRunSideBySide) {
    application();
    EventLoopScheduler scheduler;
    std::promise<void> geminiStarted;
    auto started = geminiStarted.get_future();
    bool codexSawGemini = false, done = false;
    scheduler.submit("omrivi.codex", [&]() -> MainThreadWork {
        // Waits up to 10 s for the gemini item to start. If the two queues shared one worker,
        // gemini could only start after this wait ended, and seen would be false.
        const bool seen = started.wait_for(10s) == std::future_status::ready;
        return [&, seen] {
            codexSawGemini = seen;
            done = true;
        };
    });
    scheduler.submit("omrivi.gemini", [&]() -> MainThreadWork {
        geminiStarted.set_value();
        return nullptr;
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_TRUE(codexSawGemini);
}

TEST(EventLoopScheduler, TimersFireOnceAndNeverEarly) {
    application();
    EventLoopScheduler scheduler;
    struct Case {
        Seconds delay;
        Seconds tolerance;
    };
    // The short delay has a 5 ms tolerance and the longer one has 2 s. Both must fire no sooner
    // than the delay itself, and only once.
    for (const Case& c : {Case{0.05s, 0.005s}, Case{0.3s, 2s}}) {
        int fired = 0;
        const auto planned = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point at;
        auto timer = scheduler.schedule(c.delay, c.tolerance, [&] {
            ++fired;
            at = std::chrono::steady_clock::now();
        });
        ASSERT_TRUE(runUntil([&] { return fired > 0; }));
        EXPECT_GE(at - planned, c.delay);
        runUntil([] { return false; }, 0s);
        EXPECT_EQ(fired, 1);
    }
}

TEST(EventLoopScheduler, AStoppedTimerNeverFiresAndAHugeDelayDoesNotWrap) {
    application();
    EventLoopScheduler scheduler;
    bool stoppedFired = false, hugeFired = false, markerFired = false;
    // stopped is dropped before the loop runs at all, so dropping its handle alone must keep it
    // from firing.
    auto stopped = scheduler.schedule(0.01s, 0s, [&] { stoppedFired = true; });
    // 10^12 seconds is far beyond a 32-bit millisecond count. A conversion that wrapped could make
    // this timer fire within the marker's 0.1 s.
    auto huge = scheduler.schedule(Seconds(1e12), 30s, [&] { hugeFired = true; });
    auto marker = scheduler.schedule(0.1s, 0s, [&] { markerFired = true; });
    stopped.reset();
    ASSERT_TRUE(runUntil([&] { return markerFired; }));
    EXPECT_FALSE(stoppedFired);
    EXPECT_FALSE(hugeFired);
}

TEST(EventLoopScheduler, ATimerMayDropItsOwnHandleWhenItFires) {
    application();
    EventLoopScheduler scheduler;
    std::unique_ptr<Timer> handle;
    int fired = 0;
    handle = scheduler.schedule(0.01s, 0s, [&] {
        ++fired;
        // The callback drops the handle of the very timer that is running it, then schedules a
        // replacement into the same variable. A second firing shows that both steps worked.
        handle.reset();
        handle = scheduler.schedule(0.01s, 0s, [&] { ++fired; });
    });
    ASSERT_TRUE(runUntil([&] { return fired == 2; }));
}

TEST(EventLoopScheduler, ShutdownDropsWaitingWorkAndLeavesABusyWorkerBehind) {
    application();
    std::promise<void> release;
    // A shared future, copied into the blocked work, so the worker still holds it after the
    // scheduler's scope has ended.
    auto released = release.get_future().share();
    std::atomic<bool> blockedEnded = false, laterRan = false;
    bool continuationRan = false;
    {
        EventLoopScheduler scheduler;
        std::promise<void> blockedStarted;
        auto started = blockedStarted.get_future();
        scheduler.submit("omrivi.claude", [&, released]() -> MainThreadWork {
            blockedStarted.set_value();
            released.wait();
            blockedEnded = true;
            return [&] { continuationRan = true; };
        });
        scheduler.submit("omrivi.claude", [&]() -> MainThreadWork {
            laterRan = true;
            return nullptr;
        });
        ASSERT_EQ(started.wait_for(10s), std::future_status::ready);
        // With the first claude item still blocked, shutdown gives up after 50 ms and returns
        // false, and the second claude item is still queued behind it.
        EXPECT_FALSE(scheduler.shutdown(50ms));
        // Nothing more is accepted.
        scheduler.submit("omrivi.codex", [&]() -> MainThreadWork {
            laterRan = true;
            return nullptr;
        });
        EXPECT_TRUE(scheduler.shutdown(0ms));
    }
    // The scheduler is destroyed by now. Releasing the future lets the worker it left behind
    // finish its blocked item.
    release.set_value();
    ASSERT_TRUE(runUntil([&] { return blockedEnded.load(); }));
    runUntil([] { return false; }, 0s);
    // The pause and the extra event pass give a stray continuation time to be posted and delivered
    // before the test checks that it never ran.
    std::this_thread::sleep_for(50ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(continuationRan);
    EXPECT_FALSE(laterRan);
}

// A private message bus with a stand-in for logind on it.
class SleepSignals : public ::testing::Test {
  protected:
    void SetUp() override {
        application();
        ChildSpec spec;
        spec.executable = "/usr/bin/dbus-daemon";
        // --print-address=1 makes the daemon write its bus address to standard output, ended by a
        // newline.
        spec.arguments = {"--session", "--nofork", "--print-address=1"};
        try {
            daemon = std::make_unique<ChildProcess>(spec);
        } catch (const std::exception&) {
            GTEST_SKIP() << "dbus-daemon cannot be started";
        }
        std::string output;
        // Reads chunks of up to 4096 bytes, each waiting at most 10 s, until a newline has arrived
        // or a read yields no data.
        while (output.find('\n') == std::string::npos &&
               daemon->readOutput(output, 4096, 10000ms) == ReadStatus::data) {
        }
        ASSERT_NE(output.find('\n'), std::string::npos);
        address = output.substr(0, output.find('\n'));
    }

    void TearDown() override {
        // Drops the named connection that announce opened, before the daemon it points at is
        // ended.
        QDBusConnection::disconnectFromBus("fake-logind");
        if (daemon)
            daemon->end(1000ms);
    }

    void announce(bool starting) {
        // Qt returns the existing connection when one named fake-logind is already open, so a
        // second announce reuses the first.
        auto bus = QDBusConnection::connectToBus(QString::fromStdString(address), "fake-logind");
        ASSERT_TRUE(bus.isConnected());
        bus.registerService("org.freedesktop.login1");
        auto signal = QDBusMessage::createSignal(
            "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        // true announces that the system is about to sleep, false that it has woken.
        signal << starting;
        ASSERT_TRUE(bus.send(signal));
    }

    std::unique_ptr<ChildProcess> daemon;
    std::string address;
};

TEST_F(SleepSignals, PrepareForSleepCallsSleepThenWake) {
    int sleeps = 0, wakes = 0;
    SleepWatch watch([&] { ++sleeps; }, [&] { ++wakes; }, {address});
    ASSERT_TRUE(watch.connected());
    // The true signal must call only the sleep callback, and the false one then only the wake
    // callback.
    announce(true);
    ASSERT_TRUE(runUntil([&] { return sleeps == 1; }));
    EXPECT_EQ(wakes, 0);
    announce(false);
    ASSERT_TRUE(runUntil([&] { return wakes == 1; }));
    EXPECT_EQ(sleeps, 1);
}

TEST(SleepWatchWithoutBus, NeverCallsAnything) {
    application();
    bool called = false;
    SleepWatch watch([&] { called = true; }, [&] { called = true; },
                     {"unix:path=/nonexistent/omrivi-no-bus"});
    // The socket path does not exist, so the watch cannot connect, and neither callback may ever
    // run.
    EXPECT_FALSE(watch.connected());
    runUntil([] { return false; }, 0s);
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace omrivi::platform
