/*
 * Drives the image editor's tool bar through the test GUI. Each test starts from a fixture that
 * resets the editor's shared values, writes one 1920 by 1080 PNG, loads it as the only attachment
 * and opens Edit Image. Buttons are looked up by their drawn labels or glyph strings. Pointer
 * moves and presses go through ImGui's IO, each followed by a frame. Results are read either from
 * the shared attachment list under the lock or from pixels of the last rendered picture. Between
 * steps the pointer is parked, so that hover tooltips and highlights stay out of the pixel checks.
 */
#include "screens/palette.h"
#include "tests/screens/editor_test_files.h"
#include "tests/support/colour_probe.h"
#include "tests/support/drawn_text.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace {

using namespace issue_reporter;
using namespace test_support;
using editor_test::item;
using editor_test::locked;

// Glyph strings of the tool bar's icon buttons, the labels that gui.find and gui.click look these
// buttons up by.
constexpr const char* circle_tool = "\xEE\xA4\x84";
constexpr const char* arrow_tool = "\xEE\xA4\x88";
constexpr const char* text_tool = "\xEE\xA4\x89";
constexpr const char* undo_button = "\xEE\xA4\x8A";

// Compared by red_pixels with a tolerance of 40, so the blended edges of a drawn shape still count
// as red.
const rgb8 annotation_red{255, 0, 0};

// The image editor with a 1920 by 1080 screenshot selected and the annotation editor on, the
// pointer parked away from every widget.
class editor_tool_bar : public ::testing::Test {
protected:
    // The editor values are globals shared by every test, so they are reset first. Without the
    // reset, a tool chosen or a pop-up left open by an earlier test would change what is framed or
    // drawn here.
    editor_tool_bar() {
        editor_test::reset_editor_values();
        const auto shot = editor_test::write_png(captures, "shot-20250107T101500Z.png", 1920, 1080);
        EXPECT_TRUE(gui.ui().refresh_attachments(std::vector<std::filesystem::path>{shot}));
        // One frame draws the attachment list, so "Edit Image" exists before it is clicked.
        gui.frame();
        gui.click("Edit Image");
        park_pointer();
    }

    void park_pointer() { gui.move_mouse(ImVec2(5.0F, 795.0F)); }

    // Turns canvas pixels into screen coordinates from the canvas's top left, found anew on each
    // call. With the canvas at (20, 100), for example, the point (300, 300) becomes (320, 400).
    ImVec2 canvas_point(float x, float y) const {
        const screen_rect canvas = gui.find("canvas");
        return ImVec2(canvas.min.x + x, canvas.min.y + y);
    }

    // The press and the release each get a frame of their own, so the canvas sees a drag that
    // starts at (300, 300) and ends at (400, 340), and stores it as an arrow, the start-up tool.
    void add_arrow() {
        ImGuiIO& io = ImGui::GetIO();
        gui.move_mouse(canvas_point(300, 300));
        io.MouseDown[0] = true;
        gui.frame();
        gui.move_mouse(canvas_point(400, 340));
        io.MouseDown[0] = false;
        gui.frame();
        park_pointer();
    }

    // Red pixels of the last frame inside a box of the canvas, in canvas pixels.
    int red_pixels(ImVec2 from, ImVec2 to) {
        // Both corners go through canvas_point, so the box follows the canvas wherever the layout
        // puts it.
        return pixels_like(gui.picture(), screen_rect{canvas_point(from.x, from.y), canvas_point(to.x, to.y)},
                           annotation_red, 40);
    }

    test_support::temp_folder captures;
    gui_fixture gui;
};

TEST_F(editor_tool_bar, every_button_names_itself_at_once_while_hovered) {
    add_arrow();  // Undo and "Revert to original" act, and show their names, only with a shape to act on
    struct row {
        const char* button;
        const char* tooltip;
    };
    for (const row r : {row{circle_tool, "Draw circle"}, row{arrow_tool, "Draw arrow"}, row{text_tool, "Draw text"},
                        row{undo_button, "Undo"}, row{"Revert to original", "Clear all annotations"}}) {
        SCOPED_TRACE(r.tooltip);
        // Parking first removes the previous row's tooltip, so the check below proves the name
        // appears only on hover.
        park_pointer();
        EXPECT_FALSE(gui.drawn(r.tooltip));
        gui.move_mouse(gui.find(r.button).centre());
        // Asserted in the first frame of the hover, which is what "at once" means: no hover delay
        // before the name is shown.
        ASSERT_TRUE(gui.drawn(r.tooltip));
        gui.frame();  // a new tooltip window is measured in its first frame and shown from the next
        // drawn_text reads the rendered glyphs, which carry no blanks, hence the comparison with
        // the tooltip's text without blanks.
        EXPECT_EQ(drawn_text(gui.find(r.tooltip)), without_blanks(r.tooltip));
    }
}

TEST_F(editor_tool_bar, the_current_tool_is_framed_and_none_after_cancel) {
    const rgb8 framed = seen_colour(border_grey);
    const auto framed_tools = [&] {
        const test_support::rgb_image shown = gui.picture();
        std::vector<std::string> tools;
        for (const char* tool : {circle_tool, arrow_tool, text_tool}) {
            // The top right of the button: clear of its glyph, which sits at the lower left.
            const screen_rect button = gui.find(tool);
            // The probe sits 4 pixels in from the button's top right corner and must match the
            // seen border grey exactly.
            if (pixel_at(shown, static_cast<int>(button.max.x - 4.0F), static_cast<int>(button.min.y + 4.0F)) == framed) {
                tools.push_back(tool);
            }
        }
        return tools;
    };
    // The arrow is the tool that reset_editor_values sets, so it is framed before any click.
    EXPECT_EQ(framed_tools(), std::vector<std::string>{arrow_tool});
    gui.click(circle_tool);
    park_pointer();
    EXPECT_EQ(framed_tools(), std::vector<std::string>{circle_tool});

    // Choosing text, clicking the canvas to open the pop-up and then cancelling it leaves no tool
    // current, so none of the three is framed.
    gui.click(text_tool);
    gui.click_at(canvas_point(100, 80));
    gui.click("Cancel");
    park_pointer();
    EXPECT_TRUE(framed_tools().empty());
}

