/*
 * Draws the create-issue page: the shared top bar and info panel, a bottom bar with Send, Cancel
 * and the status hint, and a content window with the issue type, title and description fields
 * above the attachment list. The bar is drawn before the content because its drawn height sets how
 * much room the content gets. Each widget that reads or writes shared values (issue_type,
 * issue_title, issue_description, attachments, status_hint, sending, page) holds state_mutex only
 * around that widget, while Send is called outside it.
 */
#include "foundation/file_helpers.h"
#include "screens/capture_list_frame.h"
#include "screens/error_hint.h"
#include "screens/font_set.h"
#include "screens/page_frame.h"
#include "screens/palette.h"
#include "state/issue_window.h"
#include "state/shared_state.h"
#include "screens/styled_widgets.h"
#include "screens/widget_places.h"

#include <imgui_stdlib.h>

#include <cfloat>
#include <mutex>
#include <string>

namespace issue_reporter {

namespace {

constexpr const char* icon_file = "\xEE\xA4\x85";       // U+E905, a document
constexpr const char* icon_recording = "\xEE\xA4\x86";  // U+E906, a document with a play triangle

// The type and title frames never scroll and are not raised over other windows when focused.
constexpr ImGuiWindowFlags field_flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBringToFrontOnFocus;
constexpr ImGuiWindowFlags row_flags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse;

// Indexed by issue_type: 0 shows Feedback, 1 shows Bug.
const char* const issue_type_names[] = {"Feedback", "Bug"};

// The label line above a field: a red "*" and the label in the default font and text colour.
void field_label(const char* label) {
    ImGui::PushStyleColor(ImGuiCol_Text, required_red);
    ImGui::TextUnformatted("*");
    ImGui::PopStyleColor();
    ImGui::SameLine();
    ImGui::TextUnformatted(label);
    note_widget_place(label);
}

// The file's name without folders and extension, as UTF-8.
std::string display_name(const std::filesystem::path& path) {
    // u8string keeps non-ASCII names as UTF-8 whatever the locale; stem drops only the last
    // extension, so "run.2.png" shows as "run.2".
    const std::u8string stem = path.stem().u8string();
    return std::string(stem.begin(), stem.end());
}

// The bar at the bottom: Send (while no send runs), Cancel and the hint line. Returns its height.
float draw_button_bar(issue_window& ui, float width, float height, app_options* options, const font_set* fonts) {
    const float bar_height = bottom_bar_height();
    place_next_window(ImVec2(0.0F, height - bar_height), ImVec2(width, bar_height));
    ImGui::Begin("##send", nullptr, content_flags);

    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(15.0F, 7.5F));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 5.0F);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0F);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(5.0F, 5.0F));
    ImGui::PushStyleColor(ImGuiCol_Border, transparent);
    ImGui::PushStyleColor(ImGuiCol_Button, button_blue);
    ImGui::PushStyleColor(ImGuiCol_Text, pale_blue);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, navy);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, link_blue);
    bool send_running = false;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        // Send is hidden only while sending equals 1; the value is copied so the lock is let go
        // before any button is drawn.
        send_running = sending == 1;
    }
    // The send action takes the lock itself, so it runs while this page holds none.
    if (!send_running && plain_button("Send")) {
        ui.send_action(*options);
    }
    // The padding, rounding, border size 0 and the transparent border stay for Cancel.
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(4);

    ImGui::SameLine();
    // Cancel keeps the inherited padding and rounding but gets a 1-pixel border over the inherited
    // 0.
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0F);
    ImGui::PushStyleColor(ImGuiCol_Button, frame_background);
    ImGui::PushStyleColor(ImGuiCol_Text, pale_blue);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, black);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, button_hover_grey);
    if (plain_button("Cancel")) {
        std::lock_guard<std::mutex> lock(state_mutex);
        // Cancel goes back to the image editor and leaves the typed title, description and
        // attachments as they are.
        ui.page = static_cast<std::uint32_t>(issue_page::edit_image);
    }
    // Five colours are Cancel's four and the transparent border left from Send; four values are
    // the padding, the rounding and the two border sizes.
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(4);

    ImGui::SameLine();
    std::string hint;
    bool is_error = false;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        // The hint is copied so that drawing it, which may wrap over two lines, does not hold
        // state_mutex.
        hint = status_hint;
        is_error = hint_is_error;
    }
    ImGui::PushFont(fonts->regular_14);
    // A hint that names an address can be longer than the room beside the buttons: it goes on in a
    // second line there rather than past the window's edge.
    ImGui::PushTextWrapPos(0.0F);
    if (is_error) {
        draw_error_hint(hint, fonts);
    } else {
        ImGui::TextUnformatted(hint.c_str());
        note_widget_place("##hint");
    }
    ImGui::PopTextWrapPos();
    ImGui::PopFont();

    // The page lays out the content by this drawn height, not by the planned bar_height.
    const float drawn_height = ImGui::GetWindowSize().y;
    ImGui::End();
    return drawn_height;
}

