#pragma once

// The panel's flat buttons: an icon and a text (or either alone) on a tinted rounded
// rectangle, never taking the keyboard focus. The refresh, quit, login-items, recovery and
// bucket buttons are all this one control with a different look. A button whose look wraps
// continues its text on further lines, beside its icon, where one line would not fit.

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
    // Too long for one line: false elides the text, true continues it on further lines below
    // the first (the icon stays beside the first) and the button grows by a line each.
    bool wraps = false;
};

class PanelButton : public QAbstractButton {
    Q_OBJECT
  public:
    PanelButton(const QString& text, ButtonLook look, QWidget* parent = nullptr);

    const ButtonLook& look() const { return look_; }
    void setLook(ButtonLook look);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return look_.wraps; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void applySize();
    // The room the text has in a button `width` wide, beside the symbols and the padding.
    double textRoom(double width) const;
    // The text as painted in that room: one line, elided, unless the look wraps.
    QStringList textLines(double room) const;

    ButtonLook look_;
};

}  // namespace omrivi::ui
