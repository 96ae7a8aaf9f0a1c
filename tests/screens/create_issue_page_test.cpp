/*
 * Tests the create-issue page by drawing it frame by frame through a gui_fixture, clicking widgets
 * by label and reading back both the shared state and the rendered picture. Each test starts on
 * that page with its own temporary capture folder, and captures written there are merged into the
 * attachment list through refresh_attachments. The checks cover the order of Send's form checks,
 * attachment rows with their icons and Processing badge, hint colours, field labels and sizes,
 * layout at different window sizes, and Cancel returning to the editor with the form kept. Shared
 * globals are read and written here only while state_mutex is held.
 */
#include "state/shared_state.h"

#include "screens/palette.h"
#include "screens/widget_places.h"
#include "tests/support/colour_probe.h"
#include "tests/support/drawn_text.h"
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
using namespace test_support;

// gui.drawn and the noted widget places report an icon under its UTF-8 bytes, so these strings are
// compared byte for byte with drawn labels.
constexpr const char* icon_warning = "\xEE\xA4\x82";    // U+E902
constexpr const char* icon_file = "\xEE\xA4\x85";       // U+E905
constexpr const char* icon_recording = "\xEE\xA4\x86";  // U+E906

// The create-issue page with a capture folder of its own, merged as the program would at start-up.
class create_issue_page : public ::testing::Test {
protected:
    // Runs after the fixture's members are built, so gui already exists; the page change shows
    // from the next frame drawn.
    void SetUp() override { show(issue_page::create_issue); }

    // Writes the page number under the lock; nothing is drawn until a test calls gui.frame.
    void show(issue_page shown) {
        std::lock_guard<std::mutex> lock(state_mutex);
        gui.ui().page = static_cast<std::uint32_t>(shown);
    }

    // Read under the lock so a test sees the page left by the last click or frame.
    std::uint32_t page() {
        std::lock_guard<std::mutex> lock(state_mutex);
        return gui.ui().page;
    }

    // Each name becomes a file holding "bytes of <name>", so a name under temp/ lands in that
    // subfolder; the tests treat such recordings as still processing. The whole list is merged in
    // one call, so row order follows the order given.
    void add_captures(const std::vector<std::string>& names) {
        std::vector<std::filesystem::path> paths;
        for (const std::string& name : names) {
            paths.push_back(captures.write(name, "bytes of " + name));
        }
        gui.ui().refresh_attachments(paths);
    }

    // Sets both form fields together under one lock so no frame sees only one of them changed.
    void fill_form(const std::string& title, const std::string& description) {
        std::lock_guard<std::mutex> lock(state_mutex);
        issue_title = title;
        issue_description = description;
    }

    // What one click on Send wrote to the error stream.
    std::string send_and_read_errors() {
        // A frame is drawn first so Send has a place to click, and stderr is captured only around
        // the click, so the result holds just what handling Send printed.
        gui.frame();
        testing::internal::CaptureStderr();
        gui.click("Send");
        return testing::internal::GetCapturedStderr();
    }

    // Declared before gui, so the folder is destroyed after the GUI at teardown.
    test_support::temp_folder captures;
    gui_fixture gui;
};

// Each row fails at a later check than the one before it. Row two has a title of three blanks,
// which is not treated as empty, so the empty description is reported. Row three fills both
// fields, so the included recording under temp/ is what stops the send.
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
    // The recording is never removed, so has_processing_item must stay true on every row whatever
    // fails first.
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        fill_form(r.title, r.description);
        EXPECT_EQ(send_and_read_errors(), r.error_line);
        // A failed send leaves the page on create_issue.
        EXPECT_EQ(page(), static_cast<std::uint32_t>(issue_page::create_issue));
        // A fresh frame is needed before the warning icon drawn beside an error hint can be found.
        gui.frame();
        EXPECT_TRUE(hint_is_error);
        EXPECT_TRUE(gui.drawn(icon_warning));
        // The lock is held to the end of the loop body and released before the next row's
        // fill_form takes it again.
        std::lock_guard<std::mutex> lock(state_mutex);
        EXPECT_EQ(status_hint, r.hint);
        EXPECT_TRUE(has_processing_item);
    }
}

