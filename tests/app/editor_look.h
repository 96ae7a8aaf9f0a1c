#pragma once

// The image editor as the real window must show it: the program's own pages drawn in this process
// (gui_fixture) at the window's size, with the identifiers that running_program starts the program
// with, over the same capture folder. A test waits until the window shows that picture, all of it,
// so it holds whether the program draws frames all the time or only when something changed.

#include "foundation/file_helpers.h"
#include "screens/edit_image_page.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_shot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace editor_look {

// The image editor over `folder` as it is now, with nothing under the pointer.
inline test_support::rgb_image over(const std::filesystem::path& folder) {
    test_support::gui_fixture gui(900, 800);
    gui.options().namespace_name = "ns";
    gui.options().version_id = "v1";
    gui.options().build_id = "b1";
    gui.options().session_id = "s1";
    issue_reporter::all_items_included = true;
    issue_reporter::show_sent_items = false;
    gui.ui().refresh_attachments(issue_reporter::scan_issue_files(folder.c_str()));
    // The first frame selects the first item and loads its picture; the second shows it.
    gui.frames(2);
    return gui.picture();
}

// Waits until the whole window shows `expected`. On failure both pictures are left in the working
// folder, named after `step`, for a look.
inline bool window_shows(const std::string& window, const test_support::rgb_image& expected, const std::string& step,
                         std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    const test_support::temp_folder shots;  // outside any capture folder, which the program lists
    const test_support::pixel_box whole{0, 0, expected.width, expected.height};
    test_support::rgb_image seen;
    const bool shown = test_support::wait_until(
        [&] {
            seen = test_support::capture_window(window, shots.path() / "window.ppm");
            return test_support::same_inside(seen, expected, whole);
        },
        deadline);
    if (!shown) {
        const std::string stem = "editor_look-" + step;
        test_support::write_ppm(seen, stem + "-seen.ppm");
        test_support::write_ppm(expected, stem + "-expected.ppm");
        ADD_FAILURE() << "the window never showed " << step << "; see " << stem << "-*.ppm in "
                      << std::filesystem::current_path();
    }
    return shown;
}

}  // namespace editor_look
