#include "state/shared_state.h"

#include "tests/support/gui_fixture.h"
#include "tests/support/temp_folder.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cfloat>
#include <iostream>
#include <mutex>
#include <string>

namespace {

using namespace issue_reporter;
using test_support::gui_fixture;

// The create-issue page with a capture folder of its own, merged as the program would at start-up.
class create_issue_page : public ::testing::Test {
protected:
    void SetUp() override { show(issue_page::create_issue); }

    void show(issue_page shown) {
        std::lock_guard<std::mutex> lock(state_mutex);
        gui.ui().page = static_cast<std::uint32_t>(shown);
    }

    std::uint32_t page() {
        std::lock_guard<std::mutex> lock(state_mutex);
        return gui.ui().page;
    }

    void add_captures(const std::vector<std::string>& names) {
        std::vector<std::filesystem::path> paths;
        for (const std::string& name : names) {
            paths.push_back(captures.write(name, "bytes of " + name));
        }
        gui.ui().refresh_attachments(paths);
    }

    void fill_form(const std::string& title, const std::string& description) {
        std::lock_guard<std::mutex> lock(state_mutex);
        issue_title = title;
        issue_description = description;
    }

    // What one click on Send wrote to the error stream.
    std::string send_and_read_errors() {
        gui.frame();
        testing::internal::CaptureStderr();
        gui.click("Send");
        return testing::internal::GetCapturedStderr();
    }

    test_support::temp_folder captures;
    gui_fixture gui;
};

TEST_F(create_issue_page, send_checks_the_form_in_order_and_reports_the_first_failure_only) {
    struct row {
        const char* name;
        const char* title;
        const char* description;
        const char* error_line;
        const char* hint;
    };
    add_captures({"temp/rec-20250107T101500Z.webm"});
    const std::vector<row> rows = {
        {"title and description empty", "", "", "Issue title is empty.\n", "Please write an issue title before sending."},
        {"a title of blanks passes", "   ", "", "Issue description is empty.\n",
         "Please write an issue description before sending."},
        {"an included recording still processing", "Crash", "On load", "There's file in processing.\n ",
         "There's file in processing. Please wait or uninclude it."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        fill_form(r.title, r.description);
        EXPECT_EQ(send_and_read_errors(), r.error_line);
        EXPECT_EQ(page(), static_cast<std::uint32_t>(issue_page::create_issue));
        gui.frame();
        EXPECT_TRUE(hint_is_error);
        EXPECT_TRUE(gui.drawn("\xEE\xA4\x82"));  // the warning icon before an error hint
        std::lock_guard<std::mutex> lock(state_mutex);
        EXPECT_EQ(status_hint, r.hint);
        EXPECT_TRUE(has_processing_item);
    }
}

TEST_F(create_issue_page, x_drops_a_row_from_the_next_frame_and_no_attachment_shows_when_none_is_left) {
    add_captures({"shot-20250107T101500Z.png", "game.log"});
    gui.frame();
    EXPECT_TRUE(gui.drawn("shot-20250107T101500Z"));
    EXPECT_TRUE(gui.drawn("game"));
    EXPECT_FALSE(gui.drawn("No attachment"));

    gui.click("X", 0);
    gui.frame();
    EXPECT_FALSE(gui.drawn("shot-20250107T101500Z"));
    EXPECT_TRUE(gui.drawn("game"));
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        EXPECT_FALSE(attachments[0].included);
        EXPECT_TRUE(attachments[1].included);
    }
    gui.click("X", 0);
    gui.frame();
    EXPECT_TRUE(gui.drawn("No attachment"));
    EXPECT_TRUE(std::filesystem::exists(captures.path() / "game.log"));
}

TEST_F(create_issue_page, recordings_get_their_icon_and_processing_files_their_badge) {
    add_captures({"temp/rec-20250107T101500Z.webm", "clip.H264", "shot.png"});
    gui.frame();
    EXPECT_TRUE(gui.drawn("Processing"));
    EXPECT_THROW(gui.find("Processing", 1), std::runtime_error);
}

TEST_F(create_issue_page, typing_fills_the_shared_fields_and_the_type_combo_chooses_bug) {
    gui.frame();
    gui.click("##Title");
    gui.type_text("Falls through floor");
    gui.click("##Description");
    gui.type_text("Near the bridge");
    gui.click("##combo 1");
    gui.frame();  // a new pop-up is placed in the frame after it first appears
    gui.click("Bug");
    gui.frame();
    std::lock_guard<std::mutex> lock(state_mutex);
    EXPECT_EQ(issue_title, "Falls through floor");
    EXPECT_EQ(issue_description, "Near the bridge");
    EXPECT_EQ(issue_type, 1U);
}

TEST_F(create_issue_page, cancel_goes_back_to_the_editor_and_keeps_the_form) {
    add_captures({"a.png"});
    fill_form("Title", "Description");
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        issue_type = 1;
    }
    gui.frame();
    gui.click("X");
    gui.click("Cancel");
    EXPECT_EQ(page(), static_cast<std::uint32_t>(issue_page::edit_image));
    show(issue_page::create_issue);
    gui.frame();
    std::lock_guard<std::mutex> lock(state_mutex);
    EXPECT_EQ(issue_title, "Title");
    EXPECT_EQ(issue_description, "Description");
    EXPECT_EQ(issue_type, 1U);
    EXPECT_FALSE(attachments[0].included);
}

TEST_F(create_issue_page, no_send_button_while_a_send_runs) {
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        sending = 1;
        status_hint = "Uploading files...";
    }
    gui.frame();
    EXPECT_FALSE(gui.drawn("Send"));
    EXPECT_TRUE(gui.drawn("Cancel"));
    EXPECT_TRUE(gui.drawn("##hint"));
}

TEST_F(create_issue_page, a_low_window_keeps_ten_lines_of_content_and_shows_hints_as_plain_text) {
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        status_hint = "100% %s %d";
    }
    gui.resize(900, 300);
    gui.frame();
    const ImGuiWindow* content = ImGui::FindWindowByName("##desc");
    ASSERT_NE(content, nullptr);
    EXPECT_FLOAT_EQ(content->Size.y, 10.0F * ImGui::GetTextLineHeightWithSpacing());
    ImFont* hint_font = gui.fonts().regular_14;
    const float shown = hint_font->CalcTextSizeA(hint_font->FontSize, FLT_MAX, -1.0F, "100% %s %d").x;
    EXPECT_NEAR(gui.find("##hint").width(), shown, 1.0F);
}

}  // namespace
