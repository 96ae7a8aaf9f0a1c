#pragma once

#include "foundation/app_options.h"
#include "screens/font_set.h"
#include "state/issue_window.h"
#include "tests/support/window_shot.h"

#include <imgui.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct GLFWwindow;

namespace test_support {

// The area a widget covered on screen, in the window's pixels.
struct screen_rect {
    ImVec2 min;
    ImVec2 max;
    ImVec2 centre() const { return ImVec2((min.x + max.x) / 2.0F, (min.y + max.y) / 2.0F); }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
};

// The reporter's GUI driven by a test: a hidden GLFW window with a real OpenGL context, the
// program's fonts and style, and frames of issue_window::draw rendered into an off-screen buffer.
// Input goes in through ImGuiIO, as the GLFW back end would feed it; where a widget was drawn comes
// from the styled widgets' notes, so tests click by label. The shared UI state starts afresh.
class gui_fixture {
public:
    explicit gui_fixture(int width = 900, int height = 800);
    ~gui_fixture();
    gui_fixture(const gui_fixture&) = delete;
    gui_fixture& operator=(const gui_fixture&) = delete;

    issue_reporter::issue_window& ui() { return *ui_; }
    issue_reporter::app_options& options() { return options_; }
    issue_reporter::font_set& fonts() { return *fonts_; }
    GLFWwindow* window() const { return window_; }

    // Draws and renders one frame; `seconds` is the time it stands for (hover timers count it).
    void frame(float seconds = 1.0F / 60.0F);
    // Later frames draw `content` instead of the window's page, for parts drawn on their own.
    void draw_instead(std::function<void()> content) { content_ = std::move(content); }
    void frames(int count);
    // The work area of the next frames, as when the user resizes the window.
    void resize(int width, int height);

    // Where the last frame drew the widget with this label ("##" part included); the n-th one when
    // several share it. Throws when there is none.
    screen_rect find(const std::string& label, int occurrence = 0) const;
    bool drawn(const std::string& label) const;

    // Mouse and keys, each taking the frames the GUI needs to see a hover, a press and a release.
    void move_mouse(ImVec2 point);
    void click_at(ImVec2 point, int button = 0);
    void click(const std::string& label, int button = 0);
    void press_key(int glfw_key);
    void type_text(const char* utf8);

    // A pixel of the last rendered frame, RGBA, (0, 0) at the top left.
    std::array<std::uint8_t, 4> pixel(int x, int y) const;
    // The whole last rendered frame, to compare with what a real window shows.
    rgb_image picture() const;
    // Writes the last rendered frame as a PNG file, for looking at it.
    void save_png(const std::string& path) const;

private:
    void make_frame_buffer();
    void free_frame_buffer();

    int width_;
    int height_;
    GLFWwindow* window_ = nullptr;
    ImGuiContext* context_ = nullptr;
    std::unique_ptr<issue_reporter::font_set> fonts_;
    std::unique_ptr<issue_reporter::issue_window> ui_;
    issue_reporter::app_options options_;
    std::function<void()> content_;
    unsigned int frame_buffer_ = 0;
    unsigned int colour_buffer_ = 0;
    int buffer_width_ = 0;
    int buffer_height_ = 0;
};

}  // namespace test_support
