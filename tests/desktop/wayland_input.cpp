// A pointer and a keyboard for the Wayland desktop tests: a virtual pointer
// (wlr-virtual-pointer) and a virtual keyboard (virtual-keyboard, with a US keymap from
// xkbcommon) on the compositor's seat, driven by one command a line on standard input:
//
//   move X Y       the pointer to X, Y in the output's pixels
//   click [N]      presses and releases button N (1 left, 2 middle, 3 right; 1 by default)
//   key COMBO      presses and releases a key with modifiers, as "Escape" or "ctrl+w"
//
// It prints "ready" once both devices exist and "ok" after each command has reached the
// compositor. It keeps running until standard input ends: the devices go with it, and a
// client such as Qt drops its own keyboard when the seat's last keyboard goes away.

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    wl_output* output = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
    int width = 0;
    int height = 0;
};

void outputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        globals->width = width;
        globals->height = height;
    }
}

const wl_output_listener kOutputListener = {
    [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
       int32_t) {},
    outputMode,
    [](void*, wl_output*) {},
    [](void*, wl_output*, int32_t) {},
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {},
};

void announce(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    const std::string kind = interface;
    if (kind == wl_seat_interface.name && !globals->seat) {
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (kind == wl_output_interface.name && !globals->output) {
        globals->output =
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
        wl_output_add_listener(globals->output, &kOutputListener, globals);
    } else if (kind == zwlr_virtual_pointer_manager_v1_interface.name) {
        globals->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (kind == zwp_virtual_keyboard_manager_v1_interface.name) {
        globals->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
}

const wl_registry_listener kRegistryListener = {announce, [](void*, wl_registry*, uint32_t) {}};

uint32_t now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<uint32_t>(time.tv_sec * 1000 + time.tv_nsec / 1'000'000);
}

class Keyboard {
  public:
    Keyboard(zwp_virtual_keyboard_manager_v1* manager, wl_seat* seat) {
        context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
        keymap_ = context_
                      ? xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS)
                      : nullptr;
        if (!keymap_)
            return;
        char* text = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
        const size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("omrivi-test-keymap", MFD_CLOEXEC);
        const bool written = fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size);
        std::free(text);
        if (!written)
            return;
        device_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
        zwp_virtual_keyboard_v1_keymap(device_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<uint32_t>(size));
        close(fd);
    }
    ~Keyboard() {
        if (device_)
            zwp_virtual_keyboard_v1_destroy(device_);
        xkb_keymap_unref(keymap_);
        xkb_context_unref(context_);
    }
    bool valid() const { return device_ != nullptr; }

    // "ctrl+shift+w": the modifiers held while the last key is pressed and released.
    bool press(const std::string& combo) {
        uint32_t modifiers = 0;
        std::string rest = combo;
        for (auto plus = rest.find('+'); plus != std::string::npos; plus = rest.find('+')) {
            const xkb_mod_index_t index = modifierIndex(rest.substr(0, plus));
            if (index == XKB_MOD_INVALID)
                return false;
            modifiers |= 1u << index;
            rest.erase(0, plus + 1);
        }
        const xkb_keycode_t code = keycodeOf(rest);
        if (code == XKB_KEYCODE_INVALID)
            return false;
        zwp_virtual_keyboard_v1_modifiers(device_, modifiers, 0, 0, 0);
        // Evdev codes are the keymap's codes less eight.
        zwp_virtual_keyboard_v1_key(device_, now(), code - 8, WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_key(device_, now(), code - 8, WL_KEYBOARD_KEY_STATE_RELEASED);
        zwp_virtual_keyboard_v1_modifiers(device_, 0, 0, 0, 0);
        return true;
    }

  private:
    xkb_mod_index_t modifierIndex(const std::string& name) const {
        if (name == "ctrl")
            return xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_CTRL);
        if (name == "shift")
            return xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_SHIFT);
        if (name == "alt")
            return xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_ALT);
        return XKB_MOD_INVALID;
    }

    // The key whose first level produces the named symbol.
    xkb_keycode_t keycodeOf(const std::string& name) const {
        const xkb_keysym_t wanted = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
        if (wanted == XKB_KEY_NoSymbol)
            return XKB_KEYCODE_INVALID;
        for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_);
             code <= xkb_keymap_max_keycode(keymap_); ++code) {
            const xkb_keysym_t* symbols = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap_, code, 0, 0, &symbols);
            if (count > 0 && symbols[0] == wanted)
                return code;
        }
        return XKB_KEYCODE_INVALID;
    }

    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    zwp_virtual_keyboard_v1* device_ = nullptr;
};

bool run(const std::string& line, zwlr_virtual_pointer_v1* pointer, Keyboard& keyboard,
         const Globals& globals) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "move") {
        int x = -1;
        int y = -1;
        if (!(words >> x >> y) || x < 0 || y < 0 || x >= globals.width || y >= globals.height)
            return false;
        zwlr_virtual_pointer_v1_motion_absolute(
            pointer, now(), static_cast<uint32_t>(x), static_cast<uint32_t>(y),
            static_cast<uint32_t>(globals.width), static_cast<uint32_t>(globals.height));
        zwlr_virtual_pointer_v1_frame(pointer);
        return true;
    }
    if (command == "click") {
        int number = 1;
        words >> number;
        const uint32_t buttons[] = {BTN_LEFT, BTN_MIDDLE, BTN_RIGHT};
        if (number < 1 || number > 3)
            return false;
        for (const auto state :
             {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
            zwlr_virtual_pointer_v1_button(pointer, now(), buttons[number - 1], state);
            zwlr_virtual_pointer_v1_frame(pointer);
        }
        return true;
    }
    if (command == "key") {
        std::string combo;
        return words >> combo && keyboard.press(combo);
    }
    return false;
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland_input: no Wayland display\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);
    if (!globals.seat || !globals.pointers || !globals.keyboards || globals.width <= 0) {
        std::fprintf(stderr,
                     "wayland_input: the compositor lacks a seat, an output, or the virtual "
                     "pointer and keyboard protocols\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers, globals.seat);
    Keyboard keyboard(globals.keyboards, globals.seat);
    if (!keyboard.valid()) {
        std::fprintf(stderr, "wayland_input: no keymap\n");
        return 1;
    }
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);

    // Standard input and the compositor's events in turn, so that the socket never fills up.
    std::string pending;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wl_display_get_fd(display), POLLIN, 0}};
    for (bool open = true; open;) {
        wl_display_flush(display);
        if (poll(fds, 2, -1) < 0 || fds[1].revents & (POLLERR | POLLHUP))
            break;
        if (fds[1].revents & POLLIN && wl_display_dispatch(display) < 0)
            break;
        if (!(fds[0].revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[512];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        open = got > 0;
        pending.append(buffer, open ? static_cast<size_t>(got) : 0);
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const bool done = run(pending.substr(0, end), pointer, keyboard, globals);
            pending.erase(0, end + 1);
            if (wl_display_roundtrip(display) < 0)
                return 1;
            std::printf("%s\n", done ? "ok" : "error");
            std::fflush(stdout);
        }
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
