/*
 * Wraps a closure in a QAction: triggering the action runs the stored handler, and an empty
 * handler does nothing.
 */
#include "ui/widgets/action_menu_item.hpp"

namespace omrivi::ui {

ActionMenuItem::ActionMenuItem(const QString& title, std::function<void()> handler, QObject* parent)
    : QAction(title, parent), handler_(std::move(handler)) {
    setShortcut({});
    connect(this, &QAction::triggered, this, [this] {
        if (handler_)
            handler_();
    });
}

}  // namespace omrivi::ui
