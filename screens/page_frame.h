#pragma once

#include <imgui.h>

namespace issue_reporter {

struct font_set;

// Every page is a stack of borderless, full-width windows placed anew each frame from the main
// viewport's work size: the top bar, the content and a bottom button bar.

inline constexpr ImGuiWindowFlags top_bar_flags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove;
inline constexpr ImGuiWindowFlags content_flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                  ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                                  ImGuiWindowFlags_NoBringToFrontOnFocus;
inline constexpr ImGuiWindowFlags button_bar_flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse;

// The top bars' icons, glyphs of the program's icon font in UTF-8.
inline constexpr const char* icon_step_one = "\xEE\xA4\x8D";       // U+E90D, a disc with the digit 1
inline constexpr const char* icon_step_two = "\xEE\xA4\x8C";       // U+E90C, a disc with the digit 2
inline constexpr const char* icon_check_circle = "\xEE\xA4\x80";  // U+E900, a circle with a check mark

// Size and place of the next window, both kept every frame so the page follows the window's size.
void place_next_window(const ImVec2& position, const ImVec2& size);

// The "##TopBar" window across the top: the icon and the title centred together. Returns the
// bar's drawn height, where the next window starts.
float draw_top_bar(float width, const char* icon, const char* title, const font_set* fonts);

// Height of a bottom button bar: two lines of the default font and the window's top padding.
float bottom_bar_height();

}  // namespace issue_reporter
