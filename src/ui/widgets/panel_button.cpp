/*
 * Draws a flat rounded button from a ButtonLook: background and border, an optional leading
 * symbol, one or more text lines and an optional trailing symbol. applySize() turns the look into
 * a size policy and fixed or minimum sizes. sizeHint(), heightForWidth() and paintEvent() measure
 * and lay out the same parts. The last two go through textRoom() and textLines(), so the lines
 * measured are the lines drawn.
 */
#include "ui/widgets/panel_button.hpp"

#include "ui/widgets/panel_painting.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace omrivi::ui {

PanelButton::PanelButton(const QString& text, ButtonLook look, QWidget* parent)
    : QAbstractButton(parent), look_(std::move(look)) {
    setText(text);
    // The button takes no keyboard focus and shows a pointing hand.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    applySize();
}

void PanelButton::setLook(ButtonLook look) {
    look_ = std::move(look);
    applySize();
    // updateGeometry() makes the layout ask for the new size hints after the look changes.
    updateGeometry();
    update();
}

// A fixed height, or, for a wrapping text, at least one line's and otherwise as its lines need.
void PanelButton::applySize() {
    // A positive look width fixes the width; a wrapping text makes the height depend on the width.
    QSizePolicy policy(look_.width > 0 ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                       look_.wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(look_.wraps);
    setSizePolicy(policy);
    if (look_.wraps) {
        setMinimumHeight(look_.height);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(look_.height);
    }
    if (look_.width > 0)
        setFixedWidth(look_.width);
}

QSize PanelButton::sizeHint() const {
    // Sums both paddings, the symbol, the gap before the text (only after a symbol), the text's
    // advance and the trailing symbol with its 4-pixel gap. Padding 10, a 16-pixel symbol, spacing
    // 6 and 50 pixels of text give 92. The height is always the look's.
    double width = 2.0 * look_.padding;
    if (look_.symbol)
        width += look_.symbolSide;
    if (!text().isEmpty())
        width += (look_.symbol ? look_.spacing : 0) +
                 QFontMetricsF(look_.font).horizontalAdvance(text());
    if (look_.trailingSymbol)
        width += 4 + look_.trailingSide;
    return {look_.width > 0 ? look_.width : static_cast<int>(std::ceil(width)), look_.height};
}

QSize PanelButton::minimumSizeHint() const {
    // Without a fixed width the button may shrink to its padding alone, and the text is then
    // elided or wrapped.
    return look_.width > 0 ? sizeHint() : QSize(2 * look_.padding, look_.height);
}

int PanelButton::heightForWidth(int width) const {
    if (!look_.wraps)
        return QAbstractButton::heightForWidth(width);
    // Each line after the first adds one line spacing to the look's height; an empty text counts
    // as one line.
    const auto lines = std::max<qsizetype>(1, textLines(textRoom(width)).size());
    const double further = static_cast<double>(lines - 1) * QFontMetricsF(look_.font).lineSpacing();
    return look_.height + static_cast<int>(std::ceil(further));
}

double PanelButton::textRoom(double width) const {
    double room = width - 2.0 * look_.padding;
    if (look_.symbol)
        room -= look_.symbolSide + look_.spacing;
    if (look_.trailingSymbol)
        room -= look_.trailingSide + 4;
    // Never negative, so a very narrow button gives zero room rather than a negative width.
    return std::max(0.0, room);
}

QStringList PanelButton::textLines(double room) const {
    if (text().isEmpty())
        return {};
    const QFontMetricsF metrics(look_.font);
    // Text that fits stays on one line whatever the wrap setting.
    if (metrics.horizontalAdvance(text()) <= room)
        return {text()};
    if (!look_.wraps)
        return {metrics.elidedText(text(), Qt::ElideRight, room)};
    QTextLayout layout(text(), look_.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The line width stays at least one pixel, so zero room still yields lines.
        line.setLineWidth(std::max(1.0, room));
        // Each line is cut from the text and trimmed of the spaces at its break.
        lines.push_back(text().mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

void PanelButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled button is drawn at 45% opacity.
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QRectF bounds = rect();
    paintRoundedPanel(painter, bounds, look_.radius, look_.background, look_.border);

    const QFontMetricsF metrics(look_.font);
    const QStringList lines = textLines(textRoom(bounds.width()));
    double widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const double content = (look_.symbol ? look_.symbolSide : 0) + widest +
                           (look_.symbol && widest > 0 ? look_.spacing : 0);
    // One line without a trailing symbol is centred, as far as the padding allows; several
    // lines, or a line before a trailing symbol, start at the padding.
    const bool centred = !look_.trailingSymbol && lines.size() <= 1;
    double x =
        centred ? std::max<double>(look_.padding, (bounds.width() - content) / 2) : look_.padding;
    // The first line's middle: the button's, unless further lines hang below it.
    const double middle = (lines.size() > 1 ? look_.height : bounds.height()) / 2;
    if (look_.symbol) {
        Icons::paint(painter, *look_.symbol,
                     QRectF(x, middle - look_.symbolSide / 2, look_.symbolSide, look_.symbolSide),
                     look_.color);
        x += look_.symbolSide + look_.spacing;
    }
    painter.setFont(look_.font);
    painter.setPen(look_.color);
    // Centres the span between ascent and descent on `middle`; each further line goes one line
    // spacing lower.
    double baseline = middle + (metrics.ascent() - metrics.descent()) / 2;
    for (const QString& line : lines) {
        painter.drawText(QPointF(x, baseline), line);
        baseline += metrics.lineSpacing();
    }
    if (look_.trailingSymbol) {
        const double side = look_.trailingSide;
        Icons::paint(painter, *look_.trailingSymbol,
                     QRectF(bounds.width() - look_.padding - side, middle - side / 2, side, side),
                     look_.color);
    }
}

}  // namespace omrivi::ui
