// The image editor page: the capture list grouped by date, the preview with the annotation editor,
// and the buttons that lead to the create-issue page or close the program.
//
//   page frame    draw_edit_image_page
//   bottom bar    draw_bottom_bar
//   file list     draw_file_list, draw_row, draw_badges, draw_row_menu
//   preview       draw_preview, the two placeholders

#include "screens/edit_image_page.h"

#include "screens/annotation_canvas.h"
#include "screens/capture_list_frame.h"
#include "screens/closing_button.h"
#include "screens/font_set.h"
#include "screens/page_frame.h"
#include "screens/picture_textures.h"
#include "screens/palette.h"
#include "state/attachment_index.h"
#include "state/issue_window.h"
#include "state/shared_state.h"
#include "screens/styled_widgets.h"
#include "screens/widget_places.h"

#include "foundation/file_helpers.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <mutex>
#include <string>

namespace issue_reporter {

bool all_items_included = true;
bool show_sent_items = false;

namespace {

const std::vector<std::string> log_extension = {".log"};
const std::vector<std::string> png_extension = {".png"};

constexpr const char* placeholder_icon = "\xEE\xA4\x86";  // U+E906

std::string forward_slashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// The row's label: the file name without its extension.
std::string item_label(const attachment_item& item) {
    return forward_slashes(item.path.stem().string());
}

bool is_log(const attachment_item& item) { return has_extension(item.path, log_extension); }

// Logs always go along and never show; sent files show only while the toggle is on.
bool is_listed(const attachment_item& item) { return !is_log(item) && (!item.sent || show_sent_items); }

// The last picture that could not be read: the preview does not read it again in every frame; a
// click on its row does.
std::filesystem::path unreadable_picture;

// Reads the item's picture unless it has it, within the texture budget; true when it has it.
bool read_picture(attachment_item& item) {
    // The path goes as it is: on this system a backslash is part of a name.
    if (!load_picture(item)) {
        unreadable_picture = item.path;
        return false;
    }
    unreadable_picture.clear();
    keep_textures_within_budget();
    return true;
}

attachment_item* selected_attachment() {
    if (selected_item < 0 || static_cast<std::size_t>(selected_item) >= attachments.size()) {
        return nullptr;
    }
    return &attachments[static_cast<std::size_t>(selected_item)];
}

// The look of the master box and of every row's box, coloured by its own state.
void push_check_box_style(bool checked) {
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 5.0F);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.5F);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(7.5F, 3.0F));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(2.5F, 2.5F));
    ImGui::PushStyleColor(ImGuiCol_Border, checked ? icon_blue : muted_border_grey);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, checked ? icon_blue : frame_background);
    ImGui::PushStyleColor(ImGuiCol_CheckMark, white);
}

void pop_check_box_style() {
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(4);
}

