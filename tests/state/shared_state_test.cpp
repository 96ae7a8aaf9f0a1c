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

TEST(shared_state, records_start_empty_and_copies_own_their_shapes) {
    const attachment_item fresh;
    EXPECT_TRUE(fresh.included);
    EXPECT_FALSE(fresh.sent || fresh.processing || fresh.texture_loaded);
    EXPECT_EQ(fresh.texture, 0U);
    EXPECT_EQ(annotation{}.kind, annotation_kind::none);

    attachment_item item;
    item.path = "/captures/a.png";
    item.annotations.push_back({{0, 0}, {1, 1}, {10, 10}, "", annotation_kind::ellipse});
    item.annotations.push_back({{0.5F, 0.5F}, {0.5F, 0.5F}, {10, 10}, "look", annotation_kind::text});
    attachment_item copy = item;
    copy.annotations.pop_back();  // undo on the copy
    EXPECT_EQ(item.annotations.size(), 2U);
    EXPECT_EQ(item.annotations[1].text, "look");
}

}  // namespace
