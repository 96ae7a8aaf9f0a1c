#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace test_support {

// Whether the window shows a drawn frame now. A window that is mapped but was never drawn is one
// flat colour; a frame of the reporter shows text in many shades. Read straight from the X server,
// quick enough to poll for a time bound.
bool shows_drawn_frame(const std::string& window);

// The colour of the window's pixel at (x, y) now, straight from the X server: quick enough to poll
// after every click. Nothing when the window cannot be read.
std::optional<std::array<std::uint8_t, 3>> window_pixel(const std::string& window, int x, int y);

// A left click at (x, y) in the window, through XTEST like xdotool's, but on this process's connection:
// no program to start, so quick enough for a click in every step of a long walk. Returns once the X
// server has the events.
void quick_click(const std::string& window, int x, int y);

}  // namespace test_support
