#include "tests/support/window_frame.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>
#include <set>

namespace test_support {

namespace {

// A window that goes away between two requests is an error to ignore, not a reason to end the test.
int ignore_error(Display* /*display*/, XErrorEvent* /*error*/) {
    return 0;
}

Display* display() {
    static Display* const opened = [] {
        XSetErrorHandler(ignore_error);
        return XOpenDisplay(nullptr);
    }();
    return opened;
}

}  // namespace

bool shows_drawn_frame(const std::string& window) {
    static std::mutex one_at_a_time;
    std::lock_guard lock(one_at_a_time);
    Display* x = display();
    if (x == nullptr || window.empty()) {
        return false;
    }
    const Window id = std::stoul(window);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x, id, &attributes) == 0 || attributes.map_state != IsViewable) {
        return false;
    }
    XImage* image = XGetImage(x, id, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    constexpr std::size_t enough = 16;
    std::set<unsigned long> colours;
    for (int y = 0; y < attributes.height && colours.size() < enough; y += 4) {
        for (int x_at = 0; x_at < attributes.width && colours.size() < enough; x_at += 4) {
            colours.insert(XGetPixel(image, x_at, y) & 0xFFFFFFUL);
        }
    }
    XDestroyImage(image);
    return colours.size() >= enough;
}

}  // namespace test_support
