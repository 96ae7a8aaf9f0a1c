#pragma once

namespace issue_reporter {

// The file list's own switches on the image editor page: UI thread only, alive for the whole run.
extern bool all_items_included;  // the master check box " "
extern bool show_sent_items;     // the "Sent attachment" toggle

// What a click on the row of attachments[index] does: the item is selected and its picture loaded
// (unless it is), within the texture budget. UI thread, holding state_mutex.
void select_item(int index);

// How long the pointer rests on "Edit Image" before its tooltip shows, in seconds.
inline constexpr float edit_tooltip_delay = 1.0F;

}  // namespace issue_reporter
