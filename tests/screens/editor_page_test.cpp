/*
 * Tests the image editor's attachment list: which item gets selected, the check boxes and master
 * box, the sent-files toggle, grouping by date, row labels, Edit Image, its tooltip, badges and
 * the row menu. Each test resets the editor globals, writes PNGs or plain byte files into its own
 * capture folder, merges them with refresh_attachments and then drives frames, clicks and pointer
 * moves through a gui_fixture. Rows are found through the widget places noted during the last
 * frame. A row's check box is the last " " place before its label, and a badge belongs to a row
 * when its top lies within the row's height. Shared values are read through locked, and item(i)
 * reads one attachment.
 */
#include "screens/widget_places.h"
#include "tests/foundation/time_zone.h"
#include "tests/screens/editor_test_files.h"
#include "tests/support/drawn_text.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>

namespace {

using namespace issue_reporter;
using editor_test::item;
using editor_test::locked;
using test_support::gui_fixture;
using test_support::screen_rect;

class editor_page : public ::testing::Test {
protected:
    // Editor globals are reset before each test, because the tests set shared values such as
    // show_sent_items and annotations directly.
    editor_page() { editor_test::reset_editor_values(); }

    // Writes a real PNG, 64 by 36 unless a size is given, so the editor can load it as a texture.
    std::filesystem::path png(const std::string& relative, int width = 64, int height = 36) {
        return editor_test::write_png(captures, relative, width, height);
    }
    // Writes the word "bytes", which is not a picture; the file's name and extension decide how
    // the list treats it.
    std::filesystem::path file(const std::string& relative) { return captures.write(relative, "bytes"); }

    // The attachment list as the capture folder's scan would make it, in the given order.
    void merge(std::vector<std::filesystem::path> files) { ASSERT_TRUE(gui.ui().refresh_attachments(files)); }

    // The check box drawn in the row labelled `label`: the last " " noted before the row itself.
    screen_rect check_box_of(const std::string& label) const {
        // Places come in drawing order, and each row draws its check box before its label.
        const std::vector<widget_place>& places = noted_widget_places();
        std::optional<screen_rect> box;
        for (const widget_place& place : places) {
            // Remembers only the latest box, so the box returned is the one drawn just before the
            // label.
            if (place.label == " ") {
                box = screen_rect{place.min, place.max};
            } else if (place.label == label) {
                // value() throws std::bad_optional_access if the label comes before any " " place.
                return box.value();
            }
        }
        throw std::runtime_error("no row " + label);
    }

    // A point on the row's label, away from its check box.
    ImVec2 row_point(const std::string& label) const {
        // 12 pixels right of the check box, on the label's centre line, so the click selects the
        // row instead of toggling it.
        return ImVec2(check_box_of(label).max.x + 12.0F, gui.find(label).centre().y);
    }

    // Returns the first place with the badge's label whose top lies in the row's half-open height
    // range [min.y, max.y).
    screen_rect badge_in_row(const std::string& badge, const screen_rect& row) const {
        for (const widget_place& place : noted_widget_places()) {
            if (place.label == badge && place.min.y >= row.min.y && place.min.y < row.max.y) {
                return {place.min, place.max};
            }
        }
        throw std::runtime_error("no " + badge + " badge in the row");
    }

