#pragma once

namespace issue_reporter {

// The file list's own switches on the image editor page: UI thread only, alive for the whole run.
extern bool all_items_included;  // the master check box " "
extern bool show_sent_items;     // the "Sent attachment" toggle

// How long the pointer rests on "Edit Image" before its tooltip shows, in seconds.
inline constexpr float edit_tooltip_delay = 1.0F;

}  // namespace issue_reporter
