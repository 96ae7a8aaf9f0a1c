#include "screens/annotated_image_export.h"
#include "tests/screens/editor_test_files.h"

#include <gtest/gtest.h>

namespace {

using namespace issue_reporter;
using editor_test::item;
using editor_test::locked;
using test_support::gui_fixture;
using test_support::screen_rect;

constexpr const char* circle_tool = "\xEE\xA4\x84";
constexpr const char* arrow_tool = "\xEE\xA4\x88";
constexpr const char* text_tool = "\xEE\xA4\x89";
constexpr const char* undo_button = "\xEE\xA4\x8A";

// The image editor with one 1920 by 1080 screenshot selected and the annotation editor on.
class editor_canvas : public ::testing::Test {
protected:
    editor_canvas() {
        editor_test::reset_editor_values();
        const auto shot = editor_test::write_png(captures, "shot-20250107T101500Z.png", 1920, 1080);
        const auto other = editor_test::write_png(captures, "other-20250107T101500Z.png", 320, 200);
        EXPECT_TRUE(gui.ui().refresh_attachments(std::vector<std::filesystem::path>{shot, other}));
        gui.frame();
        gui.click("Edit Image");
        gui.frame();
    }

    ImVec2 canvas_point(float x, float y) const {
        const screen_rect canvas = gui.find("canvas");
        return ImVec2(canvas.min.x + x, canvas.min.y + y);
    }

    void press_drag_release(ImVec2 from, ImVec2 to) {
        ImGuiIO& io = ImGui::GetIO();
        gui.move_mouse(from);
        io.MouseDown[0] = true;
        gui.frame();
        gui.move_mouse(ImVec2((from.x + to.x) / 2.0F, (from.y + to.y) / 2.0F));
        gui.move_mouse(to);
        io.MouseDown[0] = false;
        gui.frame();
    }

    std::vector<annotation> shapes(std::size_t index = 0) const { return item(index).annotations; }

