/*
 * Runs the annotation editor of the selected attachment: a tool bar that picks the tool and undoes
 * or clears shapes, a canvas that turns mouse drags into arrows and ellipses and clicks into
 * pending text, and a small window where that text is typed and applied. They share file-level
 * state, namely the current tool, the drag's ends and the pending text annotation with its buffer,
 * across frames, so a drag or pop-up begun in one frame ends in a later one. Shapes are stored as
 * fractions of the shown picture, so they keep their place at any size they are drawn.
 */
#include "screens/annotation_canvas.h"

#include "screens/annotation_drawing.h"
#include "screens/palette.h"
#include "state/shared_state.h"
#include "screens/styled_widgets.h"
#include "screens/widget_places.h"

#include <imgui_internal.h>

#include <cstdint>
#include <cstring>

namespace issue_reporter {

// Arrow at start; cancelling a text sets none, so no tool draws until one is picked again.
annotation_kind current_tool = annotation_kind::arrow;
bool canvas_dragging = false;
// Both drag ends are relative to the canvas origin p0, in shown pixels.
ImVec2 drag_start(0.0F, 0.0F);
ImVec2 drag_end(0.0F, 0.0F);
// True from a text click until Apply or Cancel; while it is, the typed text is drawn at the
// clicked point instead of following the mouse.
bool text_popup_pending = false;
ImVec2 text_popup_position(0.0F, 0.0F);
annotation pending_text_annotation;
// The text field's storage, its size including the terminating zero, so at most 499 bytes of text.
std::array<char, 500> annotation_text_buffer{};

namespace {

constexpr const char* circle_glyph = "\xEE\xA4\x84";  // U+E904
constexpr const char* arrow_glyph = "\xEE\xA4\x88";   // U+E908
constexpr const char* text_glyph = "\xEE\xA4\x89";    // U+E909
constexpr const char* undo_glyph = "\xEE\xA4\x8A";    // U+E90A

// Grid spacing in screen pixels from the canvas origin.
constexpr float grid_step = 64.0F;

// The item the editor works on, or none while the selection points nowhere.
attachment_item* selected_attachment() {
    // selected_item is signed: a negative or past-the-end index yields none.
    if (selected_item < 0 || static_cast<std::size_t>(selected_item) >= attachments.size()) {
        return nullptr;
    }
    return &attachments[static_cast<std::size_t>(selected_item)];
}

void tooltip_when_hovered(const char* text) {
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(text);
        note_widget_place(text);
        ImGui::EndTooltip();
    }
}

// One of the three tool buttons; the current tool is framed in the selection grey.
bool tool_button(const font_set* fonts, const char* glyph, const char* name, annotation_kind tool) {
    const bool current = current_tool == tool;
    ImGui::PushFont(fonts->merged_icons_24);
    if (current) {
        ImGui::PushStyleColor(ImGuiCol_Button, border_grey);
        ImGui::PushStyleColor(ImGuiCol_Border, border_grey);
    }
    const bool clicked = plain_button(glyph, ImVec2(32.0F, 32.0F));
    if (current) {
        ImGui::PopStyleColor(2);
    }
    tooltip_when_hovered(name);
    ImGui::PopFont();
    return clicked;
}

// scaled and fraction_of undo each other: (32, 24) in a shown (320, 240) is (0.1, 0.1), and scaled
// back gives (32, 24).
ImVec2 scaled(ImVec2 fraction, ImVec2 size) { return ImVec2(fraction.x * size.x, fraction.y * size.y); }
ImVec2 offset(ImVec2 origin, ImVec2 delta) { return ImVec2(origin.x + delta.x, origin.y + delta.y); }
ImVec2 fraction_of(ImVec2 point, ImVec2 size) { return ImVec2(point.x / size.x, point.y / size.y); }

void draw_grid(ImDrawList* draw_list, ImVec2 p0, ImVec2 canvas_size, ImVec2 p1) {
    const ImU32 colour = IM_COL32(200, 200, 200, 40);
    // A 200-pixel-wide canvas gets lines at 0, 64, 128 and 192.
    for (float x = 0.0F; x < canvas_size.x; x += grid_step) {
        draw_list->AddLine(ImVec2(p0.x + x, p0.y), ImVec2(p0.x + x, p1.y), colour, 1.0F);
    }
    for (float y = 0.0F; y < canvas_size.y; y += grid_step) {
        draw_list->AddLine(ImVec2(p0.x, p0.y + y), ImVec2(p1.x, p0.y + y), colour, 1.0F);
    }
}

}  // namespace

