// The icon preview mode: the robot's sample sheet as a PNG file, at two pixels a point.

#include "app/modes/modes.hpp"
#include "app/previews/offscreen_gui.hpp"
#include "app/previews/png_file.hpp"
#include "ui/drawing/robot_mark.hpp"

namespace omrivi::app {

int runIconPreview(const ModeRequest& request) {
    const auto application = makeOffscreenApplication();
    writePng(ui::RobotMark::sampleSheet(2), request.path);
    return 0;
}

}  // namespace omrivi::app
