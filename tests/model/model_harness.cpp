/*
 * Implements the virtual scheduler, the scripted sources and the fixed test data that the model
 * tests build on. Timers are entries ordered by due time and then by creation order, and they fire
 * only inside advance(). Queued work runs only through runQueue(), and the main-thread part it
 * returns waits until runMain(). settle() alternates the two until nothing is left. FakeSources
 * hands the model closures that record each call and pop the next reply queued for its key.
 * dependencies() wires these fakes, the in-memory preferences and the temporary home paths into a
 * UsageModel.
 */
#include "model/model_harness.hpp"

#include <algorithm>

namespace omrivi::testing {
namespace {

// Holds only the shared liveness flag. Destroying the handle clears the flag, which cancels the
// timer; advance() and liveTimers() then skip it.
class VirtualTimer : public platform::Timer {
  public:
    explicit VirtualTimer(std::shared_ptr<bool> live) : live_(std::move(live)) {}
    ~VirtualTimer() override { *live_ = false; }

  private:
    std::shared_ptr<bool> live_;
};

}  // namespace

// The tolerance is ignored. nextOrder_ breaks ties, so timers due at the same moment fire in the
// order they were scheduled.
std::unique_ptr<platform::Timer> VirtualScheduler::schedule(platform::Seconds delay,
                                                            platform::Seconds,
                                                            std::function<void()> fire) {
    auto live = std::make_shared<bool>(true);
    timers_.push_back(Entry{now_ + std::chrono::duration_cast<TimePoint::duration>(delay),
                            nextOrder_++, std::move(fire), live});
    return std::make_unique<VirtualTimer>(live);
}

void VirtualScheduler::submit(const std::string& queue,
                              std::function<platform::MainThreadWork()> work) {
    // Every submission is logged by queue name, even work that never runs.
    submissions.push_back(queue);
    queues_[queue].push_back(std::move(work));
}

void VirtualScheduler::advance(platform::Seconds by) {
    const TimePoint target = now_ + std::chrono::duration_cast<TimePoint::duration>(by);
    for (;;) {
        // Pruning happens on every pass, because the previous fire() may have dropped other
        // handles.
        std::erase_if(timers_, [](const Entry& entry) { return !*entry.live; });
        const auto next = std::min_element(timers_.begin(), timers_.end(), [](auto& a, auto& b) {
            return std::tie(a.due, a.order) < std::tie(b.due, b.order);
        });
        // A timer due exactly at target still fires; only one due later stops the loop.
        if (next == timers_.end() || next->due > target)
            break;
        // std::max keeps the clock from stepping back if an entry was already overdue.
        now_ = std::max(now_, next->due);
        *next->live = false;
        // Taken out first: firing may drop the handle and plan new timers.
        auto fire = std::move(next->fire);
        timers_.erase(next);
        fire();
    }
    // The clock always ends exactly at target, even when no timer fell due.
    now_ = target;
}

bool VirtualScheduler::runQueue(const std::string& queue) {
    // operator[] creates an empty deque for an unknown name, which settle() will visit from then
    // on.
    auto& pending = queues_[queue];
    if (pending.empty())
        return false;
    auto work = std::move(pending.front());
    pending.pop_front();
    // A returned main-thread part that tests false is dropped instead of queued.
    if (auto then = work())
        main_.push_back(std::move(then));
    return true;
}

void VirtualScheduler::runMain() {
    // The loop re-checks main_ on every turn, so work appended while this loop runs also runs now.
    while (!main_.empty()) {
        auto work = std::move(main_.front());
        main_.pop_front();
        work();
    }
}

void VirtualScheduler::settle() {
    // Each pass runs the main-thread parts and then one item from every queue. runQueue() comes
    // first in the ||, so no queue is skipped. The loop ends after a pass in which main_ was empty
    // and no queue had work.
    for (bool busy = true; busy;) {
        busy = !main_.empty();
        runMain();
        for (auto& [name, pending] : queues_)
            busy = runQueue(name) || busy;
    }
}

std::size_t VirtualScheduler::waiting(const std::string& queue) const {
    // find() keeps this const and adds no entry for an unknown name.
    const auto found = queues_.find(queue);
    return found == queues_.end() ? 0 : found->second.size();
}

std::size_t VirtualScheduler::liveTimers() const {
    return std::count_if(timers_.begin(), timers_.end(), [](auto& entry) { return *entry.live; });
}

FakeSources::Reply FakeSources::success(BucketMap buckets, std::optional<AccountInfo> account) {
    // The closure holds its own copies, so the same reply can run later and gives the same result
    // each time.
    return [buckets, account] { return CodexReader::Result{buckets, account}; };
}

CodexReader::Result FakeSources::reply(const std::string& key) {
    calls.push_back(key);
    auto& pending = replies_[key];
    // A key with nothing queued yields a default Result, though the call is still recorded.
    if (pending.empty())
        return {};
    auto next = std::move(pending.front());
    pending.pop_front();
    return next();
}

SourceOperations FakeSources::operations() {
    return {
        .codex = [this] { return reply("codex"); },
        .claude =
            [this](const ClaudeAccount& account) {
                // The key is "claude:" plus the account id, matching the keys tests queue under.
                // Only the buckets pass on for Claude and Gemini.
                return reply("claude:" + account.id()).buckets;
            },
        .gemini = [this] { return reply("gemini").buckets; },
        .discoverClaudeAccounts =
            [this] {
                // Returns the current accounts vector, so a test can change it between
                // discoveries.
                ++discoveries;
                return accounts;
            },
    };
}

TimePoint startTime() {
    using namespace std::chrono;
    // The millisecond part lets formatting tests see that fractions are dropped.
    return TimePoint(seconds(1772373909) + milliseconds(750));
}

UsageModel::Dependencies ModelHarness::dependencies() {
    // clock reads the scheduler's virtual time. notifier is null, so notifications stay off unless
    // a test substitutes its own.
    return {
        .preferences = preferences.get(),
        .loginItem = &login,
        .scheduler = &scheduler,
        .clock = scheduler.clock(),
        .sources = sources.operations(),
        .diagnosticsDirectory = diagnosticsDirectory(),
        .bundlePath = "/opt/omrivi/bin/omrivi",
        .notifier = nullptr,
        .notificationMemoryPath = notificationMemoryPath(),
    };
}

ClaudeAccount companyAccount() {
    return {"Claude Code-credentials-test", "/tmp/.claude-test", "Ceg", "claude_team"};
}

ClaudeAccount personalAccount() {
    return {"Claude Code-credentials", std::nullopt, "someone@example.com's Organization",
            "claude_max"};
}

LimitWindow window(double usedPercent, std::int64_t minutes) {
    return {usedPercent, minutes, 1789828525};
}

Bucket bucket(const std::string& id, std::optional<LimitWindow> primary,
              std::optional<LimitWindow> secondary) {
    return {id, std::nullopt, primary, secondary};
}

Bucket claudeBucket() {
    return bucket("claude", window(18, 300), window(2, 10080));
}

BucketMap geminiBuckets() {
    return {
        {"gemini", bucket("gemini", window(25.46, 300), window(7.28, 10080))},
        {"gemini:claude-and-gpt-models",
         bucket("gemini:claude-and-gpt-models", window(0, 300), window(0, 10080))},
        {"gemini:gemini-4-argon", bucket("gemini:gemini-4-argon", window(0, 10080))},
    };
}

void TwoAccountModelTest::SetUp() {
    // The accounts are set before make(), so the model is built over both of them.
    harness.sources.accounts = {companyAccount(), personalAccount()};
    model = harness.make();
    model->onChange = [this] { ++changes; };
}

}  // namespace omrivi::testing
