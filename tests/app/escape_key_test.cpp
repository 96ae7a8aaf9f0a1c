#include "app/escape_key.h"

#include <gtest/gtest.h>

namespace {

using issue_reporter::escape_key;
using issue_reporter::open_popup;

TEST(escape_key, closes_a_popup_open_at_the_press_alone_and_else_the_window_on_release) {
    escape_key escape;
    const open_popup list{open_popup::kind::gui_popup, 7, 0};

    escape.went_down(list);
    ASSERT_TRUE(escape.popup_to_close().has_value());
    EXPECT_FALSE(escape.popup_to_close().has_value()) << "closed in one frame only";
    EXPECT_FALSE(escape.came_up()) << "the release after it closes nothing";

    // Pressed and released in one poll of events, before any frame: still the pop-up alone.
    escape.went_down(open_popup{open_popup::kind::text_popup, 0, 0});
    EXPECT_FALSE(escape.came_up());
    EXPECT_EQ(escape.popup_to_close()->which, open_popup::kind::text_popup);

    // Nothing open: the release closes the window, and no frame closes anything.
    escape.went_down(open_popup{});
    EXPECT_FALSE(escape.popup_to_close().has_value());
    EXPECT_TRUE(escape.came_up());
    // A release without a press seen (the key went down before the window had it) closes it too.
    EXPECT_TRUE(escape.came_up());
}

}  // namespace