// X unincludes a row without deleting anything; "No attachment" shows once no included row is
// left.
TEST_F(create_issue_page, x_drops_a_row_from_the_next_frame_and_no_attachment_shows_when_none_is_left) {
    add_captures({"shot-20250107T101500Z.png", "game.log"});
    gui.frame();
    EXPECT_TRUE(gui.drawn("shot-20250107T101500Z"));
    EXPECT_TRUE(gui.drawn("game"));
    EXPECT_FALSE(gui.drawn("No attachment"));

    // Index 0 is the first row's X. After the next frame the game.log row is first, so the second
    // click, also at index 0, removes that row.
    gui.click("X", 0);
    gui.frame();
    EXPECT_FALSE(gui.drawn("shot-20250107T101500Z"));
    EXPECT_TRUE(gui.drawn("game"));
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        // The item stays in attachments at its index; only its included flag changes.
        EXPECT_FALSE(attachments[0].included);
        EXPECT_TRUE(attachments[1].included);
    }
    gui.click("X", 0);
    gui.frame();
    EXPECT_TRUE(gui.drawn("No attachment"));
    // Unincluding leaves the captured file on disk.
    EXPECT_TRUE(std::filesystem::exists(captures.path() / "game.log"));
}

// Both .webm and .H264 rows get the recording icon and the .png and .log rows get the file icon.
// Only the file under temp/ gets a Processing badge.
TEST_F(create_issue_page, recordings_get_their_icon_and_processing_files_their_badge) {
    add_captures({"temp/rec-20250107T101500Z.webm", "clip.H264", "shot.png", "game.log"});
    gui.frame();
    // One icon a row, in list order: the extension decides, whatever its case.
    std::vector<std::string> icons;
    // Places come in drawing order, so after each icon is found, icons.size() - 1 is the index of
    // its row; the icon's top must lie within 4 pixels of that row's top.
    for (const widget_place& place : noted_widget_places()) {
        if (place.label == icon_recording || place.label == icon_file) {
            icons.push_back(place.label);
            EXPECT_NEAR(place.min.y, gui.find("ListIncludedItem", static_cast<int>(icons.size()) - 1).min.y, 4.0F);
        }
    }
    // Rows are one line of the list's font high, plus 4.
    EXPECT_FLOAT_EQ(gui.find("ListIncludedItem").height(), 16.0F + 4.0F);
    EXPECT_EQ(icons, (std::vector<std::string>{icon_recording, icon_recording, icon_file, icon_file}));

    // The second lookup must throw: clip.H264 is not under temp/, so there is only one Processing
    // badge.
    const screen_rect badge = gui.find("Processing");
    EXPECT_THROW(gui.find("Processing", 1), std::runtime_error);
    EXPECT_GT(badge.min.x, gui.find("rec-20250107T101500Z").max.x);
    EXPECT_NEAR(badge.centre().y, gui.find("ListIncludedItem", 0).centre().y, 4.0F);
}

// In a window 700 wide, a name with 110 'w's is wider than its row, so its badge cannot follow it
// and is pinned to the row's end instead.
TEST_F(create_issue_page, processing_badge_follows_a_short_name_and_is_pinned_to_the_right_after_a_long_one) {
    const std::string long_name = "rec-" + std::string(110, 'w') + "-20250107T101500Z";
    add_captures({"temp/rec-20250107T101500Z.webm", "temp/" + long_name + ".webm"});
    gui.resize(700, 800);
    gui.frame();
    ImFont* font = gui.fonts().regular_14;
    // The badge label's width in the list's 14-pixel font, measured without wrapping, used to work
    // out where the pinned badge starts.
    const float badge_text = font->CalcTextSizeA(font->FontSize, FLT_MAX, -1.0F, "Processing").x;

    // A name that leaves room: the badge comes after it, one item spacing (5) on.
    EXPECT_NEAR(gui.find("Processing", 0).min.x, gui.find("rec-20250107T101500Z").max.x + 5.0F, 1.0F);

    // A name too long for the row: the badge stands 20 pixels plus its label's width from the row's end.
    const screen_rect row = gui.find("ListIncludedItem", 1);
    // Checks that the long name really runs past the row; without this the pinned case would not
    // be tested.
    ASSERT_GT(gui.find(long_name).max.x, row.max.x);
    // Example: for a row ending at x = R, the badge starts at R - badge_text - 20.
    EXPECT_NEAR(gui.find("Processing", 1).min.x, row.max.x - badge_text - 20.0F, 1.0F);
}

