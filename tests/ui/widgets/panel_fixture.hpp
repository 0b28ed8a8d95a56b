#pragma once

// A model on virtual time holding the preview's sample data, with the bridge and the panel
// over it, for tests that look at the panel as the user sees it.

#include <QImage>
#include <memory>

#include "model/model_harness.hpp"
#include "ui/widgets/dashboard.hpp"
#include "ui/widgets/model_bridge.hpp"
#include "ui/widgets/source_card.hpp"

namespace omrivi::ui::testing {

struct PanelFixture {
    explicit PanelFixture(bool failure = false);

    // Rebuilds the panel after the test changed the model's fields directly.
    void publish();
    SourceCard* card(const std::string& source) const;
    // The panel at two pixels a point.
    QImage render() const;
    // The top-left corner of `widget` in the panel, in points.
    QPointF origin(const QWidget* widget) const;

    omrivi::testing::ModelHarness harness;
    std::unique_ptr<UsageModel> model;
    std::unique_ptr<ModelBridge> bridge;
    std::unique_ptr<Dashboard> dashboard;
};

// Every child of `parent` of the given type, in creation order.
template <typename Widget>
std::vector<Widget*> all(const QWidget* parent) {
    std::vector<Widget*> found;
    for (auto* widget : parent->findChildren<Widget*>())
        found.push_back(widget);
    return found;
}

}  // namespace omrivi::ui::testing
