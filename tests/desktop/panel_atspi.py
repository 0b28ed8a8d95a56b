#!/usr/bin/env python3
"""The panel as a screen reader (Orca) reads it: through AT-SPI, from the running program.

  panel_atspi.py PID check hu|en   reads the panel of the program PID; status 0 when it reads
                                   as expected in that language, else 1 with what differs
  panel_atspi.py PID press NAME    presses the button named NAME through its AT-SPI action

Each control is read as one line, "row > role | name | states | actions": the row is the
nearest named panel around it (a settings row), the role AT-SPI's own name for it, the states
those of a choice (selectable, selected, checkable, checked, pressed), and the actions what a
reader may do with it. Every run reads afresh, so a run after a change never sees what an
earlier one kept.
"""

import sys

import pyatspi

WORDS = {
    "hu": {
        "card": "GPT, Codex-keret, Saját",
        "display": "Megjelenés",
        "modes": ["Rendszertálca", "Tálca", "Mindkettő"],
        "interval": "Frissítési idő",
        "minutes": ["1 perc", "5 perc", "15 perc"],
        "language": "Nyelv",
        "notifications": "Értesítések",
        "login": "Induljon bejelentkezéskor",
        "copy": "Parancs másolása",
        "quit": "Kilépés",
    },
    "en": {
        "card": "GPT, Codex quota, Personal",
        "display": "Display",
        "modes": ["System tray", "Taskbar", "Both"],
        "interval": "Refresh interval",
        "minutes": ["1 min", "5 min", "15 min"],
        "language": "Language",
        "notifications": "Notifications",
        "login": "Launch at login",
        "copy": "Copy command",
        "quit": "Quit",
    },
}

CHOICE_STATES = [
    (pyatspi.STATE_SELECTABLE, "selectable"),
    (pyatspi.STATE_SELECTED, "selected"),
    (pyatspi.STATE_CHECKABLE, "checkable"),
    (pyatspi.STATE_CHECKED, "checked"),
    (pyatspi.STATE_PRESSED, "pressed"),
]
CONTROL_ROLES = {"push-button", "toggle-button", "check-box", "switch"}


def expected_reading(language):
    """The panel of the test session: Codex shown, tray mode, five minutes, launch at login
    off, notifications on, and Claude signed out with its command to copy."""
    w = WORDS[language]
    chosen = 0 if language == "hu" else 1  # the language's own segment
    lines = [f"push-button | {w['card']} | selectable selected | Press"]
    rows = [
        (w["display"], w["modes"], 0),
        (w["interval"], w["minutes"], 1),
        (w["language"], ["Magyar", "English"], chosen),
    ]
    for row, segments, selected in rows:
        for index, segment in enumerate(segments):
            states = "selectable selected" if index == selected else "selectable"
            lines.append(f"{row} > push-button | {segment} | {states} | Press")
    lines += [
        f"check-box | {w['notifications']} | checked | Toggle",
        f"check-box | {w['login']} |  | Toggle",
        f"push-button | {w['copy']} |  | Press",
        f"push-button | {w['quit']} |  | Press",
    ]
    return lines


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def controls(node, row=""):
    """Every control below `node`, with the name of the settings row it sits in."""
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is None:
            continue
        role = child.getRole().value_nick
        if role in CONTROL_ROLES:
            yield row, child
        inner = child.name if role in {"filler", "panel"} and child.name else row
        yield from controls(child, inner)


def action_names(control):
    actions = control.queryAction()
    return [actions.getName(index) for index in range(actions.nActions)]


def reading_of(row, control):
    state = control.getState()
    states = " ".join(name for kind, name in CHOICE_STATES if state.contains(kind))
    prefix = f"{row} > " if row else ""
    role = control.getRole().value_nick
    return f"{prefix}{role} | {control.name} | {states} | {' '.join(action_names(control))}"


def panel_controls(app):
    """The controls of every window of the application (a window's title names no row)."""
    for index in range(app.childCount):
        window = app.getChildAtIndex(index)
        if window is not None:
            yield from controls(window)


def check(app, language):
    actual = [reading_of(row, control) for row, control in panel_controls(app)]
    missing = [line for line in expected_reading(language) if line not in actual]
    if missing:
        print("missing:\n  " + "\n  ".join(missing))
    print("read:\n  " + "\n  ".join(actual))
    return 1 if missing else 0


def press(app, name):
    for _, control in panel_controls(app):
        if control.name != name:
            continue
        if "Press" in action_names(control):
            return 0 if control.queryAction().doAction(action_names(control).index("Press")) else 1
    print(f"no button {name!r} to press")
    return 1


def main():
    pid, command, argument = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    app = application(pid)
    if app is None:
        print(f"no application of process {pid} on the accessibility bus")
        return 1
    return check(app, argument) if command == "check" else press(app, argument)


if __name__ == "__main__":
    sys.exit(main())
