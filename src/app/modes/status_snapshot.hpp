#pragma once

// Reading the panel snapshot that the running monitor keeps, as `omrivi --status` does:
// without the toolkit, and telling a running monitor from one that has gone.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "l10n/language.hpp"
#include "platform/process_identity.hpp"

namespace omrivi::app {

// What was found where the snapshot is kept.
struct SnapshotReading {
    enum class Kind { running, stopped, unreadable, corrupt, unknownVersion };
    Kind kind = Kind::stopped;
    nlohmann::json snapshot;                          // when running
    std::optional<platform::ProcessIdentity> writer;  // when running
    AppLanguage language = AppLanguage::hungarian;
};

// Reads the snapshot at `path`; a missing file or one whose writer has gone reads as stopped.
// The language is the snapshot's own, else the stored preference (`preferencesPath`).
SnapshotReading readSnapshot(const std::string& path, const std::string& preferencesPath);

}  // namespace omrivi::app
