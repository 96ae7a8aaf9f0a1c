/*
 * Lays out the frame every page shares. place_next_window pins the next window's size and position
 * each frame. draw_top_bar draws the titled bar and returns where it ends, and bottom_bar_height
 * sizes the button bar, so a page fits its content between the two.
 */
#include "screens/page_frame.h"

#include "screens/font_set.h"
#include "screens/palette.h"
#include "screens/widget_places.h"

#include <algorithm>

namespace issue_reporter {

void place_next_window(const ImVec2& position, const ImVec2& size) {
    // The GUI library fits a window to its content along an axis given no length; in a window too
    // small for the page that fit feeds on itself and the picture never settles.
    ImGui::SetNextWindowSize(ImVec2(std::max(size.x, 1.0F), std::max(size.y, 1.0F)), ImGuiCond_Always);
    // A pivot of (0, 0) makes the position the window's top-left corner.
    ImGui::SetNextWindowPos(position, ImGuiCond_Always, ImVec2(0.0F, 0.0F));
}

float draw_top_bar(float width, const char* icon, const char* title, const font_set* fonts) {
    // The line height plus 44 pixels; for example, a line of 20 gives a bar 64 tall.
    const float height = ImGui::GetTextLineHeightWithSpacing() + 44.0F;
    place_next_window(ImVec2(0.0F, 0.0F), ImVec2(width, height));
    ImGui::Begin("##TopBar", nullptr, top_bar_flags);

    ImGui::PushFont(fonts->icons_32);
    const ImVec2 icon_size = ImGui::CalcTextSize(icon, nullptr, false, -1.0F);
    ImGui::PopFont();
    ImGui::PushFont(fonts->bold_16);
    const ImVec2 title_size = ImGui::CalcTextSize(title, nullptr, false, -1.0F);
    ImGui::PopFont();

    // The icon and title are centred horizontally as one pair; each is then centred vertically by
    // its own height, since the icon font is taller than the title's.
    ImGui::SetCursorPos(ImVec2((width - (icon_size.x + title_size.x)) / 2.0F, (height - icon_size.y) / 2.0F));
    ImGui::PushFont(fonts->icons_32);
    ImGui::PushStyleColor(ImGuiCol_Text, icon_blue);
    ImGui::TextUnformatted(icon);
    note_widget_place(icon);
    ImGui::PopStyleColor();
    ImGui::PopFont();

    ImGui::SameLine();
    ImGui::SetCursorPosY((height - title_size.y) / 2.0F);
    ImGui::PushFont(fonts->bold_16);
    ImGui::PushStyleColor(ImGuiCol_Text, title_text);
    ImGui::TextUnformatted(title);
    note_widget_place(title);
    ImGui::PopStyleColor();
    ImGui::PopFont();

    // The height is read back from the window so that the content starts where the bar was
    // actually drawn.
    const float drawn_height = ImGui::GetWindowSize().y;
    ImGui::End();
    return drawn_height;
}

float bottom_bar_height() {
    // For example, a line of 20 and a padding of 8 give 2 * 20 + 8 = 48.
    return 2.0F * ImGui::GetTextLineHeightWithSpacing() + ImGui::GetStyle().WindowPadding.y;
}

}  // namespace issue_reporter