    // Turns the lookup's throw into false, so a test can check that a row has no such badge.
    bool badge_in_row_exists(const std::string& badge, const screen_rect& row) const {
        try {
            badge_in_row(badge, row);
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    }

    // The tooltip counts as shown only if ImGui's tooltip window exists and is active in the
    // current frame.
    static bool tooltip_shown() {
        const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        return tooltip != nullptr && tooltip->Active;
    }

    // Declared before gui, so the folder is destroyed after the GUI.
    test_support::temp_folder captures;
    gui_fixture gui;
};

// Selection happens while the list is drawn. Before any frame nothing is selected; the first frame
// selects item 0 and loads its 64 by 36 texture, and the recording's texture stays unloaded.
TEST_F(editor_page, first_row_drawn_while_nothing_is_selected_selects_the_first_item_and_loads_it) {
    merge({png("shot-20250107T101500Z.png", 64, 36), file("rec-20250107T101500Z.webm")});
    EXPECT_EQ(locked([] { return selected_item; }), -1);
    gui.frame();
    EXPECT_EQ(locked([] { return selected_item; }), 0);
    EXPECT_TRUE(item(0).texture_loaded);
    EXPECT_EQ(item(0).width, 64);
    EXPECT_EQ(item(0).height, 36);
    EXPECT_FALSE(item(1).texture_loaded);
}

// The log is item 0 and gets no row, yet it is still the one selected; Edit Image then stays off.
TEST_F(editor_page, first_item_is_selected_even_when_it_is_not_listed_and_nothing_without_rows) {
    merge({file("game-20250107T101500Z.log"), png("shot-20250107T101500Z.png")});
    gui.frame();
    EXPECT_EQ(locked([] { return selected_item; }), 0);
    EXPECT_FALSE(gui.drawn("game-20250107T101500Z"));
    // A log has no picture: it cannot be edited.
    gui.click("Edit Image");
    EXPECT_FALSE(locked([] { return annotation_editor_on; }));
}

TEST_F(editor_page, only_logs_leave_the_selection_empty) {
    merge({file("game-20250107T101500Z.log"), file("sent/old-20250107T101500Z.log")});
    // Even after two frames, a list holding only logs leaves nothing selected, while the master
    // box and the toggle are still drawn.
    gui.frames(2);
    EXPECT_EQ(locked([] { return selected_item; }), -1);
    EXPECT_FALSE(gui.drawn("game-20250107T101500Z"));
    EXPECT_FALSE(gui.drawn("old-20250107T101500Z"));
    EXPECT_TRUE(gui.drawn(" "));  // the master box
    EXPECT_TRUE(gui.drawn("Sent attachment"));
}

TEST_F(editor_page, check_box_click_toggles_only_its_item_and_a_click_elsewhere_selects_the_row) {
    merge({png("a-20250107T101500Z.png"), png("b-20250107T101500Z.png"), png("c-20250107T101500Z.png")});
    gui.frame();
    ASSERT_EQ(locked([] { return selected_item; }), 0);

    // A click on b's box clears only b's included flag and keeps the selection on item 0.
    gui.click_at(check_box_of("b-20250107T101500Z").centre());
    EXPECT_FALSE(item(1).included);
    EXPECT_TRUE(item(0).included);
    EXPECT_TRUE(item(2).included);
    EXPECT_EQ(locked([] { return selected_item; }), 0);

    // A click on c's label selects it and loads its texture; selecting does not change its
    // included flag.
    gui.click_at(row_point("c-20250107T101500Z"));
    EXPECT_EQ(locked([] { return selected_item; }), 2);
    EXPECT_TRUE(item(2).included);
    EXPECT_TRUE(item(2).texture_loaded);
}

TEST_F(editor_page, unchecking_a_row_clears_the_master_box_until_the_user_checks_it) {
    merge({png("a-20250107T101500Z.png"), png("b-20250107T101500Z.png"), file("game-20250107T101500Z.log")});
    gui.frame();
    EXPECT_TRUE(all_items_included);

    // The box changes after its row has been counted: the master box follows in the next frame.
    gui.click_at(check_box_of("a-20250107T101500Z").centre());
    // The frame is drawn after the click, so the master box can show the change.
    gui.frame();
    EXPECT_FALSE(item(0).included);
    EXPECT_FALSE(all_items_included);
    gui.click_at(check_box_of("a-20250107T101500Z").centre());
    gui.frame();
    EXPECT_TRUE(item(0).included);
    // Re-checking the row does not tick the master box again; all_items_included stays false until
    // the master box is clicked.
    EXPECT_FALSE(all_items_included);
}

TEST_F(editor_page, master_box_includes_and_excludes_listed_files_only) {
    merge({png("a-20250107T101500Z.png"), file("sent/old-20250107T101500Z.png"),
           file("game-20250107T101500Z.log")});
    gui.frame();
    ASSERT_TRUE(all_items_included);

    // Unticking the master box excludes the listed PNG but not the log, which has no row.
    gui.click(" ");  // the master box is the first box drawn
    EXPECT_FALSE(all_items_included);
    EXPECT_FALSE(item(0).included);
    EXPECT_TRUE(item(2).included);  // the log

    // With sent files shown, they follow the master box too.
    gui.click("Sent attachment");
    gui.click(" ");
    EXPECT_TRUE(all_items_included);
    EXPECT_TRUE(item(0).included);
    EXPECT_TRUE(item(1).included);
    EXPECT_TRUE(item(2).included);
}

TEST_F(editor_page, sent_attachment_toggle_lists_sent_files_and_off_excludes_them_but_not_logs) {
    merge({png("a-20250107T101500Z.png"), png("sent/old-20250106T101500Z.png"),
           file("sent/app-20250106T101500Z.log")});
    gui.frame();
    EXPECT_FALSE(gui.drawn("old-20250106T101500Z"));
    // The log under sent/ is marked sent but stays included.
    EXPECT_TRUE(item(2).sent);
    EXPECT_TRUE(item(2).included);  // logs in "sent" still go along

    gui.click("Sent attachment");
    EXPECT_TRUE(show_sent_items);
    gui.frame();
    ASSERT_TRUE(gui.drawn("old-20250106T101500Z"));
    // A sent PNG becomes listed when the toggle is turned on, but it is not included until its box
    // is ticked.
    EXPECT_FALSE(item(1).included);  // listed, not included
    EXPECT_FALSE(gui.drawn("app-20250106T101500Z"));

    gui.click_at(check_box_of("old-20250106T101500Z").centre());
    EXPECT_TRUE(item(1).included);

    gui.click("Sent attachment");
    EXPECT_FALSE(show_sent_items);
    // Turning the toggle off excludes the listed sent PNG again, while the sent log and the new
    // PNG stay included.
    EXPECT_FALSE(item(1).included);
    EXPECT_TRUE(item(2).included);
    EXPECT_TRUE(item(0).included);
    gui.frame();
    EXPECT_FALSE(gui.drawn("old-20250106T101500Z"));
}

TEST_F(editor_page, rows_are_grouped_by_local_date_newest_first_in_list_order_with_undated_last) {
    // Two hours east of UTC: y and w were taken at 23:00 UTC, which is the next day here.
    scoped_time_zone zone(zone_plus_2);
    merge({png("x-20250107T101500Z.png"), png("y-20250107T230000Z.png"), png("nodate.png"),
           file("z-20250107T101500Z.webm"), png("w-20250107T230000Z.png"), file("v-20250107T230000Z.log"),
           png("sent/s-20250109T090000Z.png")});
    gui.frame();
    // One date string per local date, newest first, with an empty string for undated captures
    // last. The sent file's group is present even though its file is hidden.
    ASSERT_EQ(locked([] { return capture_dates; }),
              (std::vector<std::string>{"09/01/2025 11:00", "08/01/2025 01:00", "07/01/2025 12:15", ""}));
    // Each header is followed by its rows in merge order (y before w, x before z), and the undated
    // group appears as "Unknown". The .log file has no row.
    const std::vector<std::string> expected = {"08/01/2025 01:00", "y-20250107T230000Z", "w-20250107T230000Z",
                                               "07/01/2025 12:15", "x-20250107T101500Z", "z-20250107T101500Z",
                                               "Unknown", "nodate"};
    std::vector<std::string> drawn;
    for (const widget_place& place : noted_widget_places()) {
        if (std::find(expected.begin(), expected.end(), place.label) != expected.end()) {
            drawn.push_back(place.label);
        }
    }
    // The hidden sent file's date group (the newest) draws no header.
    EXPECT_EQ(drawn, expected);
    // capture_dates[0] belongs only to the hidden sent file, so its header is not drawn.
    EXPECT_FALSE(gui.drawn(locked([] { return capture_dates.at(0); })));
    for (std::size_t i = 1; i < expected.size(); ++i) {
        // Each entry must start strictly lower than the one before it, which confirms the drawing
        // order on screen.
        EXPECT_GT(gui.find(expected[i]).min.y, gui.find(expected[i - 1]).min.y) << expected[i];
    }
}

// A label is the file name with only its last extension dropped and backslashes turned into
// forward slashes, and it is drawn literally.
TEST_F(editor_page, row_labels_are_the_names_without_extension_as_given_with_forward_slashes) {
    struct row {
        const char* file;
        const char* label;
    };
    const std::vector<row> rows = {
        {"shot-20250107T101500Z.png", "shot-20250107T101500Z"},
        {"two.dots-20250107T101500Z.png", "two.dots-20250107T101500Z"},
        {"back\\slash-20250107T101500Z.png", "back/slash-20250107T101500Z"},
        {"100%d %s %n-20250107T101500Z.png", "100%d %s %n-20250107T101500Z"},
    };
    std::vector<std::filesystem::path> files;
    for (const row& r : rows) {
        files.push_back(png(r.file));
    }
    merge(files);
    // Widened so that no label is clipped before its text is read.
    gui.resize(1800, 800);  // a list wide enough for whole labels
    gui.frame();
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        const screen_rect drawn_row = gui.find(r.label);
        std::string shown;
        for (const widget_place& place : noted_widget_places()) {
            // The "##row label" place whose top lies in this row gives the rectangle in which the
            // label text is read.
            if (place.label == "##row label" && place.min.y >= drawn_row.min.y && place.min.y < drawn_row.max.y) {
                shown = test_support::drawn_text({place.min, place.max}, gui.fonts().regular_16);
            }
        }
        EXPECT_EQ(shown, test_support::without_blanks(r.label));
        // Each row is 25 pixels high.
        EXPECT_FLOAT_EQ(drawn_row.height(), 25.0F);
    }
}

// A .webm selection leaves Edit Image off. A .PNG in capitals enables it, and the canvas is drawn
// in the next frame.
TEST_F(editor_page, edit_image_is_disabled_for_files_other_than_png_and_enabled_for_capital_png) {
    merge({file("rec-20250107T101500Z.webm"), png("shot-20250107T101500Z.PNG")});
    gui.frame();
    gui.click("Edit Image");
    EXPECT_FALSE(locked([] { return annotation_editor_on; }));

    gui.click_at(row_point("shot-20250107T101500Z"));
    ASSERT_EQ(locked([] { return selected_item; }), 1);
    gui.click("Edit Image");
    EXPECT_TRUE(locked([] { return annotation_editor_on; }));
    gui.frame();
    EXPECT_TRUE(gui.drawn("canvas"));

    // The editor stays on for another item, and only the button turns it off.
    gui.click_at(row_point("rec-20250107T101500Z"));
    EXPECT_TRUE(locked([] { return annotation_editor_on; }));
    gui.click_at(row_point("shot-20250107T101500Z"));
    gui.click("Edit Image");
    EXPECT_FALSE(locked([] { return annotation_editor_on; }));
}

// The tooltip waits for about a second of rest. Two frames of 0.45 s (0.9 s) do not show it; a
// third brings the rest to 1.35 s, and one more short frame then draws the tooltip.
TEST_F(editor_page, edit_image_tooltip_appears_only_after_a_second_of_rest) {
    merge({png("shot-20250107T101500Z.png")});
    gui.frame();
    gui.move_mouse(gui.find("Edit Image").centre());
    gui.frame(0.45F);
    gui.frame(0.45F);
    EXPECT_FALSE(tooltip_shown());
    EXPECT_FALSE(gui.drawn("Enter Annotation Editor"));
    gui.frame(0.45F);
    gui.frame(0.01F);
    EXPECT_TRUE(tooltip_shown());
    EXPECT_TRUE(gui.drawn("Enter Annotation Editor"));

    gui.click("Edit Image");
    // Once the editor is on, the tooltip text changes to the exit wording.
    gui.frame(1.5F);
    gui.frame(0.01F);
    EXPECT_TRUE(gui.drawn("Exit Annotation Editor"));
}

// Create an issue switches to the form, replaces any old hint with the default one and clears the
// error flag.
TEST_F(editor_page, create_an_issue_opens_the_form_with_the_first_hint_and_hides_while_sending) {
    merge({png("shot-20250107T101500Z.png")});
    locked([] {
        status_hint = "Title is required";
        hint_is_error = true;
        return 0;
    });
    gui.frame();
    gui.click("Create an issue");
    EXPECT_EQ(locked([&] { return gui.ui().page; }), static_cast<std::uint32_t>(issue_page::create_issue));
    EXPECT_EQ(locked([] { return status_hint; }), "Press SEND to send an issue.");
    EXPECT_FALSE(hint_is_error);

    // Back on the editor while a send runs, Create an issue is hidden but Close and continue is
    // still drawn.
    locked([&] {
        gui.ui().page = static_cast<std::uint32_t>(issue_page::edit_image);
        sending = 1;
        return 0;
    });
    gui.frame();
    EXPECT_FALSE(gui.drawn("Create an issue"));
    EXPECT_TRUE(gui.drawn("Close and continue"));
}

// With no attachments the page shows "No item selected."; Close and continue prints "Closing..."
// and sets the window's close flag.
TEST_F(editor_page, close_and_continue_says_closing_and_closes_the_window) {
    gui.frame();
    EXPECT_TRUE(gui.drawn("No item selected."));
    ::testing::internal::CaptureStdout();
    gui.click("Close and continue");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Closing...\n");
    EXPECT_TRUE(glfwWindowShouldClose(gui.window()));
}

TEST_F(editor_page, badges_show_modified_sent_and_processing_in_their_order) {
    merge({png("sent/old-20250107T101500Z.png"), file("temp/rec-20250107T101500Z.webm")});
    locked([] {
        annotation mark;
        mark.kind = annotation_kind::arrow;
        attachments[0].annotations.push_back(mark);
        return 0;
    });
    // Set without the lock, directly, so that the sent file is listed in the first frame.
    show_sent_items = true;

    // Wide enough for the labels: the badges follow the label in their order.
    gui.resize(1800, 800);
    gui.frame();
    screen_rect modified = badge_in_row("Modified", gui.find("old-20250107T101500Z"));
    screen_rect sent = badge_in_row("Sent", gui.find("old-20250107T101500Z"));
    EXPECT_GT(sent.min.x, modified.max.x);
    badge_in_row("Processing", gui.find("rec-20250107T101500Z"));
    const auto& places = noted_widget_places();
    // Only the annotated sent PNG carries "Modified", and the recording has no "Sent" badge.
    EXPECT_EQ(std::count_if(places.begin(), places.end(), [](const widget_place& p) { return p.label == "Modified"; }), 1);
    EXPECT_FALSE(badge_in_row_exists("Sent", gui.find("rec-20250107T101500Z")));

    // Too narrow: "Modified" goes to the row's right end and "Sent" just before it.
    gui.resize(900, 800);
    gui.frame();
    modified = gui.find("Modified");
    sent = gui.find("Sent");
    EXPECT_LT(sent.min.x, modified.min.x);
}

TEST_F(editor_page, badge_of_a_label_too_long_for_its_row_is_pushed_to_the_rows_right_end) {
    const std::string long_part = "-with-a-very-long-and-rather-descriptive-file-name-from-the-second-level-20250107T101500Z";
    merge({png("modified" + long_part + ".png"), png("sent/sent" + long_part + ".png"),
           file("temp/processing" + long_part + ".webm"), png("temp/both" + long_part + ".png"),
           png("b-20250107T101500Z.png")});
    locked([] {
        annotation mark;
        mark.kind = annotation_kind::ellipse;
        // Indices 0, 3 and 4 get an ellipse: the modified file, the "both" file and the short one.
        for (const std::size_t i : {0U, 3U, 4U}) {
            attachments[i].annotations.push_back(mark);
        }
        return 0;
    });
    show_sent_items = true;
    gui.resize(1800, 800);
    gui.frame();
    ImFont* bold = gui.fonts().bold_16;
    // Badge text width in the bold 16-pixel font, measured without wrapping.
    const auto width = [&](const char* text) { return bold->CalcTextSizeA(bold->FontSize, FLT_MAX, 0.0F, text).x; };

    // The row is as wide as the list box, so its right end lies at the row's left edge + R.
    struct row {
        std::string file;
        const char* badge;
    };
    for (const row& r : {row{"modified" + long_part, "Modified"}, row{"sent" + long_part, "Sent"},
                         row{"processing" + long_part, "Processing"}, row{"both" + long_part, "Modified"}}) {
        SCOPED_TRACE(r.file.substr(0, 10));
        const screen_rect drawn_row = gui.find(r.file);
        // Widgets stand on whole pixels.
        EXPECT_NEAR(badge_in_row(r.badge, drawn_row).min.x, drawn_row.max.x - width(r.badge) - 20.0F, 1.0F);
    }
    // "Processing" after another badge just follows it.
    const screen_rect both_row = gui.find("both" + long_part);
    // In the "both" row, Processing comes one item spacing (5) after the pinned Modified badge.
    EXPECT_NEAR(badge_in_row("Processing", both_row).min.x, badge_in_row("Modified", both_row).max.x + 5.0F, 1.0F);

    // A short label keeps its badge right after it.
    const screen_rect short_row = gui.find("b-20250107T101500Z");
    const screen_rect short_badge = badge_in_row("Modified", short_row);
    // The short label's badge falls in the left half of its row, right after the label.
    EXPECT_LT(short_badge.min.x, short_row.min.x + short_row.width() / 2.0F);
}

TEST_F(editor_page, row_menu_reverts_an_image_only_when_it_has_annotations) {
    merge({png("shot-20250107T101500Z.png")});
    gui.frame();

    // Greyed out without annotations: a click on it is ignored and the menu stays open.
    gui.click_at(row_point("shot-20250107T101500Z"), 1);
    ASSERT_TRUE(gui.drawn("Revert image to original"));
    gui.click("Revert image to original");
    // The entry is still drawn after the click, so the greyed-out entry ignored it and the menu
    // stayed open.
    EXPECT_TRUE(gui.drawn("Revert image to original"));
    // A click away from the menu closes it before the next part of the test.
    gui.click_at(ImVec2(880.0F, 780.0F));  // away from the menu: it closes

    locked([] {
        annotation mark;
        mark.kind = annotation_kind::arrow;
        // Three arrows; a single revert must clear them all.
        attachments[0].annotations.assign(3, mark);
        return 0;
    });
    gui.click_at(row_point("shot-20250107T101500Z"), 1);
    gui.click("Revert image to original");
    EXPECT_TRUE(item(0).annotations.empty());
    gui.frame();
    EXPECT_FALSE(gui.drawn("Revert image to original"));
}

TEST_F(editor_page, files_of_the_same_name_keep_their_own_row_menus) {
    // A screenshot and a recording of one stem: the menu of the recording must not revert the picture.
    merge({png("shot-20250107T101500Z.png"), file("shot-20250107T101500Z.webm")});
    locked([] {
        annotation mark;
        mark.kind = annotation_kind::arrow;
        attachments[0].annotations.push_back(mark);
        return 0;
    });
    gui.frame();
    // Index 1 is the second row with this label, which is the recording.
    const screen_rect recording_row = gui.find("shot-20250107T101500Z", 1);
    gui.click_at(ImVec2(recording_row.min.x + 45.0F, recording_row.centre().y), 1);
    const auto& places = noted_widget_places();
    // Exactly one revert entry is noted, so only the recording's menu is open.
    EXPECT_EQ(std::count_if(places.begin(), places.end(),
                            [](const widget_place& p) { return p.label == "Revert image to original"; }),
              1);
    gui.click("Revert image to original");  // greyed out: the recording has no annotations
    // The picture keeps its one annotation, so the recording's menu did not act on the picture.
    EXPECT_EQ(item(0).annotations.size(), 1U);
}

}  // namespace