// The same hint is drawn once as an error and once as plain text. Each colour must appear in the
// hint's rectangle only in its own case.
TEST_F(create_issue_page, an_error_hint_is_pink_behind_a_red_warning_and_other_hints_are_grey) {
    struct row {
        bool error;
        ImVec4 text;
        ImVec4 not_text;
    };
    for (const row r : {row{true, error_hint_pink, text_grey}, row{false, text_grey, error_hint_pink}}) {
        SCOPED_TRACE(r.error);
        {
            std::lock_guard<std::mutex> lock(state_mutex);
            status_hint = "Please write an issue title before sending.";
            hint_is_error = r.error;
        }
        gui.frame();
        const test_support::rgb_image shown = gui.picture();
        const screen_rect hint = gui.find("##hint");
        // At least one pixel in the hint's rectangle has the expected colour as it appears on
        // screen.
        EXPECT_GT(pixels_like(shown, hint, seen_colour(r.text)), 0);
        EXPECT_EQ(pixels_like(shown, hint, seen_colour(r.not_text)), 0);
        EXPECT_EQ(gui.drawn(icon_warning), r.error);
        if (r.error) {
            EXPECT_GT(pixels_like(shown, gui.find(icon_warning), seen_colour(error_red)), 0);
            // The red warning icon stands entirely left of the hint text.
            EXPECT_LT(gui.find(icon_warning).max.x, hint.min.x);
        }
    }
}

// Labels are looked up by their exact text, trailing blanks included, while drawn_text reads the
// glyphs without blanks.
TEST_F(create_issue_page, fields_carry_their_labels_red_marks_and_sizes) {
    gui.frame();
    const test_support::rgb_image shown = gui.picture();
    const float line = ImGui::GetTextLineHeightWithSpacing();
    for (const char* label : {"Issue Type        ", "Issue Title (What is the issue?)", "Description "}) {
        SCOPED_TRACE(label);
        const screen_rect drawn = gui.find(label);
        EXPECT_EQ(drawn_text(drawn, gui.fonts().regular_16), without_blanks(label));
        EXPECT_GT(pixels_like(shown, drawn, seen_colour(text_grey)), 0);
        // The "*" before the label, on its line; too thin to show its colour whole in any pixel.
        const screen_rect mark{ImVec2(drawn.min.x - 20.0F, drawn.min.y), ImVec2(drawn.min.x, drawn.max.y)};
        const std::vector<drawn_glyph> marks = drawn_glyphs(mark);
        ASSERT_EQ(marks.size(), 1U);
        EXPECT_EQ(marks[0].code, '*');
        // The glyph's colour is compared in packed form because no single pixel of the thin mark
        // shows required_red whole.
        EXPECT_EQ(marks[0].colour, ImGui::ColorConvertFloat4ToU32(required_red));
    }
    // The type combo is 112 pixels wide and the title field 256, and both are two text lines high.
    EXPECT_FLOAT_EQ(gui.find("##type").width(), 112.0F);
    EXPECT_FLOAT_EQ(gui.find("##type").height(), 2.0F * line);
    EXPECT_FLOAT_EQ(gui.find("##title").width(), 256.0F);
    EXPECT_FLOAT_EQ(gui.find("##title").height(), 2.0F * line);
}

// The description fills the content area down to its bottom, less the 190 pixels kept for the
// attachment list below it.
TEST_F(create_issue_page, description_leaves_190_pixels_for_the_attachments) {
    gui.frame();
    const ImGuiWindow* content = ImGui::FindWindowByName("##desc");
    ASSERT_NE(content, nullptr);
    // The bottom of the content window's inner area: its top plus its height, less the bottom
    // window padding.
    const float content_bottom = content->Pos.y + content->Size.y - ImGui::GetStyle().WindowPadding.y;
    const screen_rect description = gui.find("##desc");
    // Example: with content ending at y = 700 and the description starting at y = 300, the
    // description is 700 - 300 - 190 = 210 high, within half a pixel.
    EXPECT_NEAR(description.height(), content_bottom - description.min.y - 190.0F, 0.5F);
    EXPECT_FLOAT_EQ(description.width(), gui.find("##attachments").width());
    EXPECT_FLOAT_EQ(gui.find("##attachments").height(), 190.0F);
}

