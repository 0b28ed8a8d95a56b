/*
 * Builds the harness model, fills it with the preview's sample data, then puts the bridge and a
 * shown dashboard over that model, in that order because each is built from the layer below;
 * publish, card, render and origin then work on this stack.
 */
#include "panel_fixture.hpp"

#include <QCoreApplication>

#include "app/previews/panel_fixture.hpp"

namespace omrivi::ui::testing {

PanelFixture::PanelFixture(bool failure) {
    model = harness.make();
    app::loadPanelFixture(*model, harness.scheduler.now(), failure);
    bridge = std::make_unique<ModelBridge>(*model);
    dashboard = std::make_unique<Dashboard>(*bridge);
    dashboard->show();
    QCoreApplication::processEvents();
}

void PanelFixture::publish() {
    model->notifyObservers();
    QCoreApplication::processEvents();
}

// Returns the first card whose source matches, or null when no card does.
SourceCard* PanelFixture::card(const std::string& source) const {
    for (auto* card : dashboard->cards())
        if (card->source() == source)
            return card;
    return nullptr;
}

QImage PanelFixture::render() const {
    return Dashboard::render(*dashboard, 2);
}

QPointF PanelFixture::origin(const QWidget* widget) const {
    return widget->mapTo(dashboard.get(), QPoint(0, 0));
}

}  // namespace omrivi::ui::testing
