/*
 * Applies the reporter's look: the dark style first, then its own border, rounding and colours on
 * top.
 */
#include "screens/gui_style.h"

#include "screens/palette.h"

#include <imgui.h>

namespace issue_reporter {

void apply_reporter_style() {
    // This comes first because it overwrites every colour; any override placed before it would be
    // lost.
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowBorderSize = 0.0F;
    style.ChildRounding = 5.0F;
    style.Colors[ImGuiCol_WindowBg] = window_background;
    style.Colors[ImGuiCol_Border] = border_grey;
    style.Colors[ImGuiCol_Text] = text_grey;
    style.Colors[ImGuiCol_FrameBg] = frame_background;
    style.Colors[ImGuiCol_HeaderActive] = window_background;
    style.Colors[ImGuiCol_HeaderHovered] = border_grey;
    style.Colors[ImGuiCol_Header] = border_grey;
}

}  // namespace issue_reporter
