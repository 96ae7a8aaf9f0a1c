#pragma once

#include "screens/font_set.h"
#include "state/issue_window.h"
#include "state/records.h"

#include <imgui.h>

#include <array>

namespace issue_reporter {

// The annotation editor's own values: UI thread only, alive for the whole run.
extern annotation_kind current_tool;               // what the canvas makes; none after "Cancel"
extern bool canvas_dragging;                       // a left-button drag that began on the canvas
extern ImVec2 drag_start;                          // canvas pixels where the drag began
extern ImVec2 drag_end;                            // latest canvas pixels of the drag
extern bool text_popup_pending;                    // the "Text Annotation" window is open
extern ImVec2 text_popup_position;                 // screen position of that window
extern annotation pending_text_annotation;         // the text shape being typed
extern std::array<char, 500> annotation_text_buffer;  // UTF-8, zero-terminated

// The editor's steps inside the image editor page. They run under state_mutex, which the page holds,
// and take no lock themselves.

// Tool buttons, Undo and "Revert to original" for the selected item.
void draw_annotation_tool_bar(const font_set* fonts);

// The selected picture shown whole on the canvas p0-p1 of size `canvas_size`, with its shapes cut to
// the picture, and the mouse handling that makes new ones on the picture while the editor is on.
void draw_annotation_canvas(issue_window& window, ImVec2 p0, ImVec2 canvas_size, ImVec2 p1);

// The title of the text pop-up, the "Text Annotation" window.
inline constexpr const char* text_popup_title = "Text Annotation";

// The "Text Annotation" window; drawn while text_popup_pending is true.
void draw_text_annotation_popup();

// What the text pop-up's "Cancel" does: the pop-up closes, no tool is chosen, the text is kept.
void cancel_text_annotation();

// The size at which a w by h picture is shown in an area of `room`: fitted, never enlarged.
ImVec2 fitted_picture_size(float width, float height, ImVec2 room);

}  // namespace issue_reporter
