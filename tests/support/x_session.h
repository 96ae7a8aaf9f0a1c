#pragma once

#include <optional>
#include <string>

namespace test_support {

// The X display the tests run on (xvfb-run), driven with xdotool.
struct window_geometry {
    int width = 0;
    int height = 0;
};

// The id of a mapped window of the process whose title is exactly `title`, if one exists.
std::optional<std::string> find_window(const std::string& title, int pid);
std::optional<window_geometry> geometry_of(const std::string& window);
// Gives the window the keyboard focus, then sends the key events through XTEST.
void key_down(const std::string& window, const std::string& key);
void key_up(const std::string& window, const std::string& key);

}  // namespace test_support
