// The history preview mode: the history window of a source of the panel's sample data over a
// week of sample history, kept in memory, rendered with no display at two pixels a point and
// written as a PNG file. `--source KEY` picks the source (default: the personal Claude
// account, both of whose windows are drawn).

#include <QApplication>
#include <chrono>

#include "app/modes/cli_options.hpp"
#include "app/modes/modes.hpp"
#include "app/previews/history_fixture.hpp"
#include "app/previews/offscreen_gui.hpp"
#include "app/previews/preview_model.hpp"
#include "platform/history_store.hpp"
#include "platform/preferences.hpp"
#include "platform/settings_preferences.hpp"
#include "ui/widgets/history_window.hpp"
#include "ui/widgets/model_bridge.hpp"

namespace omrivi::app {

int runHistoryPreview(const ModeRequest& request) {
    const auto application = makeOffscreenApplication<QApplication>();
    platform::installStandardPreferences(platform::makeSettingsPreferences());
    bool missing = false;
    const std::string source =
        optionValue(request.arguments, "--source", missing).value_or("claude:preview-personal");

    const TimePoint now = std::chrono::system_clock::now();
    PreviewModel preview(now, false);
    platform::HistoryStore history(platform::HistoryStore::kMemory);
    loadHistoryFixture(history, *preview.model, now);

    ui::ModelBridge bridge(*preview.model);
    ui::HistoryWindow window(bridge, source, [&history](const platform::HistoryQuery& query) {
        return history.entries(query);
    });
    return writePreview(window, request.path);
}

}  // namespace omrivi::app
