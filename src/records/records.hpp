#pragma once

// The plain value records that every reader produces and every consumer reads.

#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace omrivi {

// One usage window of a quota, for example the five-hour or the weekly window.
struct LimitWindow {
    double usedPercent = 0;  // as reported: not clamped, may be negative, above 100 or NaN
    std::optional<std::int64_t> windowDurationMins;
    std::optional<double> resetsAt;  // seconds since 1970, UTC

    int used() const;           // rounded up, clamped to 0..100
    int remaining() const;      // 100 - used
    std::string title() const;  // Hungarian label, translated where shown

    bool operator==(const LimitWindow&) const = default;
};

// One quota with up to two windows.
struct Bucket {
    std::optional<std::string> limitId;
    std::optional<std::string> limitName;
    std::optional<LimitWindow> primary;
    std::optional<LimitWindow> secondary;

    std::vector<LimitWindow> windows() const;
    std::optional<int> used() const;       // worst window: highest used
    std::optional<int> remaining() const;  // worst window: lowest remaining

    bool operator==(const Bucket&) const = default;
};

// What every reader returns. Sorted keys keep printed output stable.
using BucketMap = std::map<std::string, Bucket>;

// The account that a source is signed in to.
struct AccountInfo {
    bool company = false;
    std::optional<std::string> organization;
    std::optional<std::string> plan;

    std::string kind() const;    // "Céges" or "Saját"
    std::string detail() const;  // organization (companies only) and plan, joined by " · "
    std::string label() const;   // the kind, then " · " and the detail when there is one

    // Classifies a Codex plan type into a plan label and the company flag.
    static AccountInfo codex(const std::optional<std::string>& planType,
                             const std::optional<std::string>& workspace);

    bool operator==(const AccountInfo&) const = default;
};

// The error that readers raise: a Hungarian text and, for sign-in problems, a command to run.
struct UsageError : std::exception {
    std::string text;
    std::optional<std::string> recoveryCommand;
    // The user must sign in again. By default whenever there is a command to run; a sign-in
    // error may also come without one (the text names it), and a command may be no sign-in
    // (the install command of a missing tool).
    bool signInNeeded = false;

    explicit UsageError(std::string text, std::optional<std::string> recoveryCommand = {})
        : text(std::move(text)),
          recoveryCommand(std::move(recoveryCommand)),
          signInNeeded(this->recoveryCommand.has_value()) {}
    UsageError(std::string text, std::optional<std::string> recoveryCommand, bool signInNeeded)
        : text(std::move(text)),
          recoveryCommand(std::move(recoveryCommand)),
          signInNeeded(signInNeeded) {}
    const char* what() const noexcept override { return text.c_str(); }
};

// A JSON value that does not have the shape a decoder expects.
struct DecodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using TimePoint = std::chrono::system_clock::time_point;

// The model's bookkeeping of one source key.
struct SourceState {
    bool loading = false;
    std::optional<TimePoint> lastUpdate;
    std::optional<std::string> failure;
    std::optional<std::string> recoveryCommand;
    bool signInNeeded = false;  // the failure asks the user to sign in again
    int failureCount = 0;

    bool operator==(const SourceState&) const = default;
};

// The user-facing description of any error a reader raises.
std::string describe(const std::exception& error);
std::string describe(const std::exception_ptr& error);

}  // namespace omrivi
