#pragma once

namespace issue_reporter {

// Shows the "Screenshot has been captured" notification through the kit that init_toast set up;
// false when it could not be shown. A second start's notification carries no expiration.
bool show_capture_notification(bool for_second_start);

}  // namespace issue_reporter
