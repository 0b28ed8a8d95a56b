/*
 * Builds a UsageModel wired to this object's own login item and scheduler, with a clock frozen at
 * `now`, then loads the panel sample into it.
 */
#include "app/preview_model.hpp"

#include "app/panel_fixture.hpp"

namespace omrivi::app {

PreviewModel::PreviewModel(TimePoint now, bool failure) {
    UsageModel::Dependencies dependencies;
    dependencies.loginItem = &login;
    dependencies.scheduler = &scheduler;
    dependencies.clock = [now] { return now; };
    model = std::make_unique<UsageModel>(std::move(dependencies));
    loadPanelFixture(*model, now, failure);
}

}  // namespace omrivi::app
