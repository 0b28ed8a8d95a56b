#pragma once

// The panel snapshot: panel.json beside status.json, everything the panel shows in the stored
// language, for status bars and scripts. The running monitor replaces it after every change
// the model publishes; `omrivi --status` reads it and never asks a source itself. It names its
// writer (process id and start time), so that a reader can tell when the monitor has gone.

#include <nlohmann/json.hpp>
#include <string>

#include "model/usage_model.hpp"
#include "platform/paths.hpp"
#include "platform/process_identity.hpp"

namespace omrivi::PanelSnapshot {

// The format's version; a reader refuses any other.
inline constexpr int kVersion = 1;
inline constexpr const char* kFileName = "panel.json";

// Where the running monitor keeps it: beside status.json in the application-support directory.
inline std::string standardPath() {
    return platform::applicationSupportDirectory() + "/" + kFileName;
}

// The snapshot of `model` at `now`, written by `writer`.
nlohmann::json make(const UsageModel& model, TimePoint now,
                    const platform::ProcessIdentity& writer);

// Replaces the file at `path` atomically (a symbolic link there is replaced, not followed).
// Failures are silent: the previous snapshot, or none, stays.
void write(const std::string& path, const nlohmann::json& snapshot);

// An account as the panel names it: the kind in `language`, then the organisation and plan as
// they came ("Céges · Fernhollow · Team").
std::string accountText(const AccountInfo& account, AppLanguage language);

// The card title of a provider: "GPT" for Codex, "Claude", "Gemini"; never translated.
std::string title(std::string_view provider);

}  // namespace omrivi::PanelSnapshot