bool styled_check_box(bool* value) {
    push_check_box_style(*value);
    const bool changed = ImGui::Checkbox(" ", value);
    note_widget_place(" ");
    pop_check_box_style();
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Bottom bar

void draw_bottom_bar(issue_window& page_owner, GLFWwindow* window) {
    if (sending != 1) {
        if (blue_button("Create an issue")) {
            page_owner.page = static_cast<std::uint32_t>(issue_page::create_issue);
            hint_is_error = false;
            status_hint = initial_status_hint;
        }
    }
    ImGui::SameLine();
    closing_button(window, "Close and continue", 1.0F);
}

// ---------------------------------------------------------------------------------------------
// File list

// Badges sit after the label unless the row is too narrow, then they are pushed to its right end.
void draw_badges(const attachment_item& item, float label_width, float row_width, const font_set* fonts) {
    ImGui::PushFont(fonts->bold_16);
    const float modified_width = ImGui::CalcTextSize("Modified").x;
    const float sent_width = ImGui::CalcTextSize("Sent").x;
    const float processing_width = ImGui::CalcTextSize("Processing").x;
    const ImVec2 padding(7.5F, 3.0F);
    const bool modified = !item.annotations.empty();
    const bool modified_overflows = modified_width + label_width + 20.0F > row_width;

    float modified_drawn_width = 0.0F;
    if (modified) {
        ImGui::SameLine();
        if (modified_overflows) {
            ImGui::SetCursorPosX(row_width - modified_width - 20.0F);
        }
        badge("Modified", warning_orange, padding, 0.0F);
        modified_drawn_width = ImGui::GetItemRectSize().x;
    }
    if (item.sent) {
        ImGui::SameLine();
        if (modified) {
            if (modified_overflows) {
                ImGui::SetCursorPosX(row_width - modified_drawn_width - sent_width - 20.0F);
            }
        } else if (sent_width + label_width + 20.0F > row_width) {
            ImGui::SetCursorPosX(row_width - sent_width - 20.0F);
        }
        badge("Sent", border_grey, padding, 0.0F);
    }
    if (item.processing) {
        ImGui::SameLine();
        if (!modified && !item.sent && processing_width + label_width + 20.0F > row_width) {
            ImGui::SetCursorPosX(row_width - processing_width - 20.0F);
        }
        badge("Processing", send_green, padding, 1.0F);
    }
    ImGui::PopFont();
}

void draw_row_menu(attachment_item& item, const std::string& label) {
    const std::string popup_id = "##context_" + label;
    ImGui::OpenPopupOnItemClick(popup_id.c_str(), ImGuiPopupFlags_MouseButtonRight);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, window_background);
    ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 2.5F);
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0.5F);
    if (ImGui::BeginPopup(popup_id.c_str())) {
        if (ImGui::MenuItem("Revert image to original", nullptr, false, !item.annotations.empty())) {
            item.annotations.clear();
        }
        note_widget_place("Revert image to original");
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
}

void draw_row(std::size_t index, float row_width, const font_set* fonts) {
    attachment_item& item = attachments[index];
    const int row = static_cast<int>(index);
    // Any excluded listed file clears the master box; only the user sets it again.
    all_items_included = all_items_included && item.included;

    const std::string label = item_label(item);
    const float label_width = ImGui::CalcTextSize(label.c_str()).x;

    ImGui::PushID(row + 999);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10.0F, 10.0F));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, selected_item == row ? border_grey : transparent);
    if (ImGui::BeginChild("ListItem", ImVec2(row_width, 25.0F), false,
                          ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                              ImGuiWindowFlags_NoCollapse)) {
        styled_check_box(&item.included);
        ImGui::SameLine();
        ImGui::PushFont(fonts->regular_16);
        ImGui::TextUnformatted(label.c_str());
        note_widget_place("##row label");
        ImGui::PopFont();
        draw_badges(item, label_width, row_width, fonts);
    }
    ImGui::EndChild();
    note_widget_place(label.c_str());

    // A click on the row's check box makes the box the active item, so the row is not hovered then.
    const bool hovered = ImGui::IsItemHovered();
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        select_item(row);
    } else if (!hovered && selected_item == -1) {
        // Something is always shown once the list has rows: the first item of the whole list.
        select_item(0);
    }
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();

    // Inside the row's ID, so that two files of the same stem keep separate menus.
    draw_row_menu(item, label);
    ImGui::PopID();
}

void draw_list_header(float list_width) {
    if (styled_check_box(&all_items_included)) {
        for (attachment_item& item : attachments) {
            if (!is_log(item) && (!item.sent || show_sent_items)) {
                item.included = all_items_included;
            }
        }
    }

    ImGui::SameLine();
    ImGui::SetCursorPosX(list_width - ImGui::CalcTextSize("Sent attachment").x - 20.0F);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(7.5F, 3.0F));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0F);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0F);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(2.5F, 2.5F));
    ImGui::PushStyleColor(ImGuiCol_Text, show_sent_items ? icon_blue : white);
    ImGui::PushStyleColor(ImGuiCol_Border, transparent);
    ImGui::PushStyleColor(ImGuiCol_Button, border_grey);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, border_grey);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, border_grey);
    if (plain_button("Sent attachment")) {
        show_sent_items = !show_sent_items;
        if (!show_sent_items) {
            for (attachment_item& item : attachments) {
                if (item.sent && !is_log(item)) {
                    item.included = false;
                }
            }
        }
    }
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(4);

    ImGui::Separator();
}

