/*
 * Checks the issue_created page after sending ends. end_of_send sets the page, the status hint and
 * the error flag under state_mutex, and one frame then draws the page. A hint that is not an error
 * draws neither hint nor warning icon. Each error hint is drawn below the closing line with the
 * icon to its left, centred across the 900-pixel window, in its own colours.
 */
#include "screens/palette.h"
#include "state/shared_state.h"

#include "tests/support/colour_probe.h"
#include "tests/support/gui_fixture.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace issue_reporter;
using test_support::shows_colour;

TEST(issue_created_page, tells_as_an_error_when_not_every_file_went_out_or_moved) {
    test_support::gui_fixture gui;
    const auto end_of_send = [&](const char* hint, bool is_error) {
        // The page and hint are shared state, so they are written under the same mutex that guards
        // them elsewhere.
        std::lock_guard<std::mutex> lock(state_mutex);
        gui.ui().page = static_cast<std::uint32_t>(issue_page::issue_created);
        status_hint = hint;
        hint_is_error = is_error;
    };
    // The icon is found by its drawn UTF-8 bytes.
    constexpr const char* warning_icon = "\xEE\xA4\x82";
    end_of_send("Upload finished", false);
    gui.frame();
    EXPECT_TRUE(gui.drawn("Issue created!"));
    // A successful send shows only the page's own text.
    EXPECT_FALSE(gui.drawn("##hint"));
    EXPECT_FALSE(gui.drawn(warning_icon));

    for (const char* hint : {"None of the 12 files could be uploaded. They stay in the capture folder, to be sent again.",
                             "11 of 12 files could not be uploaded, and the sent ones could not be moved to the sent folder.",
                             "The files were sent but could not be moved to the sent folder."}) {
        SCOPED_TRACE(hint);
        end_of_send(hint, true);
        gui.frame();
        ASSERT_TRUE(gui.drawn("##hint"));
        ASSERT_TRUE(gui.drawn(warning_icon));
        const auto text = gui.find("##hint");
        const auto icon = gui.find(warning_icon);
        EXPECT_NEAR(text.width(), ImGui::CalcTextSize(hint).x, 1.0F);
        EXPECT_GT(text.min.y, gui.find("You can press close to exit").min.y);
        EXPECT_LT(icon.max.x, text.min.x);
        // Icon and text together are centred.
        EXPECT_NEAR((icon.min.x + text.max.x) / 2.0F, 450.0F, 2.0F);
        EXPECT_GE(icon.min.x, 0.0F);  // the longest hints fit the window's width
        EXPECT_LE(text.max.x, 900.0F);
        EXPECT_TRUE(shows_colour(gui, icon, error_red));
        EXPECT_TRUE(shows_colour(gui, text, error_hint_pink));
    }
}

}  // namespace