// Type 0 shows "Feedback" and type 1 shows "Bug"; when the list is open, only the current entry is
// filled in border grey.
TEST_F(create_issue_page, type_combo_shows_the_current_type_and_marks_it_in_its_list) {
    for (const std::uint32_t type : {0U, 1U}) {
        SCOPED_TRACE(type);
        {
            std::lock_guard<std::mutex> lock(state_mutex);
            issue_type = type;
        }
        gui.frame();
        EXPECT_EQ(drawn_text(gui.find("##combo 1")), type == 0 ? "Feedback" : "Bug");

        gui.click("##combo 1");
        gui.move_mouse(ImVec2(880.0F, 780.0F));  // off the list, which marks the entry under the pointer too
        const test_support::rgb_image shown = gui.picture();
        // Right of the entry's name, clear of the list's border.
        const auto marked = [&](const char* entry) {
            const screen_rect drawn = gui.find(entry);
            // The pixel 6 pixels in from the entry's right edge, on its centre line, is border
            // grey only for the marked entry.
            return pixel_at(shown, static_cast<int>(drawn.max.x - 6.0F), static_cast<int>(drawn.centre().y)) ==
                   seen_colour(border_grey);
        };
        EXPECT_EQ(marked("Feedback"), type == 0);
        EXPECT_EQ(marked("Bug"), type == 1);
        // Escape closes the pop-up so the next pass starts with the combo closed.
        gui.press_key(GLFW_KEY_ESCAPE);
    }
}

TEST_F(create_issue_page, buttons_and_the_empty_list_wear_their_colours) {
    gui.frame();
    const test_support::rgb_image shown = gui.picture();
    EXPECT_EQ(fill_of(shown, gui.find("Send")), seen_colour(button_blue));
    EXPECT_EQ(fill_of(shown, gui.find("Cancel")), seen_colour(frame_background));
    // The placeholder's white is blended over the window background before it is matched.
    EXPECT_GT(pixels_like(shown, gui.find("No attachment"), seen_colour(placeholder_white, window_background)), 0);
    EXPECT_EQ(drawn_text(gui.find("No attachment"), gui.fonts().regular_14), "Noattachment");
}

// printf-like sequences in a file name must be drawn as literal text, not formatted.
TEST_F(create_issue_page, file_names_are_shown_as_given) {
    const std::string name = "100%d %s %n-20250107T101500Z";
    add_captures({name + ".png"});
    gui.frame();
    EXPECT_EQ(drawn_text(gui.find(name), gui.fonts().regular_14), without_blanks(name));
    // The last argument is passed as 8 to pixels_like when matching the title colour blended over
    // the window background.
    EXPECT_GT(pixels_like(gui.picture(), gui.find(name), seen_colour(title_text, window_background), 8), 0);
}

TEST_F(create_issue_page, typing_fills_the_shared_fields_and_the_type_combo_chooses_bug) {
    gui.frame();
    // Clicking a field gives it keyboard focus, so the typed text goes into it.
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

// Cancel returns to the image editor and leaves the title, description, type and the unincluded
// attachment as they were.
TEST_F(create_issue_page, cancel_goes_back_to_the_editor_and_keeps_the_form) {
    add_captures({"a.png"});
    fill_form("Title", "Description");
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        issue_type = 1;
    }
    gui.frame();
    // X unincludes the only attachment before Cancel, so the test can check that the change
    // survives the round trip.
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

// While a send runs (sending is 1), Send is not drawn, but Cancel and the hint still are.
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

// In a window 300 high the description's content window stays ten text lines high, and a hint
// holding printf-like sequences is drawn literally.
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
    // The hint text's width measured as written; a drawn width within 1 pixel of it shows that
    // nothing in the string was formatted.
    const float shown = hint_font->CalcTextSizeA(hint_font->FontSize, FLT_MAX, -1.0F, "100% %s %d").x;
    EXPECT_NEAR(gui.find("##hint").width(), shown, 1.0F);
}

}  // namespace
