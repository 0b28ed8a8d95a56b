#pragma once

// The model of the previews: the panel's sample data as read at a moment, with a scheduler
// that runs nothing and a login item that leaves the user's autostart entry alone. The user's
// stored language, display mode and interval apply, as in the program itself.

#include <memory>
#include <string>

class QWidget;

#include "app/modes/idle_services.hpp"
#include "model/usage_model.hpp"

namespace omrivi::app {

struct PreviewModel {
    // `failure`: Gemini signed out, with its command.
    PreviewModel(TimePoint now, bool failure);

    IdleScheduler scheduler;
    IdleLoginItem login;
    std::unique_ptr<UsageModel> model;
};

// Renders `widget` at two pixels a point and writes it to `path` as PNG: the previews' status,
// 1 with "render failed" on standard error when no image could be made. Writing errors throw
// as writePng's do.
int writePreview(QWidget& widget, const std::string& path);

}  // namespace omrivi::app
