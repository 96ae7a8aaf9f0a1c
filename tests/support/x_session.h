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

// The pointer, through XTEST as a user's mouse: positions are the window's own pixels. Each call
// returns once the X server has the event; when the program sees it is up to its frame loop.
void move_pointer(const std::string& window, int x, int y);
void press_button(int button = 1);
void release_button(int button = 1);
void click_at(const std::string& window, int x, int y, int button = 1);
// Asks the window to close as a window manager does when its title bar's close button is pressed
// (WM_DELETE_WINDOW); returns once the X server has sent the request on.
void ask_to_close(const std::string& window);

// Gives the window the keyboard focus, then types the text key by key. Each key is pressed and
// released at once: characters reach the GUI through its input queue, but a key that it only reads as
// held at the start of a frame (Return, arrows) may pass unseen.
void type_text(const std::string& window, const std::string& text);

}  // namespace test_support
