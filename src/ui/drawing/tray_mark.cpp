#include "ui/drawing/tray_mark.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <array>
#include <cmath>

#include "ui/drawing/robot_mark.hpp"

namespace omrivi::ui::TrayMark {
namespace {

// Where the parts go in a square of `pixels` device pixels, in those pixels. The pill's edges
// fall on whole pixels so that they stay sharp at the tray's small sizes.
struct Layout {
    std::optional<QRectF> robot;  // the robot's square; none in the smallest squares
    QRectF pill;
    double gap = 0;  // the clear band over the pill, so that the robot never touches it
    double rim = 1;  // the dark band around the robot, or along the edge of a pill alone
};

Layout layoutFor(int pixels) {
    if (pixels < kSmallestWithRobot) {
        const int height = std::max(1, pixels - 2);
        return {std::nullopt, QRectF(0, (pixels - height) / 2, pixels, height), 0, 1};
    }
    const int pillHeight = qRound(pixels * 0.45);
    const double gap = std::max(1.0, pixels / 22.0);  // a pixel at the tray's usual 22
    // The pill and the clear band around it cover the frame's bottom bar and stop just under
    // the mouth, which keeps the robot as large as the square allows with its face whole.
    using namespace RobotMark;
    const double underMouth = 1 - kMouthBottom / kGrid;
    const double side =
        std::min<double>(pixels, std::floor((pixels - pillHeight - gap) / underMouth));
    // The frame's left and top edges on pixel boundaries: its thin bars then cover one whole
    // pixel rather than two halves.
    const double frameLeft = kFrameLeft / kGrid * side;
    const double frameTop = (1 - kFrameTop / kGrid) * side;
    const double left = std::round((pixels - side) / 2 + frameLeft) - frameLeft;
    const double top = std::round(frameTop) - frameTop;
    return {QRectF(left, top, side, side), QRectF(0, pixels - pillHeight, pixels, pillHeight), gap,
            std::max(1.0, std::round(pixels / 24.0))};
}

QPainterPath pillPath(const QRectF& pill, bool alone) {
    const double radius = alone ? pill.height() * 0.3 : pill.height() / 2;
    QPainterPath path;
    path.addRoundedRect(pill, radius, radius);
    return path;
}

// DejaVu's digits stand this much of the font's pixel size.
constexpr double kDigitHeight = 0.73;

// Bold and semi-condensed (DejaVu Sans Condensed Bold where installed), so that three digits
// fit across the smallest squares; elsewhere the nearest bold face.
QFont digitFont(double pixelSize) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setStretch(QFont::SemiCondensed);
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    return font;
}

// The largest whole pixel size at which the label fits the pill's height and, where it can,
// its width: text at whole pixel sizes keeps its hinting. Three digits in the smallest squares
// may need more than a smaller size gives; they are narrowed while drawing.
QFont labelFont(const QString& text, const QRectF& room) {
    const int largest = std::max(1, qRound(room.height() / kDigitHeight));
    const int smallest = std::max(1, qRound(largest * 0.75));
    QFont font = digitFont(largest);
    for (int size = largest; size >= smallest; --size) {
        font = digitFont(size);
        const QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
        if (ink.width() <= room.width() && ink.height() <= room.height())
            break;
    }
    return font;
}

// The label centred on the pill by its ink, on a whole-pixel baseline, a little further in from
// the pill's ends where they have a dark `edge` this wide.
void drawLabel(QPainter& painter, const QRectF& pill, const QString& text, double edge = 0) {
    const double across = std::max(1.0, pill.height() * 0.14) + edge / 2;
    const double above = std::max(1.0, std::round(pill.height() * 0.12));
    const QRectF room = pill.adjusted(across, above, -across, -above);
    const QFont font = labelFont(text, room);
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
    const double squeeze = ink.width() > room.width() ? room.width() / ink.width() : 1.0;
    const double baseline = std::round(pill.center().y() - (ink.top() + ink.bottom()) / 2);
    painter.save();
    painter.translate(pill.center().x(), 0);
    painter.scale(squeeze, 1);
    painter.setFont(font);
    painter.setPen(digitColor());
    painter.drawText(QPointF(-(ink.left() + ink.right()) / 2, baseline), text);
    painter.restore();
}

}  // namespace

QColor pillColor(RobotMood mood) {
    if (mood == RobotMood::unknown)
        return QColor(160, 160, 160);
    return Mood::color(mood, Appearance::dark);
}

QColor rimColor() {
    return QColor(24, 24, 24);
}

QColor digitColor() {
    return QColor(22, 22, 22);
}

QString label(std::optional<int> used) {
    if (!used)
        return QString(QChar(0x2014));
    return QString::number(std::clamp(*used, 0, 100));
}

