/*
 * Finds, measures and drives windows of the test's X display, almost all by running xdotool
 * through run_process, so each helper returns only once that xdotool run has ended or hit
 * run_process's deadline. Window ids travel as the decimal strings xdotool prints; ask_to_close
 * alone uses an Xlib connection of its own.
 */
#include "tests/support/x_session.h"

#include "tests/support/process.h"

#include <sstream>

// Last: Xlib defines names such as None and Status as macros.
#include <X11/Xlib.h>

namespace test_support {

std::optional<std::string> find_window(const std::string& title, int pid) {
    // The title is anchored with ^ and $ so only a whole name matches, though characters special
    // in a regex still act as such; the first id printed is taken.
    const auto found = run_process({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid),
                                    "--name", "^" + title + "$"});
    std::istringstream lines(found.out);
    std::string id;
    if (found.exit_code != 0 || !(lines >> id)) {
        return std::nullopt;
    }
    return id;
}

std::optional<window_geometry> geometry_of(const std::string& window) {
    const auto shown = run_process({"xdotool", "getwindowgeometry", "--shell", window});
    if (shown.exit_code != 0) {
        return std::nullopt;
    }
    window_geometry geometry;
    std::istringstream lines(shown.out);
    std::string line;
    // Lines other than WIDTH= and HEIGHT= are skipped; a missing one leaves that field as
    // window_geometry starts.
    while (std::getline(lines, line)) {
        if (line.rfind("WIDTH=", 0) == 0) {
            geometry.width = std::stoi(line.substr(6));
        } else if (line.rfind("HEIGHT=", 0) == 0) {
            geometry.height = std::stoi(line.substr(7));
        }
    }
    return geometry;
}

void key_down(const std::string& window, const std::string& key) {
    // windowfocus --sync waits until the window has the focus, so the key goes to it.
    run_process({"xdotool", "windowfocus", "--sync", window, "keydown", key});
}

void key_up(const std::string& window, const std::string& key) {
    run_process({"xdotool", "windowfocus", "--sync", window, "keyup", key});
}

void move_pointer(const std::string& window, int x, int y) {
    // The query after the move, on the same connection, returns once the server has moved the
    // pointer. "mousemove --sync" would do the same but waits 15 s when the pointer is already there.
    run_process({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y),
                 "getmouselocation"});
}

void press_button(int button) {
    run_process({"xdotool", "mousedown", std::to_string(button)});
}

void release_button(int button) {
    run_process({"xdotool", "mouseup", std::to_string(button)});
}

void click_at(const std::string& window, int x, int y, int button) {
    // Moving first makes the click land at (x, y) in the window.
    move_pointer(window, x, y);
    run_process({"xdotool", "click", std::to_string(button)});
}

void ask_to_close(const std::string& window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return;
    }
    const Window target = std::stoul(window);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // The WM_DELETE_WINDOW protocol message, as a window manager sends it, asks the program to
    // close as a user's close would; XSync pushes it out before the connection closes.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, target, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
}

void type_text(const std::string& window, const std::string& text) {
    run_process({"xdotool", "windowfocus", "--sync", window, "type", "--delay", "12", text});
}

}  // namespace test_support
