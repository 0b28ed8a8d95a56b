#include "ui/widgets/panel_accessibility.hpp"

#include "ui/widgets/panel_switch.hpp"
#include "ui/widgets/settings_column.hpp"
#include "ui/widgets/source_card.hpp"

namespace omrivi::ui {
namespace {

// The switch is a two-state control, read out as on or off. Qt's AT-SPI bridge has no switch or
// toggle-button role (a checkable button still reads as a push button there, with "checked" as a
// bare state), so the switch takes the check box's role, which screen readers announce with
// "checked" or "not checked", and toggling as its action, as Qt's own check boxes do.
class SwitchInterface : public QAccessibleWidget {
  public:
    explicit SwitchInterface(PanelSwitch* toggle)
        : QAccessibleWidget(toggle, QAccessible::CheckBox) {
        addControllingSignal(QStringLiteral("toggled(bool)"));
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return toggle()->valueText();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = toggle()->isChecked();
        return state;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& action) override {
        if (action == toggleAction())
            toggle()->click();
    }

  private:
    PanelSwitch* toggle() const { return static_cast<PanelSwitch*>(widget()); }
};

// A segment or a card: a button that may be the selected one; pressing it activates it.
template <typename Control>
class SelectableInterface : public QAccessibleWidget {
  public:
    explicit SelectableInterface(Control* control)
        : QAccessibleWidget(control, QAccessible::Button) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = control()->isSelected();
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction())
            control()->activate();
    }

  private:
    Control* control() const { return static_cast<Control*>(widget()); }
};

QAccessibleInterface* panelInterface(const QString&, QObject* object) {
    if (auto* toggle = qobject_cast<PanelSwitch*>(object))
        return new SwitchInterface(toggle);
    if (auto* segment = qobject_cast<Segment*>(object))
        return new SelectableInterface<Segment>(segment);
    if (auto* card = qobject_cast<SourceCard*>(object))
        return new SelectableInterface<SourceCard>(card);
    return nullptr;
}

}  // namespace

void installPanelAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(panelInterface);
        return true;
    }();
    (void)installed;
}

}  // namespace omrivi::ui
