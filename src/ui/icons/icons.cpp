#include "ui/icons/icons.hpp"

#include <QFile>
#include <QImage>
#include <QSvgRenderer>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace omrivi::ui {
namespace {

// The artwork's file in the resources, :/omrivi/icons/<name>.svg.
const char* fileName(Symbol symbol) {
    switch (symbol) {
        case Symbol::eye:
            return "eye";
        case Symbol::menuBar:
            return "menu-bar";
        case Symbol::dock:
            return "dock";
        case Symbol::both:
            return "menu-bar-and-dock";
        case Symbol::clock:
            return "clock";
        case Symbol::globe:
            return "globe";
        case Symbol::loginAtStart:
            return "login-at-start";
        case Symbol::notifications:
            return "notifications";
        case Symbol::gear:
            return "settings";
        case Symbol::refresh:
            return "refresh";
        case Symbol::power:
            return "power";
        case Symbol::warningTriangle:
            return "warning-triangle";
        case Symbol::warningCircle:
            return "warning-circle";
        case Symbol::countdown:
            return "countdown";
        case Symbol::chevronUpDown:
            return "chevron-up-down";
        case Symbol::terminal:
            return "terminal";
        case Symbol::checkmark:
            return "checkmark";
    }
    return "eye";
}

QByteArray readResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A renderer of the SVG text, or none when it does not parse.
std::unique_ptr<QSvgRenderer> rendererOf(const QByteArray& svg) {
    if (svg.isEmpty())
        return nullptr;
    auto renderer = std::make_unique<QSvgRenderer>(svg);
    if (!renderer->isValid())
        return nullptr;
    return renderer;
}

// The symbol's renderer with its strokes and fills in `rgb`: lucide paints in currentColor,
// which is written out as the colour before the SVG is parsed. The panel paints the same few
// symbols in the same few colours at every rebuild, so the renderers are kept; when many
// colours come by, the map starts over rather than grow.
QSvgRenderer* symbolRenderer(Symbol symbol, QRgb rgb) {
    static std::map<std::pair<Symbol, QRgb>, std::unique_ptr<QSvgRenderer>> renderers;
    constexpr std::size_t kKept = 64;

    const auto key = std::make_pair(symbol, rgb);
    if (const auto found = renderers.find(key); found != renderers.end())
        return found->second.get();
    QByteArray svg =
        readResource(QStringLiteral(":/omrivi/icons/%1.svg").arg(QLatin1String(fileName(symbol))));
    svg.replace("currentColor", QColor(rgb).name(QColor::HexRgb).toLatin1());
    auto renderer = rendererOf(svg);
    if (!renderer)
        return nullptr;
    if (renderers.size() >= kKept)
        renderers.clear();
    return renderers.emplace(key, std::move(renderer)).first->second.get();
}

enum class Mark { claude, gemini, gpt };

// The marks carry their colours in their SVG; each is read once.
QSvgRenderer* logoRenderer(Mark mark) {
    static const std::unique_ptr<QSvgRenderer> renderers[] = {
        rendererOf(readResource(QStringLiteral(":/omrivi/logos/ClaudeLogo.svg"))),
        rendererOf(readResource(QStringLiteral(":/omrivi/logos/GeminiLogo.svg"))),
        rendererOf(readResource(QStringLiteral(":/omrivi/logos/GPTLogo.svg"))),
    };
    return renderers[static_cast<int>(mark)].get();
}

// `size` scaled to fit `box` in proportion, centred in it.
QRectF fitted(QSizeF size, const QRectF& box) {
    size.scale(box.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(box.center());
    return target;
}

}  // namespace

namespace Icons {

void paint(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color) {
    if (box.isEmpty() || color.alpha() == 0)
        return;
    QSvgRenderer* renderer = symbolRenderer(symbol, color.rgb());
    if (renderer == nullptr)
        return;
    const QRectF target = fitted(renderer->viewBoxF().size(), box);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (color.alpha() == 255) {
        // Straight onto the device: vectors, as sharp as its pixels allow.
        renderer->render(&painter, target);
    } else {
        // A stroke that ends on another would show the overlap darker at half alpha: the symbol is
        // drawn opaque into a layer of the device's resolution, then laid down at the alpha.
        const QTransform toDevice = painter.deviceTransform();
        const qreal scale = std::max(std::hypot(toDevice.m11(), toDevice.m12()),
                                     std::hypot(toDevice.m21(), toDevice.m22()));
        QImage layer(std::max(1, qRound(target.width() * scale)),
                     std::max(1, qRound(target.height() * scale)),
                     QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter layerPainter(&layer);
            layerPainter.setRenderHint(QPainter::Antialiasing);
            renderer->render(&layerPainter);
        }
        painter.setOpacity(painter.opacity() * color.alphaF());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, layer);
    }
    painter.restore();
}

QPixmap pixmap(Symbol symbol, int size, const QColor& color, qreal devicePixelRatio) {
    const int side = std::max(1, qRound(size * devicePixelRatio));
    QPixmap image(side, side);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, symbol, QRectF(0, 0, side / devicePixelRatio, side / devicePixelRatio), color);
    return image;
}

namespace {

Mark markOf(std::string_view provider) {
    return provider == "claude" ? Mark::claude : provider == "gemini" ? Mark::gemini : Mark::gpt;
}

}  // namespace

bool hasLogo(std::string_view provider) {
    return logoRenderer(markOf(provider)) != nullptr;
}

bool paintLogo(QPainter& painter, std::string_view provider, const QRectF& box) {
    QSvgRenderer* renderer = logoRenderer(markOf(provider));
    if (renderer == nullptr)
        return false;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    renderer->render(&painter, fitted(renderer->viewBoxF().size(), box));
    painter.restore();
    return true;
}

}  // namespace Icons
}  // namespace omrivi::ui
