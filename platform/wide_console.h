#pragma once

namespace issue_reporter::platform {

// Stands in for the Windows console, where wide and narrow output mix freely. On glibc the first
// write fixes a stream's width, and writes of the other width are then dropped; so std::wcout is
// given a buffer that writes its text as UTF-8 through the narrow standard output. Call it before
// anything writes to std::wcout; calling it again changes nothing.
void share_standard_output_with_wide_stream();

}  // namespace issue_reporter::platform
