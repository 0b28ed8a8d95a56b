#pragma once

// What assistive technology learns about the panel's own controls beyond their names: the
// switches as check boxes that are checked or not (with an On/Off value), the chosen segment's
// "selected" state, and the cards as buttons that may be selected.

#include <QAccessibleWidget>

namespace omrivi::ui {

// Installs the interfaces once per process; later calls do nothing.
void installPanelAccessibility();

}  // namespace omrivi::ui