void draw_type_field(float line) {
    field_label("Issue Type        ");
    ImGui::BeginChild("##type", ImVec2(112.0F, 2.0F * line), true, field_flags);
    ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x);
    ImGui::PushStyleColor(ImGuiCol_Button, transparent);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, transparent);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, transparent);
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        // Any value other than 1 is shown as Feedback; the lock is held across the whole combo, so
        // reading and setting issue_type happen in one hold.
        const std::uint32_t current = issue_type == 1 ? 1 : 0;
        const bool open = ImGui::BeginCombo("##combo 1", issue_type_names[current]);
        note_widget_place("##combo 1");
        if (open) {
            for (std::uint32_t index = 0; index < 2; ++index) {
                const bool selected = issue_type == index;
                if (ImGui::Selectable(issue_type_names[index], selected)) {
                    issue_type = index;
                }
                note_widget_place(issue_type_names[index]);
                if (selected) {
                    // When the combo opens, keyboard focus starts on the entry already chosen.
                    ImGui::SetItemDefaultFocus();
                }
            }
            ImGui::EndCombo();
        }
    }
    ImGui::PopStyleColor(3);
    ImGui::PopItemWidth();
    ImGui::EndChild();
    note_widget_place("##type");
}

void draw_title_field(float line) {
    field_label("Issue Title (What is the issue?)");
    ImGui::BeginChild("##title", ImVec2(256.0F, 2.0F * line), true, field_flags);
    ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x);
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        // InputText from imgui_stdlib may resize issue_title while typing, so the lock stays held
        // across the call.
        ImGui::InputText("##Title", &issue_title);
    }
    note_widget_place("##Title");
    ImGui::PopItemWidth();
    ImGui::EndChild();
    note_widget_place("##title");
}

void draw_description_field(float line) {
    field_label("Description ");
    const ImVec2 available = ImGui::GetContentRegionAvail();
    // Leaves 190 pixels for the attachments below, or one full-width line when less is left.
    const ImVec2 size = available.y < line ? ImVec2(-FLT_MIN, line) : ImVec2(available.x, available.y - 190.0F);
    ImGui::BeginChild("##desc", size, true, ImGuiWindowFlags_NoBringToFrontOnFocus);
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        // The text box fills the whole child, whatever its size.
        ImGui::InputTextMultiline("##Description", &issue_description, ImGui::GetContentRegionAvail());
    }
    note_widget_place("##Description");
    ImGui::EndChild();
    note_widget_place("##desc");
}

// One included attachment: its icon, its name, the "Processing" badge and the "X" that drops it.
void draw_included_row(attachment_item& item, float row_width, float row_height, const font_set* fonts) {
    // EndChild runs whether or not the child is visible, as ImGui requires.
    const bool visible = ImGui::BeginChild("ListIncludedItem", ImVec2(row_width, row_height), false, row_flags);
    if (visible) {
        ImGui::PushStyleColor(ImGuiCol_Text, title_text);
        ImGui::PushFont(fonts->icons_16);
        // Files ending in .webm or .h264 get the recording icon, all others the document icon.
        const char* icon = has_extension(item.path, {".webm", ".h264"}) ? icon_recording : icon_file;
        ImGui::TextUnformatted(icon);
        note_widget_place(icon);
        ImGui::PopFont();

        ImGui::PushFont(fonts->regular_14);
        ImGui::SameLine();
        const std::string name = display_name(item.path);
        ImGui::TextUnformatted(name.c_str());
        note_widget_place(name.c_str());
        ImGui::PopStyleColor();

        if (item.processing) {
            ImGui::SameLine();
            const float label_width = ImGui::CalcTextSize("Processing").x;
            const float name_width = ImGui::CalcTextSize(name.c_str()).x;
            // Worked: in a row 300 wide, a name 250 wide and a label 70 wide need 340, so the
            // badge is moved to x = 210.
            if (label_width + name_width + 20.0F > row_width) {
                ImGui::SetCursorPosX(row_width - label_width - 20.0F);
            }
            badge("Processing", send_green, ImVec2(4.0F, 1.5F), 1.0F);
        }

        ImGui::SameLine();
        if (link_button("X", title_text)) {
            // X only excludes the file: it stays in attachments and shows here again once it is
            // included again.
            item.included = false;
        }
        // This pops the 14 px face, which stayed in force for the badge and the X.
        ImGui::PopFont();
    }
    ImGui::EndChild();
    note_widget_place("ListIncludedItem");
}

