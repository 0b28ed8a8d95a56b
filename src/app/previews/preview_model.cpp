#include "app/previews/preview_model.hpp"

#include <QImage>

#include "app/modes/cli_output.hpp"
#include "app/previews/panel_fixture.hpp"
#include "app/previews/png_file.hpp"
#include "ui/widgets/dashboard.hpp"

namespace omrivi::app {

PreviewModel::PreviewModel(TimePoint now, bool failure) {
    UsageModel::Dependencies dependencies;
    dependencies.loginItem = &login;
    dependencies.scheduler = &scheduler;
    dependencies.clock = [now] { return now; };
    model = std::make_unique<UsageModel>(std::move(dependencies));
    loadPanelFixture(*model, now, failure);
}

int writePreview(QWidget& widget, const std::string& path) {
    const QImage image = ui::Dashboard::render(widget, 2);
    if (image.isNull()) {
        printErrorLine("render failed");
        return 1;
    }
    writePng(image, path);
    return 0;
}

}  // namespace omrivi::app