void draw_file_list(const font_set* fonts) {
    const bool list_open = begin_capture_list("Files", true, fonts);
    if (list_open) {
        const float list_width = ImGui::GetWindowWidth();
        draw_list_header(list_width);

        // The index keeps every item's display date and the items of each date in list order, so a
        // frame visits each listed item once instead of converting every name for every date.
        const attachment_index& groups = attachment_date_groups();
        for (const std::string& date : capture_dates) {
            bool header_drawn = false;
            for (const std::size_t index : groups.items_with(date)) {
                if (!is_listed(attachments[index])) {
                    continue;
                }
                if (!header_drawn) {
                    const char* header = date.empty() ? "Unknown" : date.c_str();
                    ImGui::TextUnformatted(header);
                    note_widget_place(header);
                    header_drawn = true;
                }
                draw_row(index, list_width, fonts);
            }
        }
    }
    end_capture_list(list_open);
}

// ---------------------------------------------------------------------------------------------
// Preview

void draw_not_available_placeholder(const attachment_item& item, ImVec2 child_size, const font_set* fonts) {
    ImGui::PushFont(fonts->icons_16);
    const float icon_width = ImGui::CalcTextSize(placeholder_icon).x;
    const float icon_line = ImGui::GetTextLineHeightWithSpacing();
    ImGui::PopFont();
    const std::string label = item_label(item);
    const char* message = "Preview is not available at this stage";
    ImGui::PushFont(fonts->regular_14);
    const float label_width = ImGui::CalcTextSize(label.c_str()).x;
    const float message_width = ImGui::CalcTextSize(message).x;
    const float message_line = ImGui::GetTextLineHeightWithSpacing();
    ImGui::PopFont();
    const float gap = ImGui::CalcTextSize("  ").x;

    const float row_width = label_width + icon_width + gap;
    const ImVec2 box(std::max(row_width, message_width) + 20.0F, message_line + icon_line + 10.0F);
    ImGui::SetCursorPos(ImVec2((child_size.x - box.x) / 2.0F, (child_size.y - box.y) / 2.0F));
    ImGui::BeginChild("##Placeholder", box, false);
    ImGui::SetCursorPosX((box.x - row_width) / 2.0F);
    ImGui::PushFont(fonts->icons_16);
    ImGui::TextUnformatted(placeholder_icon);
    ImGui::PopFont();
    ImGui::SameLine();
    ImGui::PushFont(fonts->regular_14);
    ImGui::TextUnformatted(label.c_str());
    note_widget_place("##placeholder label");
    ImGui::SetCursorPosX((box.x - message_width) / 2.0F);
    ImGui::TextUnformatted(message);
    note_widget_place(message);
    ImGui::PopFont();
    ImGui::EndChild();
    note_widget_place("##Placeholder");
}

void draw_no_item_placeholder(ImVec2 child_size, const font_set* fonts) {
    ImGui::PushFont(fonts->regular_14);
    const char* message = "No item selected.";
    const ImVec2 size(ImGui::CalcTextSize(message).x, ImGui::GetTextLineHeightWithSpacing());
    ImGui::SetCursorPos(ImVec2((child_size.x - size.x) / 2.0F, (child_size.y - size.y) / 2.0F));
    ImGui::BeginChild("##Placeholder", size, false);
    ImGui::TextUnformatted(message);
    note_widget_place(message);
    ImGui::EndChild();
    note_widget_place("##Placeholder");
    ImGui::PopFont();
}

void draw_edit_button(bool editable) {
    ImGui::SameLine();
    ImGui::SetCursorPosX(ImGui::GetWindowWidth() - 90.0F);
    push_editor_button_style(annotation_editor_on ? white : text_grey);
    if (!editable) {
        ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
    }
    if (plain_button("Edit Image", ImVec2(80.0F, 25.0F)) && editable) {
        annotation_editor_on = !annotation_editor_on;
    }
    if (ImGui::IsItemHovered() && GImGui->HoveredIdTimer > edit_tooltip_delay) {
        const char* tip = annotation_editor_on ? "Exit Annotation Editor" : "Enter Annotation Editor";
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(tip);
        note_widget_place(tip);
        ImGui::EndTooltip();
    }
    if (!editable) {
        ImGui::PopItemFlag();
    }
    pop_editor_button_style();
}

