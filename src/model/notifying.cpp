// Desktop notifications: the outcome of every refresh judged against the remembered events,
// what deserves it announced in the stored language, and the remembered events kept in their
// file once the desktop took them. The judging itself is QuotaEvents::decide and the keeping
// QuotaEvents::Ledger; this part only reads the model and words the events.

#include "l10n/l10n.hpp"
#include "l10n/reset_countdown.hpp"
#include "model/panel_snapshot.hpp"
#include "model/quota_event_memory.hpp"
#include "model/usage_model.hpp"

namespace omrivi {
namespace {

constexpr const char* kSeparator = " · ";

void appendPart(std::string& text, std::string_view part) {
    if (!text.empty())
        text += kSeparator;
    text += part;
}

// The window's identity within its bucket: its length, which stays when a source reorders its
// windows, else its slot.
std::string windowId(const LimitWindow& window, const char* slot) {
    return window.windowDurationMins ? std::to_string(*window.windowDurationMins) : slot;
}

void addWindows(std::vector<QuotaEvents::WindowReading>& windows, const std::string& bucketKey,
                const Bucket& bucket) {
    const std::pair<const std::optional<LimitWindow>*, const char*> slots[] = {
        {&bucket.primary, "primary"}, {&bucket.secondary, "secondary"}};
    for (const auto& [window, slot] : slots) {
        if (!*window)
            continue;
        std::string id = windowId(**window, slot);
        // Two windows of one length in one bucket keep apart by their slots.
        if (!windows.empty() && windows.back().bucket == bucketKey && windows.back().window == id)
            id = slot;
        windows.push_back(
            {bucketKey, id, (*window)->used(), (*window)->resetsAt, (*window)->windowDurationMins});
    }
}

}  // namespace

std::optional<std::string> UsageModel::notificationProblem() const {
    return notifier_ ? notifier_->problem() : std::nullopt;
}

bool UsageModel::notificationsEnabled() const {
    return preferences_.boolean(kNotificationsKey).value_or(true);
}

void UsageModel::setNotifications(bool enabled) {
    preferences_.setBoolean(kNotificationsKey, enabled);
    notifyObservers();
    changed();
}

std::vector<int> UsageModel::notificationThresholds() const {
    if (const auto stored = preferences_.text(kThresholdsKey))
        if (auto parsed = QuotaEvents::parseThresholds(*stored))
            return *parsed;
    return QuotaEvents::kDefaultThresholds;
}

QuotaEvents::SourceReading UsageModel::reading(const std::string& key) const {
    const SourceState current = state(key);
    QuotaEvents::SourceReading result{
        key, !isStale(key), current.failure, current.recoveryCommand, {}, current.signInNeeded};
    if (const auto account = claudeAccount(key)) {
        if (const auto found = claudeBuckets.find(account->id()); found != claudeBuckets.end())
            addWindows(result.windows, "claude", found->second);
        return result;
    }
    for (const auto& bucketKey : bucketKeys(providerOf(key)))
        addWindows(result.windows, bucketKey, buckets.at(bucketKey));
    return result;
}

QuotaEvents::Ledger& UsageModel::ledger() {
    if (!ledger_)
        ledger_.emplace(QuotaEvents::readMemory(notificationMemoryPath_));
    return *ledger_;
}

void UsageModel::writeNotificationMemory() const {
    QuotaEvents::writeMemory(notificationMemoryPath_, ledger_->taken());
}

// Each event goes to the desktop with its ticket; it is remembered as announced only once the
// desktop took it, and until then it is on its way and not sent again.
void UsageModel::announce(const std::string& key) {
    if (!notifier_ || quiet_)
        return;
    const double seconds = std::chrono::duration<double>(now().time_since_epoch()).count();
    const auto decision =
        QuotaEvents::decide(ledger().judged(), reading(key),
                            {notificationsEnabled(), notificationThresholds()}, seconds);
    const auto filed = ledger_->file(decision);
    if (filed.takenChanged)
        writeNotificationMemory();
    for (std::size_t index = 0; index < decision.announce.size(); ++index)
        notifier_->send(notice(decision.announce[index], seconds),
                        [this, alive = std::weak_ptr<int>(alive_), generation = ledgerGeneration_,
                         ticket = filed.tickets[index]](bool taken) {
                            if (!alive.expired())
                                answered(generation, ticket, taken);
                        });
}

void UsageModel::answered(std::uint64_t generation, QuotaEvents::Ledger::Ticket ticket,
                          bool taken) {
    if (generation != ledgerGeneration_ || !ledger_)
        return;
    if (ledger_->answer(ticket, taken))
        writeNotificationMemory();
}

bool UsageModel::announcing() const {
    return ledger_ && ledger_->waiting();
}

void UsageModel::announceAgain() {
    for (const auto& key : sources())
        announce(key);
}

// The source's card title; a Claude account among several also by what tells it apart.
std::string UsageModel::sourceLabel(const std::string& key) const {
    std::string label = PanelSnapshot::title(providerOf(key));
    if (const auto account = claudeAccount(key); account && claudeAccounts.size() > 1)
        label += " (" + PanelSnapshot::accountText(account->info(), language) + ")";
    return label;
}

platform::DesktopNotification UsageModel::notice(const QuotaEvents::Event& event,
                                                 double now) const {
    std::string title = sourceLabel(event.source);
    if (event.kind == QuotaEvents::Kind::signIn) {
        appendPart(title, L10n::text("Bejelentkezés szükséges", language));
        std::string body = L10n::text(event.failure, language);
        if (!event.recoveryCommand.empty())
            body += "\n" + L10n::text("Parancs", language) + ": " + event.recoveryCommand;
        return {title, body};
    }
    const QuotaEvents::WindowReading& window = *event.window;
    // A bucket other than the provider's own is named by its own name.
    if (window.bucket != providerOf(event.source) && !claudeAccount(event.source)) {
        const auto found = buckets.find(window.bucket);
        const bool named = found != buckets.end() && found->second.limitName;
        appendPart(title, named ? L10n::text(*found->second.limitName, language) : window.bucket);
    }
    appendPart(title, L10n::text(LimitWindow{0, window.minutes, std::nullopt}.title(), language));

    std::string body;
    if (event.kind == QuotaEvents::Kind::reset)
        appendPart(body, L10n::text("A keret visszaállt", language));
    appendPart(body, L10n::text(std::to_string(window.used) + "% elhasználva", language));
    if (window.resetsAt)
        appendPart(body, L10n::text(ResetCountdown::text(*window.resetsAt, now), language));
    return {title, body};
}

}  // namespace omrivi
