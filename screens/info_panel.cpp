#include "foundation/app_options.h"
#include "screens/font_set.h"
#include "screens/palette.h"
#include "state/issue_window.h"
#include "screens/widget_places.h"

#include <string>

namespace issue_reporter {

namespace {

constexpr ImGuiWindowFlags box_flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse;

// Size of a box: its label and value in the current font, one line taller for the border.
ImVec2 box_size(const char* label, const std::string& value) {
    ImVec2 size = ImGui::CalcTextSize((label + value).c_str(), nullptr, false, -1.0F);
    size.y += ImGui::GetTextLineHeight();
    // Room for the box's own padding on both sides and the gap between label and value, which the
    // text alone does not count; without it the end of the value, or all of a short one, is cut off.
    const ImGuiStyle& style = ImGui::GetStyle();
    size.x += 2.0F * style.WindowPadding.x + style.ItemSpacing.x;
    return size;
}

// One bordered box; returns its drawn width.
float draw_box(const char* id, const ImVec2& size, const char* label, const std::string& value, const font_set* fonts) {
    ImGui::BeginChild(id, size, true, box_flags);
    ImGui::PushFont(fonts->regular_14);
    ImGui::PushStyleColor(ImGuiCol_Text, label_white);
    ImGui::TextUnformatted(label);
    note_widget_place(label);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::SameLine();
    ImGui::PushFont(fonts->bold_14);
    ImGui::PushStyleColor(ImGuiCol_Text, title_text);
    ImGui::TextUnformatted(value.c_str());
    note_widget_place(value.c_str());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    const float width = ImGui::GetWindowSize().x;
    ImGui::EndChild();
    note_widget_place(id);
    return width;
}

}  // namespace

void issue_window::draw_info_panel(ImVec2& panel_size, const ImVec2& area, ImVec2 position, const app_options* options,
                                   const font_set* fonts) {
    const char* namespace_label = "Namespace  | ";
    const char* build_label = "Build ID   | ";
    const char* session_label = "Session ID | ";

    const float width = area.x;
    const float line = ImGui::GetTextLineHeightWithSpacing();
    float height = line + 40.0F;

    ImVec2 namespace_box = box_size(namespace_label, options->namespace_name);
    namespace_box.x += ImGui::CalcTextSize(options->namespace_name.c_str(), nullptr, false, -1.0F).x / 3.0F;
    const ImVec2 build_box = box_size(build_label, options->build_id);
    const ImVec2 session_box = box_size(session_label, options->session_id);

    // Room for the boxes that wrap onto a second and a third line.
    const float boxes_width = namespace_box.x + build_box.x + session_box.x;
    if (boxes_width + 30.0F > width) {
        height += 2.0F * line;
    }
    if (boxes_width + 60.0F > 2.0F * width) {
        height += 2.0F * line;
    }

    ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Always);
    ImGui::SetNextWindowPos(position, ImGuiCond_Always, ImVec2(0.0F, 0.0F));
    ImGui::Begin("##INFO", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus);

    const float namespace_width =
        draw_box("##namespace", namespace_box, namespace_label, options->namespace_name, fonts);
    if (width > namespace_width + build_box.x) {
        ImGui::SameLine();
    }
    const float build_width = draw_box("##buildid", build_box, build_label, options->build_id, fonts);
    if (width > build_width + namespace_width + session_box.x) {
        ImGui::SameLine();
    }
    draw_box("##sessid", session_box, session_label, options->session_id, fonts);

    panel_size = ImGui::GetWindowSize();
    ImGui::End();
}

}  // namespace issue_reporter
