#include "app/application.h"

// The capture notification.

namespace issue_reporter {

void application::init_toast() {
    // Desktop notifications are not set up yet.
}

}  // namespace issue_reporter
