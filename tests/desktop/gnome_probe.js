// What the GNOME tests ask the shell, loaded into a shell in unsafe mode through
// org.gnome.Shell.Eval: the program's windows as mutter manages them, the tray item as the
// AppIndicator extension shows it in the top bar, a virtual pointer and keyboard that go
// through the shell's own input handling, and the activation token that the shell's launcher
// hands to a program it starts. Every function returns a string or a number, so that the test
// reads the answer as it is.
globalThis.omriviProbe = {
    // The panel: a window whose title is "Omrivi — " and the rest in either language.
    panel() {
        return global.display.list_all_windows().find(w => (w.get_title() ?? '').startsWith('Omrivi — '));
    },
    // "none" (no window: hidden, or never shown), "minimised", "mapping" (managed, not yet
    // placed and sized) or "shown".
    panelState() {
        const w = this.panel();
        if (!w)
            return 'none';
        if (w.minimized || !w.showing_on_its_workspace())
            return 'minimised';
        const frame = w.get_frame_rect();
        return frame.width > 0 && frame.height > 0 ? 'shown' : 'mapping';
    },
    // The panel's frame and the work area of its monitor, as "x y width height" each.
    panelGeometry() {
        const w = this.panel();
        const frame = w.get_frame_rect();
        const area = w.get_work_area_current_monitor();
        return [frame.x, frame.y, frame.width, frame.height, area.x, area.y, area.width, area.height].join(' ');
    },
    focusTitle() {
        return global.display.focus_window?.get_title() ?? '';
    },
    focusIsPanel() {
        return global.display.focus_window !== null && global.display.focus_window === this.panel() ? 'yes' : 'no';
    },
    // Gives the focus to the window titled `title`, as a click on it would.
    focus(title) {
        const w = global.display.list_all_windows().find(w => w.get_title() === title);
        if (!w)
            return 'missing';
        w.activate(global.display.get_current_time_roundtrip());
        return 'done';
    },
    // The shell is up: started, the overview that it opens at the start closed.
    ready() {
        if (Main.layoutManager._startingUp)
            return 'starting';
        if (Main.overview.visible || Main.overview.animationInProgress) {
            Main.overview.hide();
            return 'overview';
        }
        return 'ready';
    },
    // The AppIndicator extension's button of the program's item in the top bar.
    indicator() {
        return Object.entries(Main.panel.statusArea)
            .filter(([key, button]) => key.startsWith('appindicator-') && button.visible && button.mapped)
            .map(([, button]) => button)[0];
    },
    // The item's centre in screen coordinates, "x y", or "" while it has none.
    indicatorCentre() {
        const button = this.indicator();
        if (!button)
            return '';
        const [x, y] = button.get_transformed_position();
        const [width, height] = button.get_transformed_size();
        if (width < 1 || height < 1)
            return '';
        return `${Math.round(x + width / 2)} ${Math.round(y + height / 2)}`;
    },
    // The item's box and the top bar's height, "x y width height barHeight".
    indicatorBox() {
        const button = this.indicator();
        const [x, y] = button.get_transformed_position();
        const [width, height] = button.get_transformed_size();
        return [x, y, width, height, Main.panel.height].map(Math.round).join(' ');
    },
    menuOpen() {
        return this.indicator()?.menu.isOpen ? 'yes' : 'no';
    },
    menuItems() {
        const menu = this.indicator()?.menu;
        return menu ? menu._getMenuItems().map(item => item.label?.text ?? '-').join('|') : '';
    },
    // The centre of the open menu's first item, "x y".
    firstItemCentre() {
        const item = this.indicator().menu._getMenuItems()[0];
        const [x, y] = item.get_transformed_position();
        const [width, height] = item.get_transformed_size();
        return `${Math.round(x + width / 2)} ${Math.round(y + height / 2)}`;
    },
    closeMenu() {
        this.indicator()?.menu.close();
        return 'done';
    },
    doubleClickTime() {
        return imports.gi.Clutter.Settings.get_default().double_click_time;
    },
    _device(type) {
        const Clutter = imports.gi.Clutter;
        this._devices ??= new Map();
        if (!this._devices.has(type)) {
            const seat = Clutter.get_default_backend().get_default_seat();
            this._devices.set(type, seat.create_virtual_device(type));
        }
        return this._devices.get(type);
    },
    _now() {
        return imports.gi.GLib.get_monotonic_time();
    },
    // `count` primary clicks at (x, y), 50 ms apart.
    click(x, y, count) {
        const Clutter = imports.gi.Clutter;
        const pointer = this._device(Clutter.InputDeviceType.POINTER_DEVICE);
        let time = this._now();
        pointer.notify_absolute_motion(time, x, y);
        for (let i = 0; i < count; i++) {
            time += 50000;
            pointer.notify_button(time, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.PRESSED);
            time += 20000;
            pointer.notify_button(time, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.RELEASED);
        }
        return 'done';
    },
    // A key pressed and released, by its keysym name ("Escape").
    key(name) {
        const Clutter = imports.gi.Clutter;
        const keyboard = this._device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        const keyval = Clutter[`KEY_${name}`];
        const time = this._now();
        keyboard.notify_keyval(time, keyval, Clutter.KeyState.PRESSED);
        keyboard.notify_keyval(time + 20000, keyval, Clutter.KeyState.RELEASED);
        return 'done';
    },
    // The activation token that the shell's own launcher gives a program it starts (the
    // startup notification id of its launch context), for the user's action now.
    launchToken(command) {
        const Gio = imports.gi.Gio;
        const app = Gio.AppInfo.create_from_commandline(command, 'omrivi',
            Gio.AppInfoCreateFlags.SUPPORTS_STARTUP_NOTIFICATION);
        const context = global.create_app_launch_context(global.display.get_current_time_roundtrip(), -1);
        return context.get_startup_notify_id(app, []);
    },
};
// The virtual devices are made at once: the seat takes a moment to add a new one, and events
// sent before that are lost.
omriviProbe._device(imports.gi.Clutter.InputDeviceType.POINTER_DEVICE);
omriviProbe._device(imports.gi.Clutter.InputDeviceType.KEYBOARD_DEVICE);
'loaded';
