#pragma once

// The settings column's on/off switch: a 36 × 20 capsule whose knob slides to the right in the
// accent colour when on, with a 0.15-second ease-out between the two looks.

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

namespace omrivi::ui {

class PanelSwitch : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int kDurationMs = 150;

    explicit PanelSwitch(QColor accent, QWidget* parent = nullptr);

    // Sets the shown state without animating, as a rebuilt panel shows the model's value.
    void setOn(bool on);
    QSize sizeHint() const override { return {36, 20}; }
    // 0 off, 1 on; between the two while animating.
    double position() const { return position_; }
    // The value read out to assistive technology, in the panel's language.
    void setValueTexts(QString on, QString off);
    QString valueText() const { return isChecked() ? onText_ : offText_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

  private:
    QColor accent_;
    QString onText_ = QStringLiteral("On");
    QString offText_ = QStringLiteral("Off");
    double position_ = 0;
    QVariantAnimation animation_;
};

}  // namespace omrivi::ui
