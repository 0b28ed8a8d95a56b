#pragma once

// A week of usage history to go with the panel's sample data: every window of every source
// read every five minutes while the machine is awake (it sleeps from one to seven, UTC), used
// in bursts on working hours, resetting when its length is over, and ending at the percentage
// the model holds now. The same seed gives the same week.

#include "model/usage_model.hpp"
#include "platform/history_log.hpp"

namespace omrivi::app {

// Records the week before `now` for each window the model holds into `log`.
void loadHistoryFixture(platform::HistoryLog& log, const UsageModel& model, TimePoint now);

// The moments the fixture leaves out: the machine asleep.
bool asleepInHistoryFixture(TimePoint moment);

}  // namespace omrivi::app
