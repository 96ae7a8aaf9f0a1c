#include "app/application.h"

// The GUI context, fonts, back ends and style.

namespace issue_reporter {

void application::init_imgui() {
    // The GUI is not set up yet.
}

}  // namespace issue_reporter
