#pragma once

// The one mutable model of the program: every bucket, the refresh state of every source, the
// settings, the refresh timers, and the results of the readers as they arrive. It lives on the
// main thread; only the readers run elsewhere, on one serial queue per source.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "l10n/language.hpp"
#include "model/quota_event_ledger.hpp"
#include "model/quota_events.hpp"
#include "model/source_operations.hpp"
#include "platform/login_item.hpp"
#include "platform/notifier.hpp"
#include "platform/preferences.hpp"
#include "platform/scheduler.hpp"
#include "records/records.hpp"
#include "sources/claude/claude_account.hpp"

namespace omrivi {

using Clock = std::function<TimePoint()>;

class UsageModel {
  public:
    // The display modes, stored and passed around in this form.
    static constexpr const char* kMenuBar = "Menüsáv";
    static constexpr const char* kDock = "Dock";
    static constexpr const char* kBoth = "Mindkettő";

    static constexpr int kDefaultInterval = 5;       // minutes
    static constexpr int kClaudeMinimumMinutes = 5;  // Claude is never asked more often
    static constexpr std::chrono::seconds kClaudeSpacing{300};
    static constexpr std::chrono::seconds kDelayCeiling{1800};
    static constexpr int kMaximumBackOffDoublings = 3;  // factors 1, 2, 4, 8
    static constexpr std::chrono::seconds kMaximumTolerance{30};
    static constexpr std::chrono::seconds kStaleGrace{45};

    // The preferences of the desktop notifications: on or off (default on), and the used
    // percentages that announce a window running low (default "80 95").
    static constexpr const char* kNotificationsKey = "notifications";
    static constexpr const char* kThresholdsKey = "notificationThresholds";

    static constexpr const char* kApprovalMessage =
        "Engedélyezd az Omrivit a Rendszerbeállítások → Általános → Bejelentkezési elemek alatt.";
    static constexpr const char* kLoginFailure = "Az automatikus indulás beállítása nem sikerült: ";

    struct Dependencies {
        platform::Preferences* preferences = nullptr;  // none: the standard store
        platform::LoginItem* loginItem = nullptr;      // required
        platform::Scheduler* scheduler = nullptr;      // required
        Clock clock;                                   // none: the system clock
        SourceOperations sources;
        std::string diagnosticsDirectory;  // empty: the application-support directory
        std::string bundlePath;            // empty: the running executable
        // Where the events worth a notification go; none: nothing is announced or remembered.
        platform::Notifier* notifier = nullptr;
        std::string notificationMemoryPath;  // empty: notifications.json in the state folder
    };

    // Reads the settings from the preferences and discovers the Claude accounts; refreshes
    // nothing until start() or refreshAll().
    explicit UsageModel(Dependencies dependencies);
    ~UsageModel();
    UsageModel(const UsageModel&) = delete;
    UsageModel& operator=(const UsageModel&) = delete;

    // Published fields: the model's operations notify the observers after changing them.
    BucketMap buckets;                            // Codex and Gemini buckets, by bucket key
    std::map<std::string, Bucket> claudeBuckets;  // one per Claude account id
    std::map<std::string, SourceState> states;    // by source key
    std::string mode = kMenuBar;
    int interval = kDefaultInterval;             // minutes
    std::string provider = "codex";              // "codex", "claude" or "gemini"
    std::map<std::string, std::string> choices;  // provider name -> chosen bucket key
    bool loginEnabled = false;
    AppLanguage language = AppLanguage::hungarian;
    std::optional<std::string> loginMessage;  // Hungarian
    std::vector<ClaudeAccount> claudeAccounts;
    std::string claudeAccountId;  // the selected Claude account
    std::optional<AccountInfo> codexAccount;
    // Why the last refresh could not be kept in the usage history (Hungarian), for the
    // diagnostics; none once one is kept again.
    std::optional<std::string> historyFailure;

    // The shell's callback, called after the operations that change what it shows.
    std::function<void()> onChange;
    // True between sleep() and wake(): nothing is refreshed or planned.
    bool sleeping = false;

    // Observers of the published fields (the views), called on the main thread.
    using ObserverId = int;
    ObserverId addObserver(std::function<void()> observer);
    void removeObserver(ObserverId id);
    // Code that writes published fields directly calls this afterwards.
    void notifyObservers();

    // Derived values, computed on each use.
    static std::string providerOf(std::string_view key);
    // "claude" for every Claude key, otherwise the key itself.
    static std::string sourceName(std::string_view key);
    std::string providerName() const;
    std::vector<std::string> sources() const;
    ClaudeAccount claudeAccount() const;
    std::optional<ClaudeAccount> claudeAccount(std::string_view key) const;
    std::string stateKey() const;
    SourceState state(const std::string& key) const;
    std::vector<std::string> bucketKeys(std::string_view provider) const;
    std::optional<std::string> choice(const std::string& provider) const;
    std::optional<Bucket> bucket(std::string_view key) const;
    std::optional<Bucket> current() const;
    std::optional<int> used() const;
    std::optional<int> remaining() const;
    std::optional<TimePoint> lastUpdate() const;
    std::optional<std::string> failure() const;
    int minutes(std::string_view key) const;
    bool isStale(const std::string& key) const;
    bool stale() const;
    std::optional<AccountInfo> account(std::string_view key) const;
    std::optional<AccountInfo> account() const;
    bool loading() const;
    // The model's clock: the views' countdowns read it, so virtual time reaches them too.
    TimePoint now() const;