// Only shrinks, keeping the aspect: 1920×1080 in 800×600 becomes 800×450, 600×1200 becomes
// 300×600, and a 400×300 picture stays as it is.
ImVec2 fitted_picture_size(float width, float height, ImVec2 room) {
    ImVec2 shown(width, height);
    if (width > room.x) {
        shown = ImVec2(room.x, height / width * room.x);
    }
    if (shown.y > room.y) {
        shown = ImVec2(width / height * room.y, room.y);
    }
    return shown;
}

// ---------------------------------------------------------------------------------------------
// Tool bar

void draw_annotation_tool_bar(const font_set* fonts) {
    attachment_item* item = selected_attachment();
    if (item == nullptr) {
        return;
    }

    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0.0F, 1.0F));
    if (tool_button(fonts, circle_glyph, "Draw circle", annotation_kind::ellipse)) {
        current_tool = annotation_kind::ellipse;
    }
    ImGui::SameLine();
    if (tool_button(fonts, arrow_glyph, "Draw arrow", annotation_kind::arrow)) {
        current_tool = annotation_kind::arrow;
    }
    ImGui::SameLine();
    if (tool_button(fonts, text_glyph, "Draw text", annotation_kind::text)) {
        current_tool = annotation_kind::text;
        // Text typed for an open pop-up is kept; otherwise the next text starts empty.
        if (!text_popup_pending) {
            annotation_text_buffer[0] = '\0';
        }
    }
    ImGui::PopStyleVar();

    const bool has_shapes = !item->annotations.empty();
    ImGui::PushFont(fonts->merged_icons_24);
    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0.0F, 1.0F));
    if (!has_shapes) {
        // The disabled flag only greys the button; the click is still checked against has_shapes
        // below.
        ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
        ImGui::PushStyleColor(ImGuiCol_Text, button_hover_grey);
    }
    ImGui::SameLine();
    if (plain_button(undo_glyph, ImVec2(32.0F, 32.0F)) && has_shapes) {
        item->annotations.pop_back();
    }
    tooltip_when_hovered("Undo");
    if (!has_shapes) {
        ImGui::PopStyleColor();
        ImGui::PopItemFlag();
    }
    ImGui::PopStyleVar();
    ImGui::PopFont();

    // Checked again after undo, so the button is gone in the frame the last shape goes.
    if (!item->annotations.empty()) {
        ImGui::SameLine();
        ImGui::PushFont(fonts->regular_14);
        push_editor_button_style(text_grey);
        if (plain_button("Revert to original", ImVec2(120.0F, 32.0F))) {
            item->annotations.clear();
        }
        tooltip_when_hovered("Clear all annotations");
        pop_editor_button_style();
        ImGui::PopFont();
    }
}

// ---------------------------------------------------------------------------------------------
// Canvas

