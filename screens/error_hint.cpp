/*
 * Draws a one-line failure hint as a warning icon followed by its text, and measures that line's
 * width. Both functions switch to the icon font for the icon alone, so the text keeps the caller's
 * font.
 */
#include "screens/error_hint.h"

#include "screens/font_set.h"
#include "screens/palette.h"
#include "screens/widget_places.h"

#include <imgui.h>

namespace issue_reporter {

namespace {
constexpr const char* icon_warning = "\xEE\xA4\x82";  // U+E902, a warning triangle
}  // namespace

void draw_error_hint(const std::string& hint, const font_set* fonts) {
    ImGui::PushFont(fonts->icons_14);
    ImGui::PushStyleColor(ImGuiCol_Text, error_red);
    ImGui::TextUnformatted(icon_warning);
    note_widget_place(icon_warning);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // The text stays on the icon's line, one item spacing to its right; error_hint_width adds that
    // same spacing.
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, error_hint_pink);
    ImGui::TextUnformatted(hint.c_str());
    note_widget_place("##hint");
    ImGui::PopStyleColor();
}

float error_hint_width(const std::string& hint, const font_set* fonts) {
    ImGui::PushFont(fonts->icons_14);
    const float icon_width = ImGui::CalcTextSize(icon_warning).x;
    ImGui::PopFont();
    return icon_width + ImGui::GetStyle().ItemSpacing.x + ImGui::CalcTextSize(hint.c_str()).x;
}

}  // namespace issue_reporter