    // Settings, called by the presentation.
    void select(const std::string& key);
    void choose(const std::string& key);
    void setMode(const std::string& mode);
    void setInterval(int minutes);
    void setLanguage(AppLanguage language);
    void setLogin(bool enabled);
    // At the first start: switches launch at login on once and remembers it ("loginConfigured")
    // when that worked, so that it is never switched on again automatically. An entry in which
    // the user declined it counts as set up and stays as it is.
    void setUpLoginOnce();
    void discoverClaudeAccounts();

    // Desktop notifications: whether they are sent (remembered events are kept either way),
    // and the thresholds, both read afresh from the preferences at every use, so that a change
    // made in the file holds from the next refresh on.
    bool notificationsEnabled() const;
    // One line on why the desktop cannot show the notifications; none while nothing is known
    // to be wrong, or without a notifier.
    std::optional<std::string> notificationProblem() const;
    void setNotifications(bool enabled);
    std::vector<int> notificationThresholds() const;
    std::string notificationMemoryPath() const { return notificationMemoryPath_; }
    // Whether notifications sent still wait for the desktop's answer.
    bool announcing() const;
    // Judges the current figures of every source again, so that what the desktop did not take
    // goes out again (called when the desktop's notification service appears).
    void announceAgain();

    // A quiet model refreshes and publishes its fields but speaks for nobody: it announces
    // nothing, keeps no remembered events and writes no diagnostics snapshot. A monitor is
    // quiet while another monitor of the same user polls. Speaking again reads the remembered
    // events afresh (the other monitor may have announced some meanwhile) and writes the
    // diagnostics snapshot.
    void setQuiet(bool quiet);
    bool quiet() const { return quiet_; }

    // Refreshing.
    void start();
    void refreshAll();
    void refresh(const std::string& key);
    void schedule(const std::string& key);
    void stopTimers();
    // The system is about to sleep: every timer stops and nothing is refreshed until wake(),
    // which refreshes every source.
    void sleep();
    void wake();

    // The diagnostics snapshot: what writeDiagnostics() writes, and where.
    nlohmann::json diagnostics() const;
    void writeDiagnostics() const;
    std::string diagnosticsPath() const;

    // What the scheduling has planned, for inspection.
    struct PlannedTimer {
        platform::Seconds delay;
        platform::Seconds tolerance;
    };
    std::optional<PlannedTimer> plannedTimer(const std::string& key) const;
    std::optional<TimePoint> nextRequest(const std::string& accountId) const;

    // The queue that runs the fetches of a source name.
    static std::string queueName(std::string_view source);

  private:
    struct Outcome {
        std::optional<BucketMap> buckets;
        std::exception_ptr error;
        std::optional<AccountInfo> info;  // Codex only
    };
    struct PendingTimer {
        std::unique_ptr<platform::Timer> handle;
        PlannedTimer planned;
    };

    static Outcome fetch(const SourceOperations& operations, const std::string& source,
                         const std::optional<ClaudeAccount>& account);
    void finish(const std::string& key, const std::optional<ClaudeAccount>& account,
                Outcome outcome);
    void fileBuckets(const std::string& key, const std::optional<ClaudeAccount>& account,
                     BucketMap fetched, std::optional<AccountInfo> info);
    void fileFailure(SourceState& state, const std::optional<ClaudeAccount>& account,
                     const std::exception_ptr& error);
    void changed();
    // Judges the outcome just filed for `key` and sends what deserves a notification.
    void announce(const std::string& key);
    QuotaEvents::Ledger& ledger();
    // The desktop's answer for an announcement sent with `ticket` by the ledger of `generation`.
    void answered(std::uint64_t generation, QuotaEvents::Ledger::Ticket ticket, bool taken);
    void writeNotificationMemory() const;
    QuotaEvents::SourceReading reading(const std::string& key) const;
    // The event in the stored language; `now` in seconds since 1970.
    platform::DesktopNotification notice(const QuotaEvents::Event& event, double now) const;
    std::string sourceLabel(const std::string& key) const;

    platform::Preferences& preferences_;
    platform::LoginItem& loginItem_;
    platform::Scheduler& scheduler_;
    Clock clock_;
    std::shared_ptr<const SourceOperations> operations_;
    std::string diagnosticsDirectory_;
    std::string bundlePath_;
    platform::Notifier* notifier_;
    std::string notificationMemoryPath_;
    // Read from the file at the first outcome, then kept here and written after every change
    // to what the desktop took; read afresh whenever the model starts speaking again, which
    // also begins a new generation whose answers alone count.
    std::optional<QuotaEvents::Ledger> ledger_;
    std::uint64_t ledgerGeneration_ = 0;
    bool quiet_ = false;

    std::map<std::string, PendingTimer> timers_;
    std::map<std::string, TimePoint> claudeNextRequest_;
    std::vector<std::pair<ObserverId, std::function<void()>>> observers_;
    ObserverId nextObserver_ = 0;
    // Work on the queues finds the model through this; it is gone once the model is.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace omrivi
