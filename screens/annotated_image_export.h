#pragma once

#include "state/issue_window.h"

#include <vector>

namespace issue_reporter {

// The item's picture at its full size with its annotations drawn in, read back as 8-bit RGBA, rows
// from top to bottom; empty when it cannot be drawn (never loaded, or larger than GL can render).
// UI thread, with the GL context current and the GUI running. render_annotated_image_png is this
// picture encoded.
std::vector<unsigned char> render_annotated_image_pixels(issue_window& ui, const attachment_item& item);

}  // namespace issue_reporter
