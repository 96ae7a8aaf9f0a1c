#pragma once

// What the real window's file list shows once it has merged some scans of the capture folder,
// learned from the image editor drawn in this process at the real window's size, and a wait until
// the real window shows it.

#include "tests/app/report_walkthrough.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace capture_list_look {

namespace fs = std::filesystem;

// The rows of `stems` once the list merged these scans in this order, with the pointer resting on
// the top bar, where it makes nothing look hovered.
inline report_walkthrough::expected_look listed_rows(const std::vector<std::vector<fs::path>>& scans,
                                                     const std::vector<std::string>& stems) {
    test_support::gui_fixture gui(900, 800);
    // The identifiers running_program starts the program with: the list's place depends on them.
    gui.options().namespace_name = "ns";
    gui.options().version_id = "v1";
    gui.options().build_id = "b1";
    gui.options().session_id = "s1";
    for (const std::vector<fs::path>& scan : scans) {
        gui.ui().refresh_attachments(scan);
    }
    gui.move_mouse(ImVec2(10.0F, 10.0F));
    gui.frames(3);
    std::string step = "the list with";
    report_walkthrough::expected_look look{"", gui.picture(), {}, {}};
    for (const std::string& stem : stems) {
        look.boxes.push_back(report_walkthrough::box_of(gui.find(stem)));
        step += " " + stem;
    }
    look.step = step;
    return look;
}

// Waits until the window shows the look, without touching it. On failure both pictures are left in
// the working folder for a look.
inline bool window_shows(const std::string& window, const report_walkthrough::expected_look& look,
                         std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    test_support::temp_folder shots;
    test_support::rgb_image seen;
    const bool shown = test_support::wait_until(
        [&] {
            seen = test_support::capture_window(window, shots.path() / "window.ppm");
            return report_walkthrough::shows(seen, look);
        },
        deadline);
    if (!shown) {
        const std::string stem = "capture_list-" + look.slug();
        test_support::write_ppm(seen, stem + "-seen.ppm");
        test_support::write_ppm(look.frame, stem + "-expected.ppm");
        ADD_FAILURE() << "the window never showed " << look.step << "; see " << stem << "-*.ppm in "
                      << fs::current_path();
    }
    return shown;
}

}  // namespace capture_list_look
