#pragma once

// A model on virtual time: an in-memory preferences store, a fake login item, scripted
// fetches, and a scheduler whose timers fire only when the test moves the time on and whose
// queues run only when the test says so.

#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/usage_model.hpp"
#include "support/temp_home.hpp"

namespace omrivi::testing {

class VirtualScheduler : public platform::Scheduler {
  public:
    explicit VirtualScheduler(TimePoint start) : now_(start) {}

    TimePoint now() const { return now_; }
    Clock clock() {
        return [this] { return now_; };
    }

    std::unique_ptr<platform::Timer> schedule(platform::Seconds delay, platform::Seconds tolerance,
                                              std::function<void()> fire) override;
    void submit(const std::string& queue, std::function<platform::MainThreadWork()> work) override;

    // Moves the time on, firing every timer that falls due on the way in the order of their
    // moments.
    void advance(platform::Seconds by);
    // Runs the oldest work of a queue; its main-thread part waits for runMain(). False when
    // the queue holds none.
    bool runQueue(const std::string& queue);
    // Runs the main-thread parts that the queues have handed over so far, in order.
    void runMain();
    // Runs queues and main-thread parts until nothing is left.
    void settle();

    std::size_t waiting(const std::string& queue) const;
    std::size_t liveTimers() const;
    // The queue names in the order work was submitted to them.
    std::vector<std::string> submissions;

  private:
    struct Entry {
        TimePoint due;
        std::uint64_t order;
        std::function<void()> fire;
        std::shared_ptr<bool> live;
    };

    TimePoint now_;
    std::uint64_t nextOrder_ = 0;
    std::vector<Entry> timers_;
    std::map<std::string, std::deque<std::function<platform::MainThreadWork()>>> queues_;
    std::deque<platform::MainThreadWork> main_;
};

class FakeLoginItem : public platform::LoginItem {
  public:
    platform::LoginStatus status() const override { return current; }
    void enable() override { change(platform::LoginStatus::enabled); }
    void disable() override { change(platform::LoginStatus::notRegistered); }
    bool declinedByUser() const override { return declined; }

    platform::LoginStatus current = platform::LoginStatus::notRegistered;
    // What enable() leads to, for example "requires approval".
    platform::LoginStatus afterEnable = platform::LoginStatus::enabled;
    std::optional<std::string> failure;  // makes enable() and disable() fail with this text
    bool declined = false;               // the user's own entry says not to start at login

  private:
    void change(platform::LoginStatus wanted) {
        if (failure)
            throw std::runtime_error(*failure);
        current = wanted == platform::LoginStatus::enabled ? afterEnable : wanted;
    }
};

// Scripted fetches: each call takes the next reply queued for its source key ("codex",
// "gemini", "claude:" + id), or succeeds with no buckets when none is queued.
class FakeSources {
  public:
    using Reply = std::function<CodexReader::Result()>;

    static Reply success(BucketMap buckets, std::optional<AccountInfo> account = std::nullopt);
    template <typename Error>
    static Reply failure(Error error) {
        return [error]() -> CodexReader::Result { throw error; };
    }

    void queue(const std::string& key, Reply reply) { replies_[key].push_back(std::move(reply)); }
    SourceOperations operations();

    std::vector<ClaudeAccount> accounts{ClaudeAccount::fallback()};
    std::vector<std::string> calls;  // source keys in the order they were fetched
    int discoveries = 0;

  private:
    CodexReader::Result reply(const std::string& key);
    std::map<std::string, std::deque<Reply>> replies_;
};

// 2026-03-01 14:05:09.750 UTC.
TimePoint startTime();

struct ModelHarness {
    std::shared_ptr<platform::MemoryPreferences> preferences =
        std::make_shared<platform::MemoryPreferences>();
    FakeLoginItem login;
    VirtualScheduler scheduler{startTime()};
    FakeSources sources;
    TempHome home;

    std::string diagnosticsDirectory() const { return home.path() + "/share/Omrivi"; }
    std::string notificationMemoryPath() const {
        return home.path() + "/state/Omrivi/notifications.json";
    }
    UsageModel::Dependencies dependencies();
    std::unique_ptr<UsageModel> make() { return std::make_unique<UsageModel>(dependencies()); }
};

// A model over the company and the personal Claude account that counts its published changes.
class TwoAccountModelTest : public ::testing::Test {
  protected:
    void SetUp() override;

    ModelHarness harness;
    std::unique_ptr<UsageModel> model;
    int changes = 0;
};

// Test accounts and buckets.
ClaudeAccount companyAccount();   // "Claude Code-credentials-test", Ceg, claude_team
ClaudeAccount personalAccount();  // "Claude Code-credentials", claude_max
LimitWindow window(double usedPercent, std::int64_t minutes);
Bucket bucket(const std::string& id, std::optional<LimitWindow> primary,
              std::optional<LimitWindow> secondary = std::nullopt);
Bucket claudeBucket();  // 18 % and 2 %
BucketMap
geminiBuckets();  // "gemini" (used 26), "gemini:claude-and-gpt-models", "gemini:gemini-4-argon"

}  // namespace omrivi::testing
