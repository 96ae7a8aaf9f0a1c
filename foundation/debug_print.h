#pragma once

namespace issue_reporter {

// The diagnostics hook: takes "{}"-style messages about conditions the user is not told about and
// discards them. It has no output and no effect, whatever the format and its arguments.
template <typename... Texts>
void debug_print(const char* /*format*/, const Texts&... /*arguments*/) {}

}  // namespace issue_reporter
