#include "app/application.h"

// A second start hands over to the running instance.

namespace issue_reporter {

bool application::signal_existing_instance() {
    // No instance hand-over yet: every start becomes the running instance.
    return false;
}

void application::on_instance_message() {
    // The single-instance hand-over is not built yet.
}

}  // namespace issue_reporter
