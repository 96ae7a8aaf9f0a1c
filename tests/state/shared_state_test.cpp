#include "state/issue_window.h"
#include "state/shared_state.h"

#include <gtest/gtest.h>

namespace {

using namespace issue_reporter;

// Each test runs in a process of its own, so these are the values the program starts with.
TEST(shared_state, starts_on_the_image_editor_with_nothing_selected) {
    const issue_window ui;
    EXPECT_EQ(ui.page, static_cast<std::uint32_t>(issue_page::edit_image));
    std::lock_guard<std::mutex> lock(state_mutex);
    EXPECT_EQ(selected_item, -1);
    EXPECT_EQ(status_hint, "Press SEND to send an issue.");
    EXPECT_FALSE(hint_is_error);
    EXPECT_EQ(issue_type, 0U);
    EXPECT_EQ(send_progress, 0.0F);
    EXPECT_EQ(sending, 0U);
    EXPECT_TRUE(issue_title.empty() && issue_description.empty() && issue_id.empty() && web_issue_url.empty());
    EXPECT_TRUE(attachments.empty() && capture_dates.empty());
    EXPECT_FALSE(annotation_editor_on);
    EXPECT_FALSE(has_processing_item);
    EXPECT_FALSE(send_thread.joinable());
}

}  // namespace