void draw_preview(issue_window& window, ImVec2 frame_padding, const font_set* fonts) {
    attachment_item* item = selected_attachment();
    const bool is_png = item != nullptr && has_extension(item->path, png_extension);
    // A picture on show that was let go (its file moved) is read again from where it is now.
    if (is_png && !item->texture_loaded && item->path != unreadable_picture) {
        read_picture(*item);
    }

    ImGui::PushFont(fonts->regular_14);
    ImGui::TextUnformatted("Files Preview");
    draw_edit_button(is_png);
    ImGui::PopFont();

    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.5F, 2.5F));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(2.5F, 2.5F));
    const ImVec2 available = ImGui::GetContentRegionAvail();
    ImGui::BeginChild("##pic child", ImVec2(available.x - frame_padding.x, available.y - frame_padding.y), true,
                      ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PushStyleColor(ImGuiCol_Button, transparent);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, button_hover_grey);
    if (annotation_editor_on) {
        draw_annotation_tool_bar(fonts);
    }
    ImGui::PopStyleColor(2);

    const ImVec2 child_size = ImGui::GetWindowSize();
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    ImVec2 canvas = ImGui::GetContentRegionAvail();
    canvas.x = std::max(canvas.x, 50.0F);
    canvas.y = std::max(canvas.y, 50.0F);
    const ImVec2 p1(p0.x + canvas.x, p0.y + canvas.y);
    ImGui::GetWindowDrawList()->AddRectFilled(p0, p1, is_png ? IM_COL32(50, 50, 50, 255) : IM_COL32(28, 32, 39, 255),
                                              0.0F);

    if (item != nullptr && is_png && item->texture_loaded) {
        draw_annotation_canvas(window, p0, canvas, p1);
    } else if (item != nullptr) {
        draw_not_available_placeholder(*item, child_size, fonts);
    } else {
        draw_no_item_placeholder(child_size, fonts);
    }

    ImGui::EndChild();
    note_widget_place("##pic child");
    ImGui::PopStyleVar(2);
}

}  // namespace

void select_item(int index) {
    selected_item = index;
    // A failure leaves the item unloaded, so the next click tries again.
    read_picture(attachments.at(static_cast<std::size_t>(index)));
}

// ---------------------------------------------------------------------------------------------
// Page frame

void issue_window::draw_edit_image_page(const ImGuiViewport* viewport, GLFWwindow* window, app_options* options,
                                        font_set* fonts) {
    // One hold for the whole page: the list walks, the selection and the editor see one state.
    const std::lock_guard<std::mutex> lock(state_mutex);

    const float width = viewport->WorkSize.x;
    const float height = viewport->WorkSize.y;

    const float top = draw_top_bar(width, icon_step_one, "Edit image", fonts);

    ImVec2 panel_size(0.0F, 0.0F);
    draw_info_panel(panel_size, viewport->WorkSize, ImVec2(0.0F, top), options, fonts);
    const float panel = panel_size.y;

    const float bar = bottom_bar_height();
    place_next_window(ImVec2(0.0F, height - bar), ImVec2(width, bar));
    ImGui::Begin("##Buttons", nullptr, content_flags);
    draw_bottom_bar(*this, window);
    const float drawn_bar = ImGui::GetWindowSize().y;
    ImGui::End();

    const float content_height = height - panel - top - drawn_bar;
    place_next_window(ImVec2(0.0F, top + panel), ImVec2(width * 0.25F, content_height));
    ImGui::Begin("##list", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    draw_file_list(fonts);
    ImGui::End();

    // The preview child is sized by the frame padding in force before its window begins.
    const ImVec2 frame_padding = ImGui::GetStyle().FramePadding;
    place_next_window(ImVec2(width * 0.25F, top + panel), ImVec2(width * 0.75F, content_height));
    ImGui::Begin("##pic", nullptr, content_flags);
    draw_preview(*this, frame_padding, fonts);
    ImGui::End();

    if (text_popup_pending) {
        draw_text_annotation_popup();
    }
}

}  // namespace issue_reporter
