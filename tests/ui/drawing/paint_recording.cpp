/*
 * Captures where a widget's painting lands without drawing any pixels. recordPainting renders the
 * widget into a RecordingDevice, whose RecordingEngine turns each primitive that leaves ink into a
 * bounding rectangle in device coordinates. Each text item becomes its string and box. Both are
 * appended to the caller's PaintRecord in painting order, and the engine follows the painter's
 * transform, pen and brush through updateState. PaintRecord's helpers then join the texts or unite
 * the shapes.
 */
#include "paint_recording.hpp"

#include <QBrush>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QTextItem>
#include <QTransform>

namespace omrivi::ui::testing {
namespace {

bool leavesInk(const QBrush& brush) {
    if (brush.style() == Qt::NoBrush)
        return false;
    // Gradients and textures count whatever their colour; a plain brush counts only when its
    // colour is not fully transparent.
    return brush.gradient() || brush.style() == Qt::TexturePattern || brush.color().alpha() > 0;
}

// Takes every primitive as it is (claiming every feature, so that the painter neither
// emulates nor converts anything) and writes down where it lands.
class RecordingEngine : public QPaintEngine {
  public:
    explicit RecordingEngine(PaintRecord& record) : QPaintEngine(AllFeatures), record_(record) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }

    void updateState(const QPaintEngineState& state) override {
        // Only the parts the state marks dirty change; the rest keep their last values.
        if (state.state() & DirtyTransform)
            transform_ = state.transform();
        if (state.state() & DirtyPen)
            pen_ = state.pen();
        if (state.state() & DirtyBrush)
            brush_ = state.brush();
    }

    void drawPath(const QPainterPath& path) override {
        if (leavesInk(brush_) || strokes())
            keep(transform_.map(path).boundingRect());
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        // A polyline is never filled, so only its stroke counts.
        const bool filled = mode != PolylineMode && leavesInk(brush_);
        if (filled || strokes())
            keep(transform_.map(QPolygonF(QList<QPointF>(points, points + count))).boundingRect());
    }
    void drawPixmap(const QRectF& target, const QPixmap&, const QRectF&) override {
        keep(transform_.mapRect(target));
    }
    void drawImage(const QRectF& target, const QImage&, const QRectF&,
                   Qt::ImageConversionFlags) override {
        keep(transform_.mapRect(target));
    }
    void drawTiledPixmap(const QRectF& target, const QPixmap&, const QPointF&) override {
        keep(transform_.mapRect(target));
    }
    void drawTextItem(const QPointF& origin, const QTextItem& item) override {
        // The origin is the left end of the baseline, so the box reaches ascent above it and
        // descent below it.
        const QRectF box(origin.x(), origin.y() - item.ascent(), item.width(),
                         item.ascent() + item.descent());
        record_.texts.push_back({item.text(), transform_.mapRect(box)});
    }

  private:
    bool strokes() const { return pen_.style() != Qt::NoPen && leavesInk(pen_.brush()); }
    void keep(const QRectF& bounds) { record_.shapes.push_back(bounds); }

    PaintRecord& record_;
    QTransform transform_;
    QPen pen_;
    QBrush brush_;
};

class RecordingDevice : public QPaintDevice {
  public:
    RecordingDevice(QSize size, PaintRecord& record) : size_(size), engine_(record) {}

    QPaintEngine* paintEngine() const override { return &engine_; }

  protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmWidthMM:
                // At 96 dots per inch, millimetres are pixels × 25.4 / 96, so 960 pixels give 254
                // millimetres.
                return size_.width() * 254 / 960;
            case PdmHeightMM:
                return size_.height() * 254 / 960;
            case PdmNumColors:
                return 0x7fffffff;
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                // With a ratio of 1 this is the scale constant itself.
                return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

  private:
    QSize size_;
    // Mutable because paintEngine is const yet must hand out a writable engine.
    mutable RecordingEngine engine_;
};

}  // namespace

QString PaintRecord::joinedText() const {
    QStringList pieces;
    for (const PaintedText& text : texts)
        pieces.push_back(text.text);
    // Pieces are joined in painting order with single spaces; no texts gives an empty string.
    return pieces.join(' ');
}

QRectF PaintRecord::shapeBounds() const {
    QRectF bounds;
    // Uniting with a null rectangle yields the other one, so an empty record gives a null
    // rectangle.
    for (const QRectF& shape : shapes)
        bounds = bounds.united(shape);
    return bounds;
}

PaintRecord recordPainting(QWidget& widget) {
    PaintRecord record;
    // The device's engine refers to record and fills it while render runs.
    RecordingDevice device(widget.size(), record);
    // An empty region paints the whole widget; with no render flags its background and its
    // children are left out.
    widget.render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    return record;
}

}  // namespace omrivi::ui::testing

// Declared in Qt's namespace so that Google Test finds it by argument-dependent lookup when
// printing a QRectF.
QT_BEGIN_NAMESPACE
void PrintTo(const QRectF& rect, std::ostream* out) {
    *out << "(" << rect.x() << ", " << rect.y() << " " << rect.width() << " × " << rect.height()
         << ")";
}
QT_END_NAMESPACE
