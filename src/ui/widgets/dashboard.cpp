/*
 * Hosts one SourceCard per model source and a SettingsColumn in a fixed-size row, and rebuilds it
 * whole whenever the bridge reports a change. scheduleRebuild merges the change signals into one
 * zero-delay rebuild. Each rebuild deletes the old content first, prunes clipboards_, resizes and
 * reports the new size through onResize.
 */
#include "ui/widgets/dashboard.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTimer>

#include "ui/widgets/model_bridge.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/panel_accessibility.hpp"
#include "ui/widgets/panel_button.hpp"
#include "ui/widgets/panel_painting.hpp"
#include "ui/widgets/settings_column.hpp"

namespace omrivi::ui {

Dashboard::Dashboard(ModelBridge& bridge, QWidget* parent) : QWidget(parent), bridge_(bridge) {
    installPanelAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // SetFixedSize makes the widget follow the content's size hint, so adjustSize after a rebuild
    // fits it to the cards.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(&bridge_, &ModelBridge::changed, this, [this] { scheduleRebuild(); });

    auto* refresh = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    refresh->setContext(Qt::WindowShortcut);
    connect(refresh, &QShortcut::activated, this, [this] { bridge_.refresh(); });
    // Built at once rather than queued, so the widget has content and a size as soon as it exists.
    rebuild();
}

int Dashboard::fittingWidth(int sources) {
    // Outer padding on both sides, each card plus one spacing, then the settings column; two cards
    // add 2 × (kWidth + kSpacing).
    return kPadding + sources * (SourceCard::kWidth + kSpacing) + SettingsColumn::kWidth + kPadding;
}

void Dashboard::scheduleRebuild() {
    if (rebuildPending_)
        return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is tested again because a direct rebuild() in between clears it, which makes
        // the queued call redundant.
        if (rebuildPending_)
            rebuild();
    });
}

void Dashboard::rebuild() {
    rebuildPending_ = false;
    ++rebuilds_;
    // The old content goes first, so that only the recovery buttons built now hold clipboards.
    if (content_) {
        layout()->removeWidget(content_);
        delete content_;
        content_ = nullptr;
    }
    auto* fresh = new QWidget(this);
    auto* row = new QHBoxLayout(fresh);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(kSpacing);
    for (const std::string& source : bridge_.model().sources()) {
        auto* card = new SourceCard(bridge_, source, clipboards_, fresh);
        row->addWidget(card);
    }
    settings_ = new SettingsColumn(bridge_, fresh);
    row->addWidget(settings_);

    // Only the buttons still shown keep their copied state.
    std::erase_if(clipboards_, [](const auto& entry) { return entry.second.use_count() == 1; });

    content_ = fresh;
    layout()->addWidget(content_);
    content_->show();
    layout()->activate();
    adjustSize();
    if (onResize)
        onResize(size());
}

QImage Dashboard::render(QWidget& widget, double scale) {
    widget.ensurePolished();
    if (widget.layout())
        widget.layout()->activate();
    widget.adjustSize();
    // Sized in device pixels and tagged with the ratio, so the widget paints in logical
    // coordinates; a zero size gives a null image, returned as is.
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

std::vector<SourceCard*> Dashboard::cards() const {
    std::vector<SourceCard*> result;
    if (!content_)
        return result;
    // Direct children only, because the cards sit straight in the content widget.
    for (auto* card : content_->findChildren<SourceCard*>(Qt::FindDirectChildrenOnly))
        result.push_back(card);
    return result;
}

void Dashboard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds = rect();
    paintRoundedPanel(
        painter, bounds, kRadius,
        verticalGradient(bounds, DashboardPalette::panelTop(), DashboardPalette::panelBottom()),
        PanelColors::white(0.09));
}

}  // namespace omrivi::ui
