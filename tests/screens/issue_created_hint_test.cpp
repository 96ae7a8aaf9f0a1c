#include "state/shared_state.h"

#include "tests/support/gui_fixture.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace issue_reporter;

TEST(issue_created_page, tells_when_not_every_file_went_out) {
    test_support::gui_fixture gui;
    const auto end_of_send = [&](const char* hint) {
        std::lock_guard<std::mutex> lock(state_mutex);
        gui.ui().page = static_cast<std::uint32_t>(issue_page::issue_created);
        status_hint = hint;
    };
    end_of_send("Upload finished");
    gui.frame();
    EXPECT_TRUE(gui.drawn("Issue created!"));
    EXPECT_FALSE(gui.drawn("Upload finished"));

    end_of_send("Some files could not be uploaded.");
    gui.frame();
    ASSERT_TRUE(gui.drawn("Some files could not be uploaded."));
    EXPECT_GT(gui.find("Some files could not be uploaded.").min.y, gui.find("You can press close to exit").min.y);
}

}  // namespace
