/*
 * Paints one usage row: a title and percentage line, a bar with its fill and pace tick, and a
 * countdown line beneath. The geometry helpers barRect, countdownRect and paceTickRect all derive
 * from the two font line heights and kSpacing, so painting and tooltip hit-testing agree.
 * Time-dependent text is recomputed from bridge_.now() on each call. The bridge's countdownTick
 * signal repaints the row and refreshes its accessible name.
 */
#include "ui/widgets/usage_row.hpp"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "l10n/reset_countdown.hpp"
#include "ui/icons/icons.hpp"
#include "ui/widgets/model_bridge.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/panel_font.hpp"

namespace omrivi::ui {
namespace {

QFont titleFont() {
    return panelFont(10.5);
}
QFont percentFont() {
    return panelFont(13, QFont::DemiBold);
}
QFont resetFont() {
    return panelFont(9.5);
}
constexpr double kResetSymbol = 9;

// Converts a TimePoint to seconds since its epoch as a double, the form the ResetCountdown calls
// take here.
double seconds(TimePoint moment) {
    return std::chrono::duration<double>(moment.time_since_epoch()).count();
}

}  // namespace

UsageRow::UsageRow(const ModelBridge& bridge, std::optional<LimitWindow> window, QString title,
                   QColor accent, QWidget* parent)
    : QWidget(parent),
      bridge_(bridge),
      window_(std::move(window)),
      title_(window_ ? bridge.text(window_->title()) : std::move(title)),
      accent_(accent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height is fixed from sizeHint, so a placeholder row stands exactly as tall as a row with
    // a window.
    setFixedHeight(sizeHint().height());
    connect(&bridge, &ModelBridge::countdownTick, this, [this] {
        update();
        setAccessibleName(title_ + ", " + percentText() + ", " + countdownText());
    });
    setAccessibleName(title_ + ", " + percentText() +
                      (countdownText().isEmpty() ? QString() : ", " + countdownText()));
}

QColor UsageRow::barColor(const std::optional<LimitWindow>& window, const QColor& accent) {
    // Used 89 keeps the accent; from 90 the bar turns orange.
    return window && window->used() > 89 ? PanelColors::orange() : accent;
}

double UsageRow::fillWidth(const std::optional<LimitWindow>& window, double width) {
    if (!window)
        return 0;
    // Example with width 154: 50 % gives 77; 0 % gives the kStub of 4; 120 % gives 184, capped at
    // 154. Only a missing window yields 0, so a placeholder draws no fill.
    return std::min(width, std::max(width * window->used() / 100.0, kStub));
}

double UsageRow::firstLineHeight() const {
    const QFontMetricsF title(titleFont()), percent(percentFont());
    // Uses the larger ascent and the larger descent of the two fonts, so both texts fit on one
    // shared baseline.
    return std::max(title.ascent(), percent.ascent()) +
           std::max(title.descent(), percent.descent());
}

double UsageRow::resetLineHeight() const {
    return QFontMetricsF(resetFont()).height();
}

QSize UsageRow::sizeHint() const {
    const double height = firstLineHeight() + kSpacing + kBarHeight + kSpacing + resetLineHeight();
    // The height always includes the countdown line, even when a window has no reset moment. This
    // keeps every row the same height.
    return {154, static_cast<int>(std::ceil(height))};
}

QSize UsageRow::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

std::optional<double> UsageRow::resetsAt() const {
    return window_ ? window_->resetsAt : std::nullopt;
}

QString UsageRow::percentText() const {
    // A placeholder shows a dash in place of the number.
    return window_ ? QString::number(window_->used()) + "%" : QStringLiteral("—%");
}

QString UsageRow::countdownText() const {
    if (!resetsAt())
        return {};
    // Both the reset moment and the bridge's current moment are passed in seconds; the bridge then
    // turns the result into display text.
    return bridge_.text(ResetCountdown::compact(*resetsAt(), seconds(bridge_.now())));
}

QString UsageRow::countdownTooltip() const {
    if (!resetsAt())
        return {};
    return bridge_.text(ResetCountdown::text(*resetsAt(), seconds(bridge_.now())));
}

std::optional<Pace> UsageRow::pace() const {
    return window_ ? omrivi::pace(*window_, bridge_.now()) : std::nullopt;
}

QString UsageRow::paceText() const {
    const auto found = pace();
    if (!found)
        return {};
    return bridge_.text(paceLine(*found, *window_, bridge_.now()));
}

QString UsageRow::tooltipText() const {
    QStringList lines;
    for (const QString& line : {countdownTooltip(), paceText()})
        if (!line.isEmpty())
            lines.push_back(line);
    // Empty parts are dropped. With neither a reset moment nor a pace the result is empty, and
    // event() then hides the tooltip.
    return lines.join('\n');
}

std::optional<QRectF> UsageRow::paceTickRect() const {
    const auto found = pace();
    if (!found)
        return std::nullopt;
    const QRectF bar = barRect();
    // One point wide, standing a point out of the bar at either edge; kept inside the row.
    const double x = std::clamp(bar.left() + bar.width() * found->expected / 100 - kTickWidth / 2,
                                bar.left(), bar.right() - kTickWidth);
    return QRectF(x, bar.top() - 1, kTickWidth, bar.height() + 2);
}

QRectF UsageRow::barRect() const {
    // The bar spans the whole row width, starting one spacing below the first line.
    return {0, firstLineHeight() + kSpacing, double(width()), double(kBarHeight)};
}

QRectF UsageRow::countdownRect() const {
    const double top = barRect().bottom() + kSpacing;
    return {0, top, double(width()), resetLineHeight()};
}

void UsageRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF titleMetrics(titleFont()), percentMetrics(percentFont());
    // One baseline for both fonts keeps the title and the percentage aligned even though their
    // sizes differ.
    const double baseline = std::max(titleMetrics.ascent(), percentMetrics.ascent());