TEST_F(editor_tool_bar, undo_is_greyed_without_shapes) {
    const auto undo_glyph_pixels = [&](const ImVec4& colour) {
        return pixels_like(gui.picture(), gui.find(undo_button), seen_colour(colour), 2);
    };
    // Without a shape the undo glyph is drawn in the hover grey and never in the text grey. Both
    // checks use a tolerance of 2.
    EXPECT_GT(undo_glyph_pixels(button_hover_grey), 10);
    EXPECT_EQ(undo_glyph_pixels(text_grey), 0);
    add_arrow();
    EXPECT_GT(undo_glyph_pixels(text_grey), 10);
}

TEST_F(editor_tool_bar, choosing_the_text_tool_again_keeps_text_typed_into_the_open_popup) {
    gui.click(text_tool);
    const ImVec2 point = canvas_point(100, 80);
    gui.click_at(point);
    gui.frame();
    // The pop-up opens 10 pixels right of and 20 below the pointer, 240 by 100.
    const ImGuiWindow* popup = ImGui::FindWindowByName("Text Annotation");
    ASSERT_NE(popup, nullptr);
    EXPECT_FLOAT_EQ(popup->Pos.x, point.x + 10.0F);
    EXPECT_FLOAT_EQ(popup->Pos.y, point.y + 20.0F);
    EXPECT_FLOAT_EQ(popup->Size.x, 240.0F);
    EXPECT_FLOAT_EQ(popup->Size.y, 100.0F);

    gui.type_text("draft");
    gui.frame();
    // A second click on the text tool while its pop-up is open must keep the pop-up pending and
    // leave the typed buffer as it is.
    gui.click(text_tool);
    EXPECT_TRUE(text_popup_pending);
    EXPECT_STREQ(annotation_text_buffer.data(), "draft");
    gui.click("Apply");
    ASSERT_EQ(item(0).annotations.size(), 1U);
    EXPECT_EQ(item(0).annotations[0].text, "draft");
}

TEST_F(editor_tool_bar, apply_with_nothing_typed_still_adds_a_text_shape_that_marks_the_file_modified) {
    gui.click(text_tool);
    gui.click_at(canvas_point(100, 80));
    gui.click("Apply");
    ASSERT_EQ(item(0).annotations.size(), 1U);
    EXPECT_EQ(item(0).annotations[0].kind, annotation_kind::text);
    EXPECT_EQ(item(0).annotations[0].text, "");
    // The extra frame lets the page draw the "Modified" mark that follows the new shape.
    gui.frame();
    EXPECT_TRUE(gui.drawn("Modified"));
    gui.click(undo_button);
    EXPECT_TRUE(item(0).annotations.empty());
}

TEST_F(editor_tool_bar, text_shows_where_it_will_stand_while_it_is_typed) {
    gui.click(text_tool);
    gui.click_at(canvas_point(100, 80));
    park_pointer();
    // The text's place lies above the pop-up, which opens below and to the right of it.
    const ImVec2 from(98, 78);
    const ImVec2 to(160, 98);
    EXPECT_EQ(red_pixels(from, to), 0);
    gui.type_text("HHHH");
    gui.frame();
    EXPECT_GT(red_pixels(from, to), 20);
    // The preview is only drawn: nothing is stored until Apply.
    EXPECT_TRUE(item(0).annotations.empty());
}

TEST_F(editor_tool_bar, a_drag_shows_its_shape_before_the_button_is_released) {
    struct row {
        const char* tool;
        ImVec2 probe;  // a point of the shape from (100, 200) to (300, 260)
    };
    // Each shape is dragged from (100, 200) to (300, 260). The arrow's midpoint is (200, 230). A
    // circle bounded by that box meets its left side at mid-height, (100, 230).
    for (const row r : {row{arrow_tool, ImVec2(200, 230)}, row{circle_tool, ImVec2(100, 230)}}) {
        SCOPED_TRACE(r.tool);
        gui.click(r.tool);
        ImGuiIO& io = ImGui::GetIO();
        gui.move_mouse(canvas_point(100, 200));
        io.MouseDown[0] = true;
        gui.frame();
        gui.move_mouse(canvas_point(300, 260));
        // The button is still held here, so no shape is stored yet; any red near the probe comes
        // from the preview alone.
        EXPECT_TRUE(item(0).annotations.empty());
        EXPECT_GT(red_pixels(ImVec2(r.probe.x - 3, r.probe.y - 3), ImVec2(r.probe.x + 3, r.probe.y + 3)), 0);
        io.MouseDown[0] = false;
        gui.frame();
        // Clearing the stored shape after the release lets the check below show that no preview
        // outlives the drag. It also leaves the next row to start with no shapes.
        locked([] {
            attachments[0].annotations.clear();
            return 0;
        });
        park_pointer();
        EXPECT_EQ(red_pixels(ImVec2(r.probe.x - 3, r.probe.y - 3), ImVec2(r.probe.x + 3, r.probe.y + 3)), 0);
    }
}

}  // namespace
