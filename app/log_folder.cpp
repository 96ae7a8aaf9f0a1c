#include "app/application.h"

// The log folder under the home folder and the process-wide logger.

namespace issue_reporter {

void application::init_log_file() {
    // The log folder and the logger are not set up yet.
}

}  // namespace issue_reporter