// The included attachments, or the single row "No attachment".
void draw_attachment_list(const font_set* fonts) {
    // Fixed at 190 pixels, the room the description field leaves below itself.
    ImGui::BeginChild("##attachments", ImVec2(ImGui::GetContentRegionAvail().x, 190.0F), false,
                      ImGuiWindowFlags_NoBringToFrontOnFocus);
    const bool list_open = begin_capture_list("Attachments", false, fonts);
    if (list_open) {
        const float row_width = ImGui::GetWindowWidth();
        const float row_height = ImGui::GetFontSize() + 4.0F;
        {
            std::lock_guard<std::mutex> lock(state_mutex);
            bool any_included = false;
            // A first pass over every item decides between the placeholder row and the rows of
            // included items.
            for (const attachment_item& item : attachments) {
                any_included = any_included || item.included;
            }
            if (!any_included) {
                if (ImGui::BeginChild("EmptyList", ImVec2(row_width, row_height), false, row_flags)) {
                    ImGui::PushFont(fonts->regular_14);
                    ImGui::PushStyleColor(ImGuiCol_Text, placeholder_white);
                    ImGui::TextUnformatted("No attachment");
                    note_widget_place("No attachment");
                    ImGui::PopStyleColor();
                    ImGui::PopFont();
                }
                ImGui::EndChild();
            } else {
                for (std::size_t i = 0; i < attachments.size(); ++i) {
                    // Each index gets its own ID, so the repeated child name "ListIncludedItem"
                    // makes a separate window per row.
                    ImGui::PushID(static_cast<int>(i + 999));
                    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10.0F, 10.0F));
                    if (attachments[i].included) {
                        draw_included_row(attachments[i], row_width, row_height, fonts);
                    }
                    ImGui::PopStyleVar();
                    ImGui::PopID();
                }
            }
        }
    }
    // Called whether or not the list box opened, so the child and the style pushes are always
    // undone.
    end_capture_list(list_open);
    ImGui::EndChild();
    note_widget_place("##attachments");
}

}  // namespace

void issue_window::draw_create_issue_page(const ImGuiViewport* viewport, GLFWwindow* /*window*/,
                                          app_options* options, font_set* fonts) {
    const float width = viewport->WorkSize.x;
    const float height = viewport->WorkSize.y;
    const float line = ImGui::GetTextLineHeightWithSpacing();

    const float top = draw_top_bar(width, icon_step_two, "Create issue", fonts);
    ImVec2 panel_size;
    draw_info_panel(panel_size, viewport->WorkSize, ImVec2(0.0F, top), options, fonts);
    // The bar comes first: the content's height depends on it.
    const float bar_height = draw_button_bar(*this, width, height, options, fonts);

    // Worked: a 600-high work area with top 40, panel 100 and bar 60 leaves 400; the content never
    // gets less than ten lines, so with 20-pixel lines a leftover of 150 becomes 200.
    float content_height = height - top - panel_size.y - bar_height;
    if (10.0F * line > content_height) {
        content_height = 10.0F * line;
    }
    place_next_window(ImVec2(0.0F, top + panel_size.y), ImVec2(width, content_height));
    ImGui::Begin("##desc", nullptr, content_flags);

    // These two colours frame the three fields and are popped before the attachment list, which
    // keeps its own look.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, frame_background);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, transparent);
    draw_type_field(line);
    draw_title_field(line);
    draw_description_field(line);
    ImGui::PopStyleColor(2);

    draw_attachment_list(fonts);
    ImGui::End();
}

}  // namespace issue_reporter