    const double percentWidth = percentMetrics.horizontalAdvance(percentText());
    painter.setFont(percentFont());
    painter.setPen(DashboardPalette::foreground());
    painter.drawText(QPointF(width() - percentWidth, baseline), percentText());
    painter.setFont(titleFont());
    painter.setPen(DashboardPalette::secondary());
    // The percentage is drawn first at the right edge; the title is elided to leave its width plus
    // 4 points of gap.
    painter.drawText(
        QPointF(0, baseline),
        titleMetrics.elidedText(title_, Qt::ElideRight, std::max(0.0, width() - percentWidth - 4)));

    const QRectF bar = barRect();
    const double radius = bar.height() / 2;
    painter.setPen(Qt::NoPen);
    // The faint track is drawn at full width first; the fill then covers its left part with the
    // same rounded ends.
    painter.setBrush(PanelColors::white(0.09));
    painter.drawRoundedRect(bar, radius, radius);
    if (const double fill = fillWidth(window_, bar.width()); fill > 0) {
        painter.setBrush(barColor(window_, accent_));
        painter.drawRoundedRect(QRectF(bar.topLeft(), QSizeF(fill, bar.height())), radius, radius);
    }

    // Drawn after the fill, so the tick stays visible over the used part.
    if (const auto tick = paceTickRect()) {
        painter.setBrush(PanelColors::white(0.5));
        painter.drawRect(*tick);
    }

    const QString countdown = countdownText();
    if (countdown.isEmpty())
        return;
    const QRectF line = countdownRect();
    const QColor color = PanelColors::withOpacity(DashboardPalette::secondary(), 0.85);
    const QFontMetricsF resetMetrics(resetFont());
    // Centres the 9-point symbol vertically within the countdown line.
    const double symbolTop = line.top() + (line.height() - kResetSymbol) / 2;
    Icons::paint(painter, Symbol::countdown, QRectF(0, symbolTop, kResetSymbol, kResetSymbol),
                 color);
    const double x = kResetSymbol + 4;
    painter.setFont(resetFont());
    painter.setPen(color);
    painter.drawText(QPointF(x, line.top() + resetMetrics.ascent()),
                     resetMetrics.elidedText(countdown, Qt::ElideRight, width() - x));
}

bool UsageRow::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The bar's band reaches halfway into the gaps around it.
        const QRectF band = barRect().adjusted(0, -kSpacing / 2.0, 0, kSpacing / 2.0);
        const QString text = tooltipText();
        // With kSpacing 4, the band reaches 2 points above and below the bar. Outside the band or
        // the countdown line, or with empty text, any tooltip is hidden.
        if ((countdownRect().contains(help->pos()) || band.contains(help->pos())) &&
            !text.isEmpty())
            QToolTip::showText(help->globalPos(), text, this);
        else
            QToolTip::hideText();
        // Consumes every ToolTip event, so QWidget never shows a tooltip of its own for this row.
        return true;
    }
    return QWidget::event(event);
}

}  // namespace omrivi::ui
