#include "app/application.h"

// The capture-folder watcher of the running program.

namespace issue_reporter {

bool application::init_watcher() {
    watcher = std::make_unique<directory_watcher>(options->issue_dir);
    return watcher->start();
}

}  // namespace issue_reporter
