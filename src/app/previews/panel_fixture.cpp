/*
 * Fills a UsageModel with fixed sample accounts, buckets and source states for the panel preview,
 * all timed from a given moment. Each reset is now plus a fixed offset, so the countdowns shown
 * are the same whenever the preview runs. With `failure` set, Gemini gets a signed-out state
 * instead of buckets.
 */
#include "app/previews/panel_fixture.hpp"

#include <chrono>

#include "sources/gemini/gemini_reader.hpp"

namespace omrivi::app {
namespace {

LimitWindow window(double used, std::int64_t minutes, TimePoint now, std::int64_t resetIn) {
    LimitWindow result;
    result.usedPercent = used;
    result.windowDurationMins = minutes;
    // For example, a resetIn of 11400 puts the reset 3 h 10 min after now, stored as a double
    // count of seconds since the epoch.
    result.resetsAt =
        std::chrono::duration<double>((now + std::chrono::seconds(resetIn)).time_since_epoch())
            .count();
    return result;
}

Bucket bucket(std::string id, std::string name, std::optional<LimitWindow> primary,
              std::optional<LimitWindow> secondary = std::nullopt) {
    return {std::move(id), std::move(name), std::move(primary), std::move(secondary)};
}

SourceState updatedAt(TimePoint now) {
    SourceState state;
    state.lastUpdate = now;
    return state;
}

}  // namespace

void loadPanelFixture(UsageModel& model, TimePoint now, bool failure) {
    ClaudeAccount company{"preview-company", "/tmp/.claude-preview", "Fernhollow", "claude_team"};
    ClaudeAccount personal{"preview-personal", std::nullopt, std::nullopt, "claude_max"};
    model.claudeAccounts = {company, personal};
    model.claudeAccountId = company.id();
    model.provider = "codex";
    model.choices.clear();
    model.codexAccount = AccountInfo::codex("business", "Fernhollow");

    // 10080 minutes is a week and 300 is five hours, so the personal account's 93% five-hour
    // window is nearly full.
    model.buckets = {{"codex", bucket("codex", "Codex", window(34, 10080, now, 520000))}};
    model.claudeBuckets = {
        {company.id(),
         bucket("claude", "Claude", window(18, 300, now, 11400), window(41, 10080, now, 300000))},
        {personal.id(),
         bucket("claude", "Claude", window(93, 300, now, 1500), window(62, 10080, now, 200000))},
    };
    // Every source gets a state stamped with `now` as its last update, and the Claude states are
    // keyed by "claude:" plus the account id.
    model.states = {
        {"codex", updatedAt(now)},
        {"claude:" + company.id(), updatedAt(now)},
        {"claude:" + personal.id(), updatedAt(now)},
    };

    if (!failure) {
        model.buckets["gemini"] = bucket("gemini", "Gemini-modellek", window(26, 300, now, 9000),
                                         window(8, 10080, now, 450000));
        model.buckets["gemini:gemini-4-argon"] =
            bucket("gemini:gemini-4-argon", "Gemini 4 Argon", window(0, 10080, now, 450000));
        model.states["gemini"] = updatedAt(now);
        return;
    }
    // With no Gemini buckets, only this state carries the sign-in text and recovery command.
    SourceState signedOut;
    signedOut.failure = GeminiReader::kSignInText;
    signedOut.recoveryCommand = GeminiReader::kRecoveryCommand;
    model.states["gemini"] = signedOut;
}

}  // namespace omrivi::app
