#pragma once

namespace issue_reporter {

struct font_set;

// The framed list in which both pages show their files: a heading in the 14 px face, then the
// child "##list" filled by the list box "##listbox 2", whose rows stand 3 pixels apart. Returns
// whether the list box is open (its rows are drawn only then); end_capture_list closes what
// begin_capture_list opened, in either case.
bool begin_capture_list(const char* heading, bool border, const font_set* fonts);
void end_capture_list(bool list_open);

}  // namespace issue_reporter
