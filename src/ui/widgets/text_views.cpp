/*
 * Two text widgets that measure with the font of their TextStyle. TextLine reports its natural
 * width but accepts any width. When painted narrower, it shrinks the font down to minimumScale and
 * then elides. TextBlock wraps through QTextLayout. Its heightForWidth and its paint both use
 * lines(), so the height a layout reserves matches the lines drawn.
 */
#include "ui/widgets/text_views.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace omrivi::ui {
namespace {

// Subtracts a millionth first, so a measurement carrying float noise just above a whole number,
// such as 12.0000001, rounds to 12 rather than 13.
int ceilToInt(double value) {
    return static_cast<int>(std::ceil(value - 1e-6));
}

}  // namespace

TextLine::TextLine(const QString& text, TextStyle style, double minimumScale, QWidget* parent)
    : QWidget(parent), text_(text), style_(std::move(style)), minimumScale_(minimumScale) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize TextLine::sizeHint() const {
    const QFontMetricsF metrics(style_.font);
    return {ceilToInt(metrics.horizontalAdvance(text_)), ceilToInt(metrics.height())};
}

QSize TextLine::minimumSizeHint() const {
    // The minimum width is 0, so a layout may squeeze the line below its text; paintEvent then
    // shrinks and elides it.
    return {0, sizeHint().height()};
}

int TextLine::ascent() const {
    return ceilToInt(QFontMetricsF(style_.font).ascent());
}

void TextLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = style_.font;
    const double natural = QFontMetricsF(font).horizontalAdvance(text_);
    if (natural > width() && natural > 0) {
        // Example: natural 100, width 90, minimumScale 0.85 gives scale 0.9, so a 10 pt font
        // becomes 9 pt. At width 80 the scale 0.8 is raised to 0.85, and the still-too-wide text
        // is elided below.
        const double scale = std::max(minimumScale_, width() / natural);
        font.setPointSizeF(font.pointSizeF() * scale);
    }
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(style_.color);
    // Shrunk text keeps the full-size baseline, as the neighbours aligned to it expect.
    const double baseline = QFontMetricsF(style_.font).ascent();
    painter.drawText(QPointF(0, baseline), metrics.elidedText(text_, Qt::ElideRight, width()));
}

TextBlock::TextBlock(const QString& text, TextStyle style, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), style_(std::move(style)), maxLines_(maxLines) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

std::vector<TextBlock::Line> TextBlock::lines(int width) const {
    std::vector<Line> result;
    const QFontMetricsF metrics(style_.font);
    QTextLayout layout(text_, style_.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Keeps every line at least 1 wide, so a zero or negative width still lets the layout
        // advance.
        line.setLineWidth(std::max(1, width));
        // On the line numbered maxLines, the rest of the text is taken whole (mid with -1), its
        // whitespace is collapsed, it is elided to the width, and the loop stops. With maxLines 0
        // this never happens.
        const bool last = maxLines_ > 0 && static_cast<int>(result.size()) + 1 == maxLines_;
        QString piece = text_.mid(line.textStart(), last ? -1 : line.textLength());
        if (last)
            piece = metrics.elidedText(piece.simplified(), Qt::ElideRight, width);
        // Stores the baseline: the line's index times lineSpacing, plus the ascent.
        result.push_back({piece.trimmed(), y + metrics.ascent()});
        y += metrics.lineSpacing();
        if (last)
            break;
    }
    layout.endLayout();
    return result;
}

int TextBlock::heightForWidth(int width) const {
    const QFontMetricsF metrics(style_.font);
    const auto count = std::max<std::size_t>(1, lines(width).size());
    // Counts at least one line, so empty text still takes one line's height. Example: 3 lines,
    // lineSpacing 14 and height 13 give 2·14 + 13 = 41.
    return ceilToInt((count - 1) * metrics.lineSpacing() + metrics.height());
}

QSize TextBlock::sizeHint() const {
    const QFontMetricsF metrics(style_.font);
    const int natural = ceilToInt(metrics.horizontalAdvance(text_));
    // Without wrapping, the natural width holds the text on one line.
    return {natural, heightForWidth(natural)};
}

QSize TextBlock::minimumSizeHint() const {
    return {0, ceilToInt(QFontMetricsF(style_.font).height())};
}

void TextBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(style_.font);
    painter.setPen(style_.color);
    for (const Line& line : lines(width()))
        painter.drawText(QPointF(0, line.y), line.text);
}

}  // namespace omrivi::ui
