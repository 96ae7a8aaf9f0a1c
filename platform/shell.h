#pragma once

#include <string>

namespace issue_reporter::platform {

// Hands a web address to the desktop, which opens it in the user's browser. Fire and forget:
// the outcome is not reported. Stands in for ShellExecute with the verb "open".
void open_in_browser(const std::string& address);

}  // namespace issue_reporter::platform
