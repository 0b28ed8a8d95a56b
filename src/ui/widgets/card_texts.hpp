#pragma once

// What a source card says about its source, derived from the model alone: its title, the
// account subtitle, the status, the tooltip lines and the accessible label. Texts come back in
// Hungarian except where noted, ready for the catalog.

#include <optional>
#include <string>
#include <vector>

#include "model/usage_model.hpp"

namespace omrivi::ui::CardTexts {

// "Claude", "Gemini" or "GPT"; never translated.
std::string title(const std::string& provider);
// "Céges" or "Saját", or the organisation when two or more Claude accounts share the kind.
std::optional<std::string> subtitle(const UsageModel& model, const std::string& source);
// "Frissítés…", "Nincs friss adat" or "Naprakész".
std::string status(const UsageModel& model, const std::string& source);
// Codex and Gemini with more than one bucket get a picker.
bool hasGroups(const UsageModel& model, const std::string& source);
bool selected(const UsageModel& model, const std::string& source);

// The tooltip's lines, already in the model's language.
std::vector<std::string> tooltipLines(const UsageModel& model, const std::string& source);
// The card's accessible label in the model's language.
std::string accessibleLabel(const UsageModel& model, const std::string& source);

// The bucket the picker shows, and the displayed name of a bucket key.
std::string currentGroup(const UsageModel& model, const std::string& provider);
std::string groupName(const UsageModel& model, const std::string& bucketKey);

}  // namespace omrivi::ui::CardTexts