    test_support::temp_folder captures;
    gui_fixture gui;
};

TEST_F(editor_canvas, undo_removes_the_last_shape_and_revert_removes_all) {
    EXPECT_FALSE(gui.drawn("Revert to original"));
    gui.click(undo_button);  // greyed out: nothing to undo
    EXPECT_TRUE(shapes().empty());

    press_drag_release(canvas_point(20, 20), canvas_point(120, 60));
    gui.click(circle_tool);
    press_drag_release(canvas_point(50, 50), canvas_point(150, 90));
    press_drag_release(canvas_point(60, 60), canvas_point(160, 100));
    ASSERT_EQ(shapes().size(), 3U);
    EXPECT_EQ(shapes()[0].kind, annotation_kind::arrow);

    gui.click(undo_button);
    ASSERT_EQ(shapes().size(), 2U);
    EXPECT_EQ(shapes()[1].kind, annotation_kind::ellipse);
    EXPECT_FLOAT_EQ(shapes()[1].from.x / shapes()[0].from.x, 50.0F / 20.0F);  // the second ellipse went

    gui.frame();
    ASSERT_TRUE(gui.drawn("Revert to original"));
    gui.click("Revert to original");
    EXPECT_TRUE(shapes().empty());
    gui.frame();
    EXPECT_FALSE(gui.drawn("Revert to original"));
}

TEST_F(editor_canvas, text_tool_click_opens_the_popup_and_apply_adds_the_typed_text) {
    gui.click(text_tool);
    EXPECT_EQ(current_tool, annotation_kind::text);
    gui.click_at(canvas_point(100, 80));
    ASSERT_TRUE(text_popup_pending);
    gui.frame();
    ASSERT_TRUE(gui.drawn("Apply"));
    gui.type_text("Crash here");
    gui.frame();
    EXPECT_STREQ(annotation_text_buffer.data(), "Crash here");

    gui.click("Apply");
    const std::vector<annotation> made = shapes();
    ASSERT_EQ(made.size(), 1U);
    EXPECT_EQ(made[0].kind, annotation_kind::text);
    EXPECT_EQ(made[0].text, "Crash here");
    EXPECT_EQ(made[0].from.x, made[0].to.x);
    EXPECT_GT(made[0].from.x, 0.0F);
    EXPECT_EQ(made[0].image_size.y, 1080.0F);
    EXPECT_FALSE(text_popup_pending);
    EXPECT_EQ(annotation_text_buffer[0], '\0');
    gui.frame();
    EXPECT_FALSE(gui.drawn("Apply"));
}

TEST_F(editor_canvas, cancel_closes_the_popup_leaves_no_tool_and_keeps_the_text) {
    gui.click(text_tool);
    gui.click_at(canvas_point(100, 80));
    gui.frame();
    gui.type_text("draft");
    gui.frame();
    gui.click("Cancel");
    EXPECT_FALSE(text_popup_pending);
    EXPECT_EQ(current_tool, annotation_kind::none);
    EXPECT_STREQ(annotation_text_buffer.data(), "draft");

    press_drag_release(canvas_point(20, 20), canvas_point(120, 60));
    EXPECT_TRUE(shapes().empty());
    EXPECT_FALSE(text_popup_pending);

    // Choosing the text tool again while the pop-up is closed starts an empty text.
    gui.click(text_tool);
    EXPECT_EQ(annotation_text_buffer[0], '\0');
}

TEST_F(editor_canvas, apply_goes_to_the_item_selected_then_and_to_none_without_a_selection) {
    gui.click(text_tool);
    gui.click_at(canvas_point(100, 80));
    gui.frame();
    gui.type_text("one");
    gui.frame();
    const ImVec2 fraction = pending_text_annotation.from;

    // Another row selected while the pop-up is open: the text goes there, with the first size.
    const screen_rect other_row = gui.find("other-20250107T101500Z");
    gui.click_at(ImVec2(other_row.min.x + 45.0F, other_row.centre().y));  // on its label
    ASSERT_EQ(locked([] { return selected_item; }), 1);
    gui.click("Apply");
    ASSERT_EQ(shapes(1).size(), 1U);
    EXPECT_EQ(shapes(1)[0].from.x, fraction.x);
    EXPECT_EQ(shapes(1)[0].image_size.x, 1920.0F);
    EXPECT_TRUE(shapes(0).empty());

    // After a send nothing is selected, and with no listed row nothing gets selected: "Apply"
    // then touches no item.
    gui.click_at(canvas_point(60, 60));
    ASSERT_TRUE(text_popup_pending);
    gui.type_text("two");
    locked([] {
        selected_item = -1;
        annotation_editor_on = false;
        for (attachment_item& capture : attachments) {
            capture.sent = true;  // hidden from the list
        }
        return 0;
    });
    gui.frame();
    ASSERT_EQ(locked([] { return selected_item; }), -1);
    gui.click("Apply");
    EXPECT_FALSE(text_popup_pending);
    EXPECT_TRUE(shapes(0).empty());
    EXPECT_EQ(shapes(1).size(), 1U);
}

TEST_F(editor_canvas, shapes_are_drawn_in_red_over_the_picture) {
    gui.click(circle_tool);
    press_drag_release(canvas_point(100, 100), canvas_point(300, 200));
    gui.frame();
    // The ellipse's leftmost point lies on the middle of the box's left side.
    const ImVec2 left = canvas_point(100, 150);
    const auto on_line = gui.pixel(static_cast<int>(left.x), static_cast<int>(left.y));
    EXPECT_GT(on_line[0], 200);
    EXPECT_LT(on_line[1], 80);
    const ImVec2 inside = canvas_point(200, 150);
    const auto centre = gui.pixel(static_cast<int>(inside.x), static_cast<int>(inside.y));
    EXPECT_EQ(centre[0], 40);  // the picture's own colour
    EXPECT_EQ(centre[1], 90);
}

// What the editor shows on a small picture is what is sent: a text clicked on the grid below it is
// not made at all, and shapes that run past its edges are shown cut off there, as the PNG has them.
TEST_F(editor_canvas, shapes_are_placed_and_shown_only_on_the_picture_as_the_sent_png_has_them) {
    constexpr int width = 320;  // shown at its own size, with the grid below and beside it
    constexpr int height = 200;
    const screen_rect other_row = gui.find("other-20250107T101500Z");
    gui.click_at(ImVec2(other_row.min.x + 45.0F, other_row.centre().y));
    gui.frame();
    const screen_rect canvas = gui.find("canvas");
    ASSERT_GT(canvas.width(), width + 80.0F);
    ASSERT_GT(canvas.height(), height + 60.0F);

    const auto red = [](int r, int g, int b) { return r > 150 && g < 90 && b < 110; };
    const auto red_on_screen = [&](const test_support::rgb_image& shown, int x, int y) {
        const auto p = shown.at(static_cast<int>(canvas.min.x) + x, static_cast<int>(canvas.min.y) + y);
        return red(p[0], p[1], p[2]);
    };
    const auto red_beside_or_below = [&] {
        const test_support::rgb_image shown = gui.picture();
        int count = 0;
        for (int y = 0; y < height + 40; ++y) {
            for (int x = 0; x < width + 90; ++x) {
                count += (x >= width || y >= height) && red_on_screen(shown, x, y) ? 1 : 0;
            }
        }
        return count;
    };

    gui.click(text_tool);
    gui.click_at(canvas_point(100, height + 30));
    EXPECT_FALSE(text_popup_pending) << "a text below the picture";
    gui.click_at(canvas_point(width + 30, 100));
    EXPECT_FALSE(text_popup_pending) << "a text beside it";
    ASSERT_TRUE(shapes(1).empty());

    // On the picture: a text that runs over its lower right corner, shown cut off while it is typed...
    gui.click_at(canvas_point(width - 60, height - 12));
    ASSERT_TRUE(text_popup_pending);
    gui.frame();
    gui.type_text("Crash here");
    gui.frame();
    EXPECT_EQ(red_beside_or_below(), 0) << "the text being typed";
    gui.click("Apply");

    // ...and an arrow dragged out past its right edge, shown cut off while it is dragged.
    gui.click(arrow_tool);
    ImGuiIO& io = ImGui::GetIO();
    gui.move_mouse(canvas_point(200, 60));
    io.MouseDown[0] = true;
    gui.frame();
    gui.move_mouse(canvas_point(width + 70, 60));
    EXPECT_EQ(red_beside_or_below(), 0) << "the arrow being dragged";
    io.MouseDown[0] = false;
    gui.frame();
    ASSERT_EQ(shapes(1).size(), 2U);
    EXPECT_GT(shapes(1)[1].to.x, 1.0F) << "made all the same";

    gui.move_mouse(ImVec2(5.0F, 5.0F));
    gui.frame();
    EXPECT_EQ(red_beside_or_below(), 0) << "the shapes made";
    const test_support::rgb_image shown = gui.picture();
    const attachment_item picture = item(1);
    ASSERT_EQ(picture.width, width);
    const std::vector<unsigned char> sent = render_annotated_image_pixels(gui.ui(), picture);
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(width) * height * 4);
    int red_sent = 0;
    int differing = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &sent[(static_cast<std::size_t>(y) * width + x) * 4];
            const bool sent_red = red(p[0], p[1], p[2]);
            red_sent += sent_red ? 1 : 0;
            differing += sent_red != red_on_screen(shown, x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(red_sent, 150) << "the text and the arrow go out";
    EXPECT_LT(differing, red_sent / 20) << "the editor shows on the picture what goes out";
}

TEST_F(editor_canvas, text_input_takes_at_most_499_bytes) {
    gui.click(text_tool);
    gui.click_at(canvas_point(100, 80));
    gui.frame();
    const std::string long_text(600, 'x');
    gui.type_text(long_text.c_str());
    gui.frame();
    EXPECT_EQ(std::string(annotation_text_buffer.data()), std::string(499, 'x'));
}

}  // namespace