void draw_annotation_canvas(issue_window& window, ImVec2 p0, ImVec2 canvas_size, ImVec2 p1) {
    attachment_item* item = selected_attachment();
    if (item == nullptr) {
        return;
    }

    // The invisible button takes the clicks on the canvas and makes the hover test below refer to
    // it.
    ImGui::InvisibleButton("canvas", canvas_size, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    note_widget_place("canvas");
    const bool hovered = ImGui::IsItemHovered();
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 pointer(io.MousePos.x - p0.x, io.MousePos.y - p0.y);

    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    draw_list->PushClipRect(p0, p1, true);
    draw_grid(draw_list, p0, canvas_size, p1);

    const float width = static_cast<float>(item->width);
    const float height = static_cast<float>(item->height);
    // Fitted to the canvas, not to the whole preview child, whose padding and tool bar would hide a
    // band of the picture that is sent all the same.
    const ImVec2 shown = fitted_picture_size(width, height, canvas_size);
    // The PNG that is sent holds the picture only, so shapes are placed only on it and shown cut to
    // it, as they go out.
    const ImVec2 picture_end = offset(p0, shown);
    // Strict bounds on the far edge keep a click just past the picture's last pixel off it.
    const bool on_picture = hovered && io.MousePos.x >= p0.x && io.MousePos.y >= p0.y &&
                            io.MousePos.x < picture_end.x && io.MousePos.y < picture_end.y;

    // The text tool starts a "drag" too; its release stores nothing and only ends the drag.
    if (on_picture && annotation_editor_on && !canvas_dragging && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        drag_start = pointer;
        canvas_dragging = true;
        if (current_tool == annotation_kind::text) {
            text_popup_position = ImVec2(io.MousePos.x + 10.0F, io.MousePos.y + 20.0F);
            text_popup_pending = true;
            // A text has one point, so its ends are equal, stored as a fraction of the shown size.
            pending_text_annotation.from = fraction_of(pointer, shown);
            pending_text_annotation.to = pending_text_annotation.from;
            pending_text_annotation.image_size = ImVec2(width, height);
            pending_text_annotation.kind = annotation_kind::text;
        }
    }
    // The drag goes on off the canvas; it ends wherever the button is released.
    if (canvas_dragging) {
        drag_end = pointer;
        if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
            // A release off the picture gives fractions outside 0 to 1; the shape is kept and
            // drawn cut by the picture's clip.
            if (current_tool == annotation_kind::arrow || current_tool == annotation_kind::ellipse) {
                annotation shape;
                shape.from = fraction_of(drag_start, shown);
                shape.to = fraction_of(drag_end, shown);
                shape.image_size = ImVec2(width, height);
                shape.kind = current_tool;
                item->annotations.push_back(std::move(shape));
            }
            canvas_dragging = false;
        }
    }

    draw_list->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(item->texture)), p0,
                        offset(p0, shown), ImVec2(0.0F, 0.0F), ImVec2(1.0F, 1.0F), IM_COL32(255, 255, 255, 255));
    // Shapes are cut to the picture, as in the PNG that is sent.
    draw_list->PushClipRect(p0, picture_end, true);
    for (const annotation& shape : item->annotations) {
        draw_annotation(window, draw_list, shape, p0, shown);
    }

    // While no pop-up is open the preview text follows the mouse over the picture; once one is, it
    // stays where the click was.
    if (annotation_editor_on && current_tool == annotation_kind::text) {
        if (!text_popup_pending && on_picture) {
            window.draw_text_annotation(draw_list, io.MousePos, io.MousePos, annotation_text_buffer.data());
        } else if (text_popup_pending) {
            const ImVec2 at = offset(p0, scaled(pending_text_annotation.from, shown));
            window.draw_text_annotation(draw_list, at, at, annotation_text_buffer.data());
        }
    }

    // The shape being dragged is shown live in screen coordinates; it is stored only on release.
    if (canvas_dragging) {
        if (current_tool == annotation_kind::arrow) {
            window.draw_arrow_annotation(draw_list, offset(p0, drag_start), offset(p0, drag_end));
        } else if (current_tool == annotation_kind::ellipse) {
            window.draw_ellipse_annotation(draw_list, offset(p0, drag_start), offset(p0, drag_end));
        }
    }
    // Pops the picture's clip; the canvas clip pushed before the grid is popped after the border.
    draw_list->PopClipRect();

    draw_list->AddRect(p0, p1, IM_COL32(255, 255, 255, 40), 0.0F, 0, 1.0F);
    draw_list->PopClipRect();
}

// ---------------------------------------------------------------------------------------------
// Text pop-up

void draw_text_annotation_popup() {
    // Set every frame, so the pop-up keeps its place at the click and its size.
    ImGui::SetNextWindowPos(text_popup_position, ImGuiCond_Always, ImVec2(0.0F, 0.0F));
    ImGui::SetNextWindowSize(ImVec2(240.0F, 100.0F), ImGuiCond_Always);
    ImGui::Begin(text_popup_title, nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);

    ImGui::TextUnformatted("Text:");
    ImGui::SameLine();
    // Typing starts at once, without a click into the field.
    if (!ImGui::IsAnyItemActive()) {
        ImGui::SetKeyboardFocusHere(0);
    }
    ImGui::InputText("##test", annotation_text_buffer.data(), annotation_text_buffer.size(), ImGuiInputTextFlags_None);
    ImGui::Separator();

    if (plain_button("Apply")) {
        pending_text_annotation.text = annotation_text_buffer.data();
        // After a send nothing is selected: the text then goes nowhere.
        if (attachment_item* item = selected_attachment()) {
            item->annotations.push_back(pending_text_annotation);
        }
        text_popup_pending = false;
        // Every byte is cleared, so the next text starts empty.
        annotation_text_buffer.fill('\0');
    }
    ImGui::SameLine();
    if (plain_button("Cancel")) {
        cancel_text_annotation();
    }
    ImGui::End();
}

// Drops the pending text without storing it; the typed text stays in the buffer until the text
// tool is picked again.
void cancel_text_annotation() {
    text_popup_pending = false;
    current_tool = annotation_kind::none;
}

}  // namespace issue_reporter
