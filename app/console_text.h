#pragma once

#include <string>

namespace issue_reporter {

// A text from the command line as one console line: a byte that would break the line (a control
// byte), or that is no part of a UTF-8 character, is shown as its escape ("\x0A").
std::string printable(const std::string& text);

}  // namespace issue_reporter
