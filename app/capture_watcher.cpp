#include "app/application.h"

// The capture-folder watcher of the running program.

namespace issue_reporter {

bool application::init_watcher() {
    // The capture-folder watcher is not built yet.
    return true;
}

}  // namespace issue_reporter
