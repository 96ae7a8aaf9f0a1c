#pragma once

#include <string>

namespace issue_reporter {

struct font_set;

// A hint that reports a failure: the warning icon in the error red, then the text in the error pink,
// on one line from the cursor, in the font the caller pushed. Both parts note where they were drawn
// (the text as "##hint").
void draw_error_hint(const std::string& hint, const font_set* fonts);

// The width that draw_error_hint takes for the hint in the current font.
float error_hint_width(const std::string& hint, const font_set* fonts);

}  // namespace issue_reporter
