/*
 * Builds the buttons the pages share. Each one pushes ImGui style variables and colours, draws
 * through plain_button so its place is noted, then pops exactly what it pushed. Every pop count
 * must match the pushes above it, or ImGui's style stacks go out of balance for everything drawn
 * afterwards.
 */
#include "screens/styled_widgets.h"

#include "screens/palette.h"
#include "screens/widget_places.h"

#include <imgui_internal.h>

namespace issue_reporter {

namespace {

// White with alpha 0, so a link shows no background at rest, when hovered or when pressed.
const ImVec4 clear_white(1.0F, 1.0F, 1.0F, 0.0F);

// Frame padding, rounding, border size and inner spacing: the four values every styled button sets.
void push_frame(const ImVec2& padding, float rounding, float border_size, const ImVec2& inner_spacing) {
    // Four variables, so each caller pops four.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, padding);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, border_size);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, inner_spacing);
}

void push_button_colours(const ImVec4& button, const ImVec4& text, const ImVec4& active, const ImVec4& hovered) {
    ImGui::PushStyleColor(ImGuiCol_Button, button);
    ImGui::PushStyleColor(ImGuiCol_Text, text);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, active);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hovered);
}

}  // namespace

bool plain_button(const char* label, const ImVec2& size) {
    const bool clicked = ImGui::Button(label, size);
    note_widget_place(label);
    return clicked;
}

bool blue_button(const char* label) {
    push_frame(ImVec2(15.0F, 7.5F), 5.0F, 0.0F, ImVec2(5.0F, 5.0F));
    // The border colour plus push_button_colours' four make the five popped below.
    ImGui::PushStyleColor(ImGuiCol_Border, transparent);
    push_button_colours(button_blue, pale_blue, navy, link_blue);
    const bool clicked = plain_button(label);
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(4);
    return clicked;
}

bool grey_button(const char* label, float border_size) {
    push_frame(ImVec2(15.0F, 7.5F), 5.0F, border_size, ImVec2(5.0F, 5.0F));
    ImGui::PushStyleColor(ImGuiCol_Border, transparent);
    push_button_colours(frame_background, pale_blue, black, button_hover_grey);
    const bool clicked = plain_button(label);
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(4);
    return clicked;
}

bool link_button(const char* label, const ImVec4& text_colour) {
    // With zero padding and spacing the label sits where plain text would, so it lines up with
    // text drawn after it by SameLine.
    push_frame(ImVec2(0.0F, 0.0F), 0.0F, 0.0F, ImVec2(0.0F, 0.0F));
    push_button_colours(clear_white, text_colour, clear_white, clear_white);
    const bool clicked = plain_button(label);
    // No border colour is pushed here, so four colours are popped, not five.
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(4);
    return clicked;
}

void push_editor_button_style(const ImVec4& text_colour) {
    // Two variables and five colours; pop_editor_button_style pops the same counts, so the two
    // functions must change together.
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 2.5F);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.5F);
    ImGui::PushStyleColor(ImGuiCol_Border, pale_blue_faint);
    ImGui::PushStyleColor(ImGuiCol_Button, button_hover_grey);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, near_black);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, frame_background);
    ImGui::PushStyleColor(ImGuiCol_Text, text_colour);
}

void pop_editor_button_style() {
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(2);
}

void badge(const char* label, const ImVec4& colour, const ImVec2& frame_padding, float border_size) {
    push_frame(frame_padding, 5.0F, border_size, ImVec2(2.5F, 2.5F));
    ImGui::PushStyleColor(ImGuiCol_Text, white);
    ImGui::PushStyleColor(ImGuiCol_Border, transparent);
    ImGui::PushStyleColor(ImGuiCol_Button, colour);
    // Disabled through the item flag rather than a disabled block, which would dim the colours.
    ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
    plain_button(label);
    ImGui::PopItemFlag();
    // Text, border and button: three colours.
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(4);
}

}  // namespace issue_reporter
