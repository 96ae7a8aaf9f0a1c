// What the frame loop learns from the GUI about changes nobody's input makes, checked on the image
// editor drawn in this process.

#include "app/gui_changes.h"

#include "tests/app/report_walkthrough.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using report_walkthrough::capture_session;

// The pointer rests on "Edit Image"; each frame stands for some time, and after it the loop must
// know when to draw again. The tooltip is opened in the frame whose timer passes one second, but
// the GUI measures a new window hidden and shows it only in the next frame: that frame is due at
// once, or a loop that owes no more frames sleeps with the tooltip never shown.
TEST(seconds_to_scheduled_change, counts_down_to_the_tooltip_and_asks_for_the_frame_that_shows_it) {
    capture_session captures;
    test_support::gui_fixture gui(900, 800);
    report_walkthrough::set_up_like_the_program(gui);
    gui.ui().refresh_attachments(issue_reporter::scan_issue_files(captures.folder.path().c_str()));
    gui.frames(2);
    const std::string shot = report_walkthrough::stem_of(capture_session::shot_name);
    report_walkthrough::click_in(gui, report_walkthrough::centre_of(gui.find(shot)));
    EXPECT_EQ(issue_reporter::seconds_to_scheduled_change(), std::nullopt) << "nothing scheduled while nothing rests";

    gui.move_mouse(report_walkthrough::at(report_walkthrough::centre_of(gui.find("Edit Image"))));
    const test_support::rgb_image without_tooltip = gui.picture();
    struct step {
        float seconds;
        std::optional<float> next_change;
        bool tooltip_shown;
    };
    const step steps[] = {
        {0.25F, 0.75F, false},
        {0.5F, 0.25F, false},
        {0.5F, 0.0F, false},  // past the mark: the tooltip is opened and measured, not shown yet
        {0.01F, std::nullopt, true},
        {0.5F, std::nullopt, true},
    };
    std::vector<test_support::rgb_image> pictures;
    for (const step& s : steps) {
        gui.frame(s.seconds);
        pictures.push_back(gui.picture());
        const std::optional<float> next_change = issue_reporter::seconds_to_scheduled_change();
        ASSERT_EQ(next_change.has_value(), s.next_change.has_value()) << "after " << pictures.size() << " frames";
        if (s.next_change) {
            EXPECT_NEAR(*next_change, *s.next_change, 1e-4F) << "after " << pictures.size() << " frames";
        }
    }
    const test_support::pixel_box tooltip = report_walkthrough::box_of(gui.find("Enter Annotation Editor"));
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(!test_support::same_inside(pictures[i], without_tooltip, tooltip), steps[i].tooltip_shown)
            << "after " << i + 1 << " frames";
    }
}

}  // namespace