void draw(QPainter& painter, const QRectF& square, RobotMood mood, std::optional<int> used) {
    const double side = std::min(square.width(), square.height());
    const int pixels = std::max(1, qRound(side * painter.deviceTransform().m11()));
    const Layout layout = layoutFor(pixels);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.translate(square.center().x() - side / 2, square.center().y() - side / 2);
    painter.scale(side / pixels, side / pixels);
    const QPainterPath pill = pillPath(layout.pill, !layout.robot);
    if (layout.robot) {
        // The robot is drawn above the pill and the clear band over it. Nothing tells the bar's
        // colour, so it brings its own contrast: a white frame, which reads on a dark bar,
        // around a dark face and inside a dark band, which read on a light one.
        painter.setClipRect(QRectF(0, 0, pixels, layout.pill.top() - layout.gap));
        RobotMark::drawBacking(painter, *layout.robot, rimColor(), layout.rim, rimColor());
        RobotMark::draw(painter, *layout.robot, RobotMark::colors(mood, Appearance::dark));
        painter.setClipping(false);
        painter.fillPath(pill, pillColor(mood));
        drawLabel(painter, layout.pill, label(used));
    } else {
        // The pill alone is the whole picture: it takes the robot's dark edge, in the margin
        // that its digits leave anyway, and they keep a step further from its ends.
        painter.fillPath(pill, rimColor());
        const double rim = layout.rim;
        painter.fillPath(pillPath(layout.pill.adjusted(rim, rim, -rim, -rim), true),
                         pillColor(mood));
        drawLabel(painter, layout.pill, label(used), rim);
    }
    painter.restore();
}

QImage image(RobotMood mood, std::optional<int> used, int side, double devicePixelRatio) {
    QImage result(side, side, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    const double points = side / devicePixelRatio;
    draw(painter, QRectF(0, 0, points, points), mood, used);
    return result;
}

QIcon icon(RobotMood mood, std::optional<int> used) {
    QIcon result;
    for (const int side : kIconSizes)
        result.addPixmap(QPixmap::fromImage(image(mood, used, side)));
    return result;
}

namespace {

constexpr std::array kSheetSizes{16, 22, 24, 32, 48};
constexpr std::array<std::optional<int>, 7> kSheetValues{0, 7, 42, 64, 88, 100, std::nullopt};
constexpr int kMagnified = 3;
constexpr int kMargin = 16, kLabelWidth = 56, kHeader = 24, kRowGap = 12;
constexpr int kPlainColumn = 60, kMagnifiedColumn = kMagnified * 48 + 16, kSectionGap = 24;

int bandHeight() {
    int height = kHeader;
    for (const int size : kSheetSizes)
        height += kMagnified * size + kRowGap;
    return height + kMargin;
}

void drawSheetText(QPainter& painter, const QString& text, QPointF baseline, const QColor& color) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(baseline, text);
}

void drawSheetBand(QPainter& painter, const QColor& bar, int top) {
    painter.fillRect(QRect(0, top, painter.device()->width(), bandHeight()), bar);
    const QColor text = bar.lightness() > 100 ? QColor(0x10, 0x10, 0x10) : QColor(0xc0, 0xc0, 0xc0);
    const int plainLeft = kMargin + kLabelWidth;
    const int magnifiedLeft = plainLeft + kPlainColumn * int(kSheetValues.size()) + kSectionGap;
    for (std::size_t column = 0; column < kSheetValues.size(); ++column) {
        const std::optional<int> used = kSheetValues[column];
        const QString name =
            used ? QString::number(*used) + QLatin1Char('%') : QStringLiteral("none");
        drawSheetText(painter, name, QPointF(plainLeft + kPlainColumn * double(column), top + 18),
                      text);
        drawSheetText(painter, name,
                      QPointF(magnifiedLeft + kMagnifiedColumn * double(column), top + 18), text);
    }
    int y = top + kHeader;
    for (const int size : kSheetSizes) {
        drawSheetText(painter, QString::number(size) + QStringLiteral(" px"),
                      QPointF(kMargin, y + 14), text);
        for (std::size_t column = 0; column < kSheetValues.size(); ++column) {
            const std::optional<int> used = kSheetValues[column];
            const RobotMood mood = Mood::resolve(used ? std::optional<int>(100 - *used) : used);
            const QImage picture = image(mood, used, size);
            painter.drawImage(QPoint(plainLeft + kPlainColumn * int(column), y), picture);
            painter.drawImage(QRect(magnifiedLeft + kMagnifiedColumn * int(column), y,
                                    kMagnified * size, kMagnified * size),
                              picture);
        }
        y += kMagnified * size + kRowGap;
    }
}

}  // namespace

QImage sampleSheet() {
    const int width = kMargin + kLabelWidth + kPlainColumn * int(kSheetValues.size()) +
                      kSectionGap + kMagnifiedColumn * int(kSheetValues.size()) + kMargin;
    QImage sheet(width, int(std::size(kSampleBars)) * bandHeight(),
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::TextAntialiasing);
    int top = 0;
    for (const QRgb bar : kSampleBars) {
        drawSheetBand(painter, QColor(bar), top);
        top += bandHeight();
    }
    return sheet;
}

}  // namespace omrivi::ui::TrayMark
