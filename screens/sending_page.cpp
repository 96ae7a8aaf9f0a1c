/*
 * Draws the page shown while a send runs: the step-two top bar, a centred "Sending Issue" heading
 * and a 300-pixel progress bar beneath it. The bar is filled from send_progress, shared state that
 * is read under state_mutex each frame.
 */
#include "screens/font_set.h"
#include "screens/page_frame.h"
#include "screens/palette.h"
#include "state/issue_window.h"
#include "state/shared_state.h"
#include "screens/widget_places.h"

#include <mutex>

namespace issue_reporter {

void issue_window::draw_sending_page(const ImGuiViewport* viewport, font_set* fonts) {
    const float width = viewport->WorkSize.x;
    const float height = viewport->WorkSize.y;
    const float top = draw_top_bar(width, icon_step_two, "Create issue", fonts);

    place_next_window(ImVec2(0.0F, top), ImVec2(width, height - top));
    ImGui::Begin("##Progress", nullptr, content_flags);

    const char* heading = "Sending Issue";
    const ImVec2 heading_size = ImGui::CalcTextSize(heading);
    // Centres the heading vertically in the content area; for example, a height of 500, a top bar
    // of 64 and text 16 tall give (436 - 16) / 2 = 210.
    const float y = ((height - top) - heading_size.y) / 2.0F;
    ImGui::SetCursorPos(ImVec2((width - heading_size.x) / 2.0F, y));
    ImGui::TextUnformatted(heading);
    note_widget_place(heading);

    float progress = 0.0F;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        progress = send_progress;
    }

    // The bar's x centres its fixed width of 300, and it sits 10 pixels below the heading.
    ImGui::SetCursorPos(ImVec2((width - 300.0F) / 2.0F, y + heading_size.y + 10.0F));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(15.0F, 7.5F));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 5.0F);
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram, send_green);
    // An empty overlay: the bar shows no percentage or any other text.
    ImGui::ProgressBar(progress, ImVec2(300.0F, 4.0F), "");
    note_widget_place("##progress bar");
    ImGui::PopStyleColor();
    // Pops the two style variables pushed above.
    ImGui::PopStyleVar(2);

    ImGui::End();
}

}  // namespace issue_reporter
