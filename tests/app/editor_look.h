#pragma once

// The image editor as the real window must show it: the program's own pages drawn in this process
// (gui_fixture) at the window's size, with the identifiers that running_program starts the program
// with, over the same capture folder. A test waits until the window shows that picture, all of it,
// so it holds whether the program draws frames all the time or only when something changed.

#include "foundation/file_helpers.h"
#include "tests/app/report_walkthrough.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/window_shot.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace editor_look {

// The image editor over `folder` as it is now, with nothing under the pointer.
inline test_support::rgb_image over(const std::filesystem::path& folder) {
    test_support::gui_fixture gui(900, 800);
    report_walkthrough::set_up_like_the_program(gui);
    gui.ui().refresh_attachments(issue_reporter::scan_issue_files(folder.c_str()));
    // The first frame selects the first item and loads its picture; the second shows it.
    gui.frames(2);
    return gui.picture();
}

// Waits until the whole window shows `expected`. On failure both pictures are left in the working
// folder, named after `step`, for a look.
inline bool window_shows(const std::string& window, const test_support::rgb_image& expected, const std::string& step,
                         std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    const report_walkthrough::expected_look whole{step, expected, {{0, 0, expected.width, expected.height}}, {}};
    return report_walkthrough::window_shows(window, whole, "editor_look", deadline);
}

}  // namespace editor_look
