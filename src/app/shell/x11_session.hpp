#pragma once

// The few questions about the X11 session that Qt does not answer: whether a tray manager owns
// the screen's tray selection, and whether the window manager has minimised a window. Each asks
// the application's own connection, and answers no where the application does not run on X11.

#include <xcb/xcb.h>

#include <string_view>

namespace omrivi::app::X11 {

// The application's connection to the X server, or none.
xcb_connection_t* connection();
// The atom of that name when the server knows it already, else XCB_ATOM_NONE.
xcb_atom_t existingAtom(xcb_connection_t* connection, std::string_view name);
// The atom of that name, made if the server knows none yet (for messages still to come).
xcb_atom_t atom(xcb_connection_t* connection, std::string_view name);
// Whether a window manager has minimised the window: it then sets its WM_STATE to iconic. An X
// server without a window manager, or a manager that knows no minimising (i3), leaves a window
// on screen when asked to minimise it.
bool minimised(xcb_window_t window);

}  // namespace omrivi::app::X11
