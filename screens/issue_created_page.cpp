/*
 * Draws the page shown once an issue has been created: a top bar with the check icon, a centred
 * heading, a link to the new issue, a line pointing to Close, any error hint the send left behind,
 * and a bottom bar with the Close button. The web address, the status hint and its error flag are
 * shared state, so each is copied under state_mutex and used only after the lock is released.
 */
#include "foundation/debug_print.h"
#include "foundation/file_helpers.h"
#include "screens/closing_button.h"
#include "screens/error_hint.h"
#include "screens/font_set.h"
#include "screens/page_frame.h"
#include "screens/palette.h"
#include "state/issue_window.h"
#include "state/shared_state.h"
#include "screens/styled_widgets.h"
#include "screens/widget_places.h"

#include <mutex>
#include <string>

namespace issue_reporter {

namespace {

// Draws a line of plain text centred in a window of the given width.
void centred_text(float width, const char* text) {
    ImGui::SetCursorPosX((width - ImGui::CalcTextSize(text).x) / 2.0F);
    ImGui::TextUnformatted(text);
    note_widget_place(text);
}

}  // namespace

void issue_window::draw_issue_created_page(const ImGuiViewport* viewport, GLFWwindow* window, font_set* fonts) {
    const float width = viewport->WorkSize.x;
    const float height = viewport->WorkSize.y;
    const float top = draw_top_bar(width, icon_check_circle, "Create issue", fonts);

    place_next_window(ImVec2(0.0F, top), ImVec2(width, height - top));
    ImGui::Begin("##Content", nullptr, content_flags);

    ImGui::PushFont(fonts->bold_24);
    const char* heading = "Issue created!";
    const float heading_line = ImGui::GetTextLineHeightWithSpacing();
    const float heading_width = ImGui::CalcTextSize(heading).x;
    // Centres a block two heading lines tall in the content area; for example, a content height of
    // 400 and a line of 30 put the heading at y = (400 - 60) / 2 = 170.
    ImGui::SetCursorPos(ImVec2((width - heading_width) / 2.0F, ((height - top) - 2.0F * heading_line) / 2.0F));
    ImGui::PushStyleColor(ImGuiCol_Text, white);
    ImGui::TextUnformatted(heading);
    note_widget_place(heading);
    ImGui::PopStyleColor();
    ImGui::PopFont();

    const char* link = "Check the new issue.";
    const char* after_link = "Otherwise take first screenshot to start the progress again.";
    // This is only measured, never drawn, so that the link and the text after it are centred
    // together as one run.
    const char* whole_line = "Check the new issue.  Otherwise take first screenshot to start the progress again.";
    ImGui::SetCursorPosX((width - ImGui::CalcTextSize(whole_line).x) / 2.0F);
    if (link_button(link, link_blue)) {
        std::string address;
        {
            // The address is copied so that the lock is already released when open_url runs.
            std::lock_guard<std::mutex> lock(state_mutex);
            address = web_issue_url;
        }
        open_url(address.c_str());
        debug_print("Opening the web page {} in first browser...", address);
    }
    ImGui::SameLine();
    ImGui::TextUnformatted(after_link);
    note_widget_place(after_link);

    centred_text(width, "You can press close to exit");

    // A send that could not deliver or move every file says so here, as the error it is, rather than
    // letting the page suggest that everything went out.
    std::string hint;
    bool is_error = false;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        hint = status_hint;
        is_error = hint_is_error;
    }
    // Only an error hint is shown on this page; a hint without the error flag is not drawn.
    if (is_error) {
        ImGui::SetCursorPosX((width - error_hint_width(hint, fonts)) / 2.0F);
        draw_error_hint(hint, fonts);
    }
    ImGui::End();

    const float bar_height = bottom_bar_height();
    // The content window reaches the viewport's bottom, so this bar covers its last bar_height
    // pixels; NoBringToFrontOnFocus in content_flags keeps the content from rising over the bar
    // when it is clicked.
    place_next_window(ImVec2(0.0F, height - bar_height), ImVec2(width, bar_height));
    ImGui::Begin("##Button", nullptr, button_bar_flags);
    closing_button(window, "Close");
    ImGui::End();
}

}  // namespace issue_reporter
