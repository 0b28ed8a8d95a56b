#pragma once

// The remembered events in a small file under the XDG state folder, so that a restart never
// repeats a notification. A file that is missing, unreadable or not in the written form counts
// as nothing remembered: like the first run after an install, which announces nothing but a
// needed sign-in.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "model/quota_events.hpp"

namespace omrivi::QuotaEvents {

inline constexpr int kMemoryVersion = 1;
inline constexpr const char* kMemoryFileName = "notifications.json";
// Far more than the remembered windows can fill; a larger file was not written by the program.
inline constexpr std::size_t kMaxMemoryBytes = 256 * 1024;

// $XDG_STATE_HOME/Omrivi/notifications.json (default ~/.local/state/Omrivi).
std::string standardMemoryPath();

nlohmann::json toJson(const Remembered& remembered);
// Nothing remembered for anything but the written form of this version.
Remembered fromJson(const nlohmann::json& document);

Remembered readMemory(const std::string& path);
// Replaces the file atomically, creating its folder; failures are silent (the events stay
// remembered in memory until the program ends).
void writeMemory(const std::string& path, const Remembered& remembered);

}  // namespace omrivi::QuotaEvents
