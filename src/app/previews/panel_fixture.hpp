#pragma once

// The sample data of the panel preview: two Claude accounts of the Fernhollow organisation's
// people, a business Codex account and Gemini, either with two quota groups or signed out.

#include "model/usage_model.hpp"

namespace omrivi::app {

// Replaces the model's data (not its settings) with the sample, as read at `now`.
void loadPanelFixture(UsageModel& model, TimePoint now, bool failure);

}  // namespace omrivi::app
