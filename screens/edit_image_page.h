#pragma once

namespace issue_reporter {

// The file list's own switches on the image editor page: UI thread only, alive for the whole run.
extern bool all_items_included;  // the master check box " "
extern bool show_sent_items;     // the "Sent attachment" toggle

}  // namespace issue_reporter
