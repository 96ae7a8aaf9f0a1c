#include "app/window_closing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// When the window closes, frame by frame: the close flag as each frame left it and whether a send
// ran then.

namespace {

using issue_reporter::window_closing;

struct frame {
    bool close_asked;
    bool send_running;
    bool closes;
    bool waiting;
    bool began_waiting;
};

void expect_frames(const std::vector<frame>& frames) {
    window_closing closing;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const frame& f = frames[i];
        EXPECT_EQ(closing.settle(f.close_asked, f.send_running), f.closes);
        EXPECT_EQ(closing.waiting(), f.waiting);
        EXPECT_EQ(closing.began_waiting(), f.began_waiting);
    }
}

TEST(window_closing, a_close_without_a_send_is_carried_out_in_its_own_frame) {
    expect_frames({
        {false, false, false, false, false},
        {false, true, false, false, false},  // a send alone closes nothing
        {true, false, true, false, false},
    });
}

TEST(window_closing, a_close_asked_for_during_a_send_waits_for_its_end_and_says_so_once) {
    expect_frames({
        {true, true, false, true, true},    // the window manager, during the send
        {false, true, false, true, false},  // the flag was taken back; the close still waits
        {true, true, false, true, false},   // asked again ("Close" while the moves run): said once
        {false, true, false, true, false},
        {false, false, true, false, false},  // the send ended, however: the window closes
    });
}

}  // namespace
