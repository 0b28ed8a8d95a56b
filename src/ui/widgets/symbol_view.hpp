#pragma once

// One of the panel's icons in a fixed frame: the symbol drawn `side` points square, centred.

#include <QColor>
#include <QWidget>

#include "ui/icons/icons.hpp"

namespace omrivi::ui {

class SymbolView : public QWidget {
    Q_OBJECT
  public:
    // `frameWidth` 0: the frame is as wide as the symbol.
    SymbolView(Symbol symbol, double side, QColor color, int frameWidth = 0,
               QWidget* parent = nullptr);

    Symbol symbol() const { return symbol_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Symbol symbol_;
    double side_;
    QColor color_;
    int frameWidth_;
};

}  // namespace omrivi::ui
