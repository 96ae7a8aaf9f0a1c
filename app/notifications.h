#pragma once

namespace issue_reporter {

// Hands the second start's "Screenshot has been captured" notification to the notification kit's
// thread and returns at once; that thread writes "Could not launch toast notification." when it
// cannot be shown. Start-up's notification is application::init_toast.
void show_second_start_notification();

}  // namespace issue_reporter
