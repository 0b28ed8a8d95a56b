// The panel preview mode: the panel over its sample data, rendered with no display at two
// pixels a point and written as a PNG file. The user's stored language, display mode and
// interval show, as the panel itself would show them.

#include <QApplication>
#include <algorithm>
#include <chrono>

#include "app/modes/modes.hpp"
#include "app/previews/offscreen_gui.hpp"
#include "app/previews/preview_model.hpp"
#include "platform/preferences.hpp"
#include "platform/settings_preferences.hpp"
#include "ui/widgets/dashboard.hpp"
#include "ui/widgets/model_bridge.hpp"

namespace omrivi::app {

int runPanelPreview(const ModeRequest& request) {
    const auto application = makeOffscreenApplication<QApplication>();
    platform::installStandardPreferences(platform::makeSettingsPreferences());
    const auto& arguments = request.arguments;
    PreviewModel preview(
        std::chrono::system_clock::now(),
        std::find(arguments.begin(), arguments.end(), "--error") != arguments.end());

    ui::ModelBridge bridge(*preview.model);
    ui::Dashboard dashboard(bridge);
    return writePreview(dashboard, request.path);
}

}  // namespace omrivi::app
