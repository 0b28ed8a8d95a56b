#pragma once

// One usage window on a card: its title and percentage, a bar with a tick where even spending
// would stand by now, and the time left until it resets; without a window, an empty
// placeholder of the same height. Over the bar and the countdown, a tooltip tells the time left
// and the pace.

#include <QWidget>
#include <optional>

#include "model/pace.hpp"
#include "records/records.hpp"

namespace omrivi::ui {

class ModelBridge;

class UsageRow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kBarHeight = 4;
    static constexpr int kSpacing = 4;
    static constexpr double kStub = 4;  // the least a used bar shows, even at 0 %
    static constexpr double kTickWidth = 1;

    // `title` is the displayed title of a placeholder; a window brings its own.
    UsageRow(const ModelBridge& bridge, std::optional<LimitWindow> window, QString title,
             QColor accent, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Orange from 90 % used, otherwise the accent.
    static QColor barColor(const std::optional<LimitWindow>& window, const QColor& accent);
    // The used part of a bar `width` long.
    static double fillWidth(const std::optional<LimitWindow>& window, double width);

    QString percentText() const;
    QString countdownText() const;  // compact, empty without a reset moment
    QString countdownTooltip() const;
    // The window's pace at the model's moment; none without one.
    std::optional<Pace> pace() const;
    QString paceText() const;  // empty without a pace
    // The countdown's long form and the pace, one a line.
    QString tooltipText() const;
    QRectF barRect() const;
    // Where the pace tick stands; none without a pace.
    std::optional<QRectF> paceTickRect() const;
    QRectF countdownRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    double firstLineHeight() const;
    double resetLineHeight() const;
    std::optional<double> resetsAt() const;

    const ModelBridge& bridge_;
    std::optional<LimitWindow> window_;
    QString title_;
    QColor accent_;
};

}  // namespace omrivi::ui
