#pragma once

#include <imgui.h>

namespace issue_reporter {

// The buttons the pages share, each with its style pushed around it and popped after it. Every one
// notes where it was drawn (widget_places.h). Clicks are returned like ImGui::Button's.

// A plain ImGui::Button in whatever style the caller pushed.
bool plain_button(const char* label, const ImVec2& size = ImVec2(0.0F, 0.0F));

// The blue action button ("Send", "Create an issue").
bool blue_button(const char* label);

// The grey button ("Close", "Cancel", "Close and continue"); the pages differ only in its border.
bool grey_button(const char* label, float border_size = 0.0F);

// Text that acts as a link: no frame, no padding, no background in any state.
bool link_button(const char* label, const ImVec4& text_colour);

// The image editor's flat buttons ("Edit Image", "Revert to original"): pushed around the button and
// whatever belongs to it, such as its tooltip, then popped.
void push_editor_button_style(const ImVec4& text_colour);
void pop_editor_button_style();

// A coloured status label in a rounded frame that reacts to nothing and is not dimmed.
void badge(const char* label, const ImVec4& colour, const ImVec2& frame_padding, float border_size);

}  // namespace issue_reporter
