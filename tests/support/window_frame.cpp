#include "tests/support/window_frame.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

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

// The window's contents, or nothing while it is not on screen. One at a time: the connection is shared.
struct window_image {
    // The whole window unless an area is given.
    explicit window_image(const std::string& window, int left = 0, int top = 0, int area_width = 0,
                          int area_height = 0) {
        Display* x_display = display();
        if (x_display == nullptr || window.empty()) {
            return;
        }
        const Window id = std::stoul(window);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(x_display, id, &attributes) == 0 || attributes.map_state != IsViewable) {
            return;
        }
        width = area_width > 0 ? area_width : attributes.width;
        height = area_height > 0 ? area_height : attributes.height;
        image = XGetImage(x_display, id, left, top, static_cast<unsigned int>(width),
                          static_cast<unsigned int>(height), AllPlanes, ZPixmap);
    }
    ~window_image() {
        if (image != nullptr) {
            XDestroyImage(image);
        }
    }
    window_image(const window_image&) = delete;
    window_image& operator=(const window_image&) = delete;

    XImage* image = nullptr;
    int width = 0;
    int height = 0;
};

std::mutex one_at_a_time;

// The 8-bit value of one channel of a pixel, by the image's mask for it.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    while ((mask & 1UL) == 0) {
        mask >>= 1;
        pixel >>= 1;
    }
    return static_cast<std::uint8_t>((pixel & mask) * 255 / mask);
}

}  // namespace

bool shows_drawn_frame(const std::string& window) {
    std::lock_guard lock(one_at_a_time);
    const window_image shot(window);
    if (shot.image == nullptr) {
        return false;
    }
    constexpr std::size_t enough = 16;
    std::set<unsigned long> colours;
    for (int y = 0; y < shot.height && colours.size() < enough; y += 4) {
        for (int x_at = 0; x_at < shot.width && colours.size() < enough; x_at += 4) {
            colours.insert(XGetPixel(shot.image, x_at, y) & 0xFFFFFFUL);
        }
    }
    return colours.size() >= enough;
}

std::optional<std::array<std::uint8_t, 3>> window_pixel(const std::string& window, int x, int y) {
    std::lock_guard lock(one_at_a_time);
    const window_image shot(window, x, y, 1, 1);
    if (shot.image == nullptr) {
        return std::nullopt;
    }
    const unsigned long pixel = XGetPixel(shot.image, 0, 0);
    return std::array<std::uint8_t, 3>{channel(pixel, shot.image->red_mask), channel(pixel, shot.image->green_mask),
                                       channel(pixel, shot.image->blue_mask)};
}

void quick_click(const std::string& window, int x, int y) {
    std::lock_guard lock(one_at_a_time);
    Display* x_display = display();
    if (x_display == nullptr || window.empty()) {
        return;
    }
    XWarpPointer(x_display, None, std::stoul(window), 0, 0, 0, 0, x, y);
    XTestFakeButtonEvent(x_display, 1, True, CurrentTime);
    XTestFakeButtonEvent(x_display, 1, False, CurrentTime);
    XSync(x_display, False);
}

}  // namespace test_support
