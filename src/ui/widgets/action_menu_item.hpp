#pragma once

// A menu entry that runs its own closure when chosen, once, on the main thread.

#include <QAction>
#include <functional>

namespace omrivi::ui {

class ActionMenuItem : public QAction {
  public:
    ActionMenuItem(const QString& title, std::function<void()> handler, QObject* parent = nullptr);

  private:
    std::function<void()> handler_;
};

}  // namespace omrivi::ui
