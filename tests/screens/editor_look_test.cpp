#include "screens/palette.h"
#include "screens/widget_places.h"
#include "tests/screens/editor_test_files.h"
#include "tests/support/colour_probe.h"
#include "tests/support/drawn_text.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

using namespace issue_reporter;
using namespace test_support;
using editor_test::locked;

// The image editor page as the tester sees it: its colours read from the rendered frame.
class editor_look : public ::testing::Test {
protected:
    editor_look() {
        editor_test::reset_editor_values();
        const auto shot = editor_test::write_png(captures, "shot-20250107T101500Z.png", 64, 36);
        const auto old = editor_test::write_png(captures, "sent/old-20250107T101500Z.png", 64, 36);
        const auto recording = captures.write("temp/rec-20250107T101500Z.webm", "bytes");
        EXPECT_TRUE(gui.ui().refresh_attachments(std::vector<std::filesystem::path>{shot, old, recording}));
        locked([] {
            annotation mark;
            mark.kind = annotation_kind::arrow;
            attachments[1].annotations.push_back(mark);
            return 0;
        });
        gui.resize(1800, 800);  // wide enough for every badge to follow its label
        gui.frame();
    }

    // The n-th widget noted under `label` whose top lies in `row`.
    screen_rect in_row(const std::string& label, const screen_rect& row) const {
        for (const widget_place& place : noted_widget_places()) {
            if (place.label == label && place.min.y >= row.min.y && place.min.y < row.max.y) {
                return {place.min, place.max};
            }
        }
        throw std::runtime_error("no " + label + " in the row");
    }

    // The check box of a row: the last " " noted before the row.
    screen_rect check_box_of(const std::string& row_label) const {
        screen_rect box;
        for (const widget_place& place : noted_widget_places()) {
            if (place.label == " ") {
                box = {place.min, place.max};
            } else if (place.label == row_label) {
                return box;
            }
        }
        throw std::runtime_error("no row " + row_label);
    }

    void park_pointer() { gui.move_mouse(ImVec2(1790.0F, 795.0F)); }

    test_support::temp_folder captures;
    gui_fixture gui;
};

TEST_F(editor_look, selected_row_check_boxes_and_toggle_show_their_state) {
    // The first row is selected at the first frame; unchecking the recording leaves it selected.
    gui.click_at(check_box_of("rec-20250107T101500Z").centre());
    park_pointer();
    gui.frame();  // the master box is drawn before the rows that clear it
    ASSERT_EQ(locked([] { return selected_item; }), 0);
    rgb_image shown = gui.picture();

    const auto row_ground = [&](const std::string& label) {
        const screen_rect row = gui.find(label);
        // Between the label and the row's end, where nothing else is drawn.
        const std::vector<widget_place>& places = noted_widget_places();
        float label_end = row.min.x;
        for (const widget_place& place : places) {
            if (place.label == "##row label" && place.min.y >= row.min.y && place.min.y < row.max.y) {
                label_end = place.max.x;
            }
        }
        return pixel_at(shown, static_cast<int>(label_end + 8.0F), static_cast<int>(row.centre().y));
    };
    EXPECT_EQ(row_ground("shot-20250107T101500Z"), seen_colour(border_grey));
    EXPECT_NE(row_ground("rec-20250107T101500Z"), seen_colour(border_grey));

    // Checked boxes are filled blue, unchecked ones the frame colour; the master box follows suit.
    EXPECT_EQ(fill_of(shown, check_box_of("shot-20250107T101500Z"), 2.0F), seen_colour(icon_blue));
    EXPECT_EQ(fill_of(shown, check_box_of("rec-20250107T101500Z"), 2.0F), seen_colour(frame_background));
    EXPECT_EQ(fill_of(shown, gui.find(" "), 2.0F), seen_colour(frame_background));

    // "Sent attachment": at the list's right end, white while sent files are hidden, blue while
    // they are listed. Rows are as wide as the list box, whose padding is the frame padding (5).
    const screen_rect toggle = gui.find("Sent attachment");
    const screen_rect first_row = gui.find("shot-20250107T101500Z");
    ImFont* font = gui.fonts().regular_16;
    const float toggle_text = font->CalcTextSizeA(font->FontSize, FLT_MAX, -1.0F, "Sent attachment").x;
    EXPECT_NEAR(toggle.min.x, first_row.min.x - 5.0F + first_row.width() - toggle_text - 20.0F, 1.0F);
    EXPECT_EQ(fill_of(shown, toggle), seen_colour(border_grey));
    EXPECT_GT(pixels_like(shown, toggle, seen_colour(white)), 0);
    EXPECT_EQ(pixels_like(shown, toggle, seen_colour(icon_blue)), 0);
    gui.click("Sent attachment");
    park_pointer();
    shown = gui.picture();
    EXPECT_GT(pixels_like(shown, gui.find("Sent attachment"), seen_colour(icon_blue)), 0);
    EXPECT_EQ(pixels_like(shown, gui.find("Sent attachment"), seen_colour(white)), 0);
}

TEST_F(editor_look, badges_wear_their_colours_with_white_labels) {
    gui.click("Sent attachment");
    park_pointer();
    const rgb_image shown = gui.picture();
    struct row {
        const char* file;
        const char* badge;
        ImVec4 colour;
    };
    for (const row r : {row{"old-20250107T101500Z", "Modified", warning_orange},
                        row{"old-20250107T101500Z", "Sent", border_grey},
                        row{"rec-20250107T101500Z", "Processing", send_green}}) {
        SCOPED_TRACE(r.badge);
        const screen_rect badge = in_row(r.badge, gui.find(r.file));
        EXPECT_EQ(fill_of(shown, badge), seen_colour(r.colour));
        EXPECT_GT(pixels_like(shown, badge, seen_colour(white)), 0);
        EXPECT_EQ(drawn_text(badge, gui.fonts().bold_16), r.badge);
    }
}

TEST_F(editor_look, edit_image_turns_white_while_the_editor_is_on) {
    park_pointer();
    rgb_image shown = gui.picture();
    EXPECT_GT(pixels_like(shown, gui.find("Edit Image"), seen_colour(text_grey)), 0);
    EXPECT_EQ(pixels_like(shown, gui.find("Edit Image"), seen_colour(white)), 0);
    gui.click("Edit Image");
    park_pointer();
    shown = gui.picture();
    EXPECT_GT(pixels_like(shown, gui.find("Edit Image"), seen_colour(white)), 0);
    EXPECT_EQ(drawn_text(gui.find("Edit Image"), gui.fonts().regular_14), "EditImage");
}

TEST_F(editor_look, bottom_buttons_are_blue_and_grey) {
    const rgb_image shown = gui.picture();
    EXPECT_EQ(fill_of(shown, gui.find("Create an issue")), seen_colour(button_blue));
    EXPECT_GT(pixels_like(shown, gui.find("Create an issue"), seen_colour(pale_blue)), 0);
    EXPECT_EQ(fill_of(shown, gui.find("Close and continue"), 5.0F), seen_colour(frame_background));
    EXPECT_GT(pixels_like(shown, gui.find("Close and continue"), seen_colour(pale_blue)), 0);
}

}  // namespace
