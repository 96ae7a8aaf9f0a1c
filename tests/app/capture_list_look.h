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
    report_walkthrough::set_up_like_the_program(gui);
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

// Waits until the window shows the look, without touching it.
inline bool window_shows(const std::string& window, const report_walkthrough::expected_look& look,
                         std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    return report_walkthrough::window_shows(window, look, "capture_list", deadline);
}

}  // namespace capture_list_look
