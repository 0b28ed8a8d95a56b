// The build's picture tool. `omrivi_app_icons --hicolor DIR` renders the application's icon
// into an icon-theme tree: DIR/<n>x<n>/apps/omrivi.png for each size that themes list, and
// DIR/scalable/apps/omrivi.svg from the same drawing. `omrivi_app_icons --tray-sheet FILE`
// renders the tray icon's sample sheet as a PNG file.

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "app/previews/offscreen_gui.hpp"
#include "app/previews/png_file.hpp"
#include "platform/file_io.hpp"
#include "ui/drawing/app_icon.hpp"
#include "ui/drawing/tray_mark.hpp"

namespace {

using omrivi::ui::AppIcon::draw;

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The scalable icon's canvas, in SVG user units.
constexpr int kScalableSide = 256;

// Sets the value of the first `name="..."` in `text`: the generator gives the picture's size in
// millimetres, and icon themes expect plain user units.
void setFirstAttribute(std::string& text, const std::string& name, const std::string& value) {
    const std::string opening = " " + name + "=\"";
    const auto start = text.find(opening);
    if (start == std::string::npos)
        return;
    const auto valueStart = start + opening.size();
    const auto valueEnd = text.find('"', valueStart);
    if (valueEnd != std::string::npos)
        text.replace(valueStart, valueEnd - valueStart, value);
}

std::string scalableIcon() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(kScalableSide, kScalableSide));
    generator.setViewBox(QRect(0, 0, kScalableSide, kScalableSide));
    generator.setTitle(QStringLiteral("Omrivi"));
    {
        QPainter painter(&generator);
        draw(painter, QRectF(0, 0, kScalableSide, kScalableSide));
    }
    std::string svg = bytes.toStdString();
    setFirstAttribute(svg, "width", std::to_string(kScalableSide));
    setFirstAttribute(svg, "height", std::to_string(kScalableSide));
    return svg;
}

void writeHicolor(const std::filesystem::path& root) {
    for (const int side : kIconSizes) {
        const std::filesystem::path folder =
            root / (std::to_string(side) + "x" + std::to_string(side)) / "apps";
        std::filesystem::create_directories(folder);
        omrivi::app::writePng(omrivi::ui::AppIcon::image(side), folder / "omrivi.png");
    }
    const std::filesystem::path scalable = root / "scalable" / "apps";
    std::filesystem::create_directories(scalable);
    omrivi::platform::replaceFile(scalable / "omrivi.svg", scalableIcon(), 0644,
                                  omrivi::platform::AtLink::replaceTarget);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "--hicolor" && mode != "--tray-sheet") {
        std::fprintf(stderr, "usage: %s --hicolor DIR | --tray-sheet FILE\n", argv[0]);
        return 2;
    }
    try {
        const auto application = omrivi::app::makeOffscreenApplication();
        if (mode == "--hicolor")
            writeHicolor(argv[2]);
        else
            omrivi::app::writePng(omrivi::ui::TrayMark::sampleSheet(), argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
