#pragma once

// The frameless, translucent window that holds the panel. It draws its own soft shadow in a
// margin around the content, moves when dragged by its background, and hides (never closes)
// on Escape and Ctrl+W; every other key goes on to the widgets and their shortcuts.

#include <QWidget>
#include <functional>

namespace omrivi::ui {

class PanelWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kShadowMargin = 14;
    static constexpr double kCornerRadius = 16;

    explicit PanelWindow(QWidget* parent = nullptr);

    // Puts `content` inside the shadow margin and resizes the window to fit it.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // Resizes to the content's size, keeping the top-left corner in place.
    void fitContent();

    // What Escape, Ctrl+W and the window manager's close do; none: hide the window.
    std::function<void()> onHide;

    // True when the key hides the panel: Escape, or W with Ctrl and no other modifier.
    static bool hidesPanel(int key, Qt::KeyboardModifiers modifiers);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void hidePanel();

    QWidget* content_ = nullptr;
};

}  // namespace omrivi::ui
