/*
 * Opens and closes the framed file list as a matched pair: begin_capture_list pushes one colour
 * and up to five style values and opens a child and a list box, and end_capture_list undoes them
 * in reverse order.
 */
#include "screens/capture_list_frame.h"

#include "screens/font_set.h"
#include "screens/palette.h"

#include <imgui.h>

#include <cfloat>

namespace issue_reporter {

bool begin_capture_list(const char* heading, bool border, const font_set* fonts) {
    ImGui::PushFont(fonts->regular_14);
    ImGui::TextUnformatted(heading);
    ImGui::PopFont();

    ImGui::PushStyleColor(ImGuiCol_FrameBg, window_background);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(5.0F, 7.0F));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10.0F, 10.0F));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(2.0F, 2.0F));
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 9.0F);
    ImGui::BeginChild("##list", ImVec2(0.0F, 0.0F), border, ImGuiWindowFlags_NoBringToFrontOnFocus);
    // Pushed after BeginChild, so the zero rounding is in force for the list box rather than for
    // "##list".
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0F);
    const bool open = ImGui::BeginListBox("##listbox 2", ImVec2(-FLT_MIN, -FLT_MIN));
    if (open) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(5.0F, 3.0F));
    }
    return open;
}

void end_capture_list(bool list_open) {
    if (list_open) {
        ImGui::PopStyleVar();
        ImGui::EndListBox();
    }
    // These pops and EndChild run even when the list box did not open, since the child and the
    // first four pushes always happened.
    ImGui::PopStyleVar();
    ImGui::EndChild();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
}

}  // namespace issue_reporter
