#pragma once

// The panel's content: one card per source side by side and the settings column to their
// right, on a dark rounded background. Rebuilt from the model after every change it publishes,
// once control has returned to the event loop, so that no control is destroyed while its own
// click is still being handled.

#include <QImage>
#include <QWidget>
#include <functional>

#include "ui/widgets/source_card.hpp"

namespace omrivi::ui {

class ModelBridge;
class SettingsColumn;

class Dashboard : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kPadding = 12;
    static constexpr int kSpacing = 10;
    static constexpr double kRadius = 16;

    explicit Dashboard(ModelBridge& bridge, QWidget* parent = nullptr);

    // Builds the content afresh at once.
    void rebuild();
    // Called after each rebuild with the new fitting size; the window follows it.
    std::function<void(QSize)> onResize;

    static int fittingWidth(int sources);
    // The widget and its children at `scale` pixels a point, on a transparent ground; a null
    // image when none so large can be made.
    static QImage render(QWidget& widget, double scale);
    std::vector<SourceCard*> cards() const;
    SettingsColumn* settings() const { return settings_; }
    // How many rebuilds have run, for the benchmark and the tests.
    int rebuilds() const { return rebuilds_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void scheduleRebuild();

    ModelBridge& bridge_;
    QWidget* content_ = nullptr;
    SettingsColumn* settings_ = nullptr;
    ClipboardShelf clipboards_;
    bool rebuildPending_ = false;
    int rebuilds_ = 0;
};

}  // namespace omrivi::ui
