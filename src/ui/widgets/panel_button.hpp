#pragma once

// The panel's flat buttons: an icon and a text (or either alone) on a tinted rounded
// rectangle, never taking the keyboard focus. The refresh, quit, login-items, recovery and
// bucket buttons are all this one control with a different look.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <optional>

#include "ui/icons/icons.hpp"

namespace omrivi::ui {

struct ButtonLook {
    std::optional<Symbol> symbol;          // before the text
    std::optional<Symbol> trailingSymbol;  // at the far end, after a flexible space
    double symbolSide = 10;
    double trailingSide = 8;
    QFont font;
    QColor color;
    QColor background = Qt::transparent;
    QColor border = Qt::transparent;  // a 1-point line just inside the edge
    double radius = 0;
    int padding = 0;  // left and right
    int height = 22;
    int width = 0;  // 0: as wide as the content
    int spacing = 5;
};

class PanelButton : public QAbstractButton {
    Q_OBJECT
  public:
    PanelButton(const QString& text, ButtonLook look, QWidget* parent = nullptr);

    const ButtonLook& look() const { return look_; }
    void setLook(ButtonLook look);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ButtonLook look_;
};

}  // namespace omrivi::ui
