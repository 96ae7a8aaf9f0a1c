#pragma once

#include "state/issue_window.h"

#include <imgui.h>

namespace issue_reporter {

// Every annotation is drawn in opaque red.
inline constexpr ImU32 annotation_colour = IM_COL32(255, 0, 0, 255);

// Draws one stored shape by its kind, its fractional points mapped onto a picture drawn at `origin`
// with `size`. Kinds other than arrow, ellipse and text draw nothing.
void draw_annotation(issue_window& window, ImDrawList* draw_list, const annotation& shape, ImVec2 origin,
                     ImVec2 size);

}  // namespace issue_reporter
