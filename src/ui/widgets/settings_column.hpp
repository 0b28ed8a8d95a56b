#pragma once

// The panel's settings column: display mode, refresh interval and language as rows of
// segments, launch at login as a switch, a failed login change with the button to the
// autostart settings, and at the bottom the refresh button, the version and the quit button.

#include <QAbstractButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "ui/icons/icons.hpp"

namespace omrivi::ui {

class ModelBridge;
class PanelButton;

// The rounded, faintly lit background that holds a row's segments.
class SegmentGroup : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// One choice of a settings row: a title or an icon, brighter with an accent border when it is
// the chosen one.
class Segment : public QAbstractButton {
    Q_OBJECT
  public:
    Segment(const QString& title, std::optional<Symbol> symbol, const QString& tooltip,
            bool selected, QColor accent, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void activate() { click(); }
    QSize sizeHint() const override { return {40, 22}; }
    QSize minimumSizeHint() const override { return {10, 22}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<Symbol> symbol_;
    bool selected_;
    QColor accent_;
};

class SettingsColumn : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 236;
    static constexpr int kPadding = 10;
    static constexpr double kRadius = 12;

    explicit SettingsColumn(ModelBridge& bridge, QWidget* parent = nullptr);

    PanelButton* refreshButton() const { return refresh_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Choice {
        QString title;
        std::optional<Symbol> symbol;
        QString tooltip;
        bool selected;
        std::function<void()> action;
    };
    QWidget* settingsRow(const QString& title, Symbol symbol, const std::vector<Choice>& choices);
    QWidget* displayRow();
    QWidget* intervalRow();
    QWidget* languageRow();
    QWidget* switchRow(Symbol symbol, const char* label, bool on, std::function<void(bool)> change);
    void addLoginMessage(QVBoxLayout* layout);
    QWidget* bottomRow();

    ModelBridge& bridge_;
    QColor accent_;
    PanelButton* refresh_ = nullptr;
};

}  // namespace omrivi::ui
