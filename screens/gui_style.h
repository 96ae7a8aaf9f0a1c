#pragma once

namespace issue_reporter {

// The reporter's look on the current GUI context: the dark style with its own border, rounding and
// seven colours; everything else stays as the dark style leaves it.
void apply_reporter_style();

}  // namespace issue_reporter
