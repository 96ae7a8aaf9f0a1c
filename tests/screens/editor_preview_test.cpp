#include "screens/palette.h"
#include "tests/screens/editor_test_files.h"
#include "tests/support/colour_probe.h"
#include "tests/support/drawn_text.h"
#include "tests/support/shared_state_reset.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace issue_reporter;
using namespace test_support;
using editor_test::item;
using editor_test::locked;

constexpr const char* recording_icon = "\xEE\xA4\x86";  // U+E906

// The preview area of the image editor page beside a capture folder of the test's own.
class editor_preview : public ::testing::Test {
protected:
    editor_preview() { editor_test::reset_editor_values(); }

    std::filesystem::path png(const std::string& relative, int width = 64, int height = 36) {
        return editor_test::write_png(captures, relative, width, height);
    }
    std::filesystem::path file(const std::string& relative, const std::string& bytes = "bytes") {
        return captures.write(relative, bytes);
    }
    void merge(std::vector<std::filesystem::path> files) { ASSERT_TRUE(gui.ui().refresh_attachments(files)); }

    static void expect_centred_in(const screen_rect& inner, const screen_rect& outer) {
        EXPECT_NEAR(inner.centre().x, outer.centre().x, 1.0F);
        EXPECT_NEAR(inner.centre().y, outer.centre().y, 1.0F);
    }

    void expect_not_available_placeholder(const std::string& label) {
        EXPECT_FALSE(gui.drawn("No item selected."));
        EXPECT_FALSE(gui.drawn("canvas"));
        ASSERT_TRUE(gui.drawn("Preview is not available at this stage"));
        const screen_rect box = gui.find("##Placeholder");
        expect_centred_in(box, gui.find("##pic child"));
        // The file's icon and its name on the first line, the message on the second.
        EXPECT_EQ(drawn_text(box, gui.fonts().icons_16), recording_icon);
        EXPECT_EQ(drawn_text(gui.find("##placeholder label"), gui.fonts().regular_14), label);
        EXPECT_LT(gui.find("##placeholder label").max.y, gui.find("Preview is not available at this stage").max.y);
    }

    test_support::temp_folder captures;
    gui_fixture gui;
};

TEST_F(editor_preview, a_selected_file_without_a_picture_shows_the_not_available_placeholder_with_its_label) {
    struct row {
        const char* name;
        std::vector<std::string> files;
        const char* label;
    };
    const std::vector<row> rows = {
        {"a recording", {"rec-20250107T101500Z.webm"}, "rec-20250107T101500Z"},
        // The first item is selected even when the list does not show it.
        {"a log first in the list", {"game-20250107T101500Z.log", "rec-20250107T101500Z.webm"}, "game-20250107T101500Z"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        test_support::reset_shared_state();
        std::vector<std::filesystem::path> paths;
        for (const std::string& name : r.files) {
            paths.push_back(file(name));
        }
        merge(paths);
        gui.frame();
        ASSERT_EQ(locked([] { return selected_item; }), 0);
        expect_not_available_placeholder(r.label);
    }
}

TEST_F(editor_preview, nothing_selected_shows_no_item_selected_in_the_middle_on_the_frame_colour) {
    gui.frame();
    ASSERT_TRUE(gui.drawn("No item selected."));
    EXPECT_FALSE(gui.drawn("Preview is not available at this stage"));
    const screen_rect child = gui.find("##pic child");
    expect_centred_in(gui.find("##Placeholder"), child);

    const test_support::rgb_image shown = gui.picture();
    const screen_rect corner{ImVec2(child.min.x + 12.0F, child.min.y + 12.0F), ImVec2(child.min.x + 60.0F, child.min.y + 60.0F)};
    EXPECT_EQ(pixels_like(shown, corner, rgb8{28, 32, 39}, 0), 48 * 48);
}

TEST_F(editor_preview, a_picture_lies_on_dark_grey_and_other_files_on_the_frame_colour) {
    merge({png("shot-20250107T101500Z.png", 64, 36), file("rec-20250107T101500Z.webm")});
    gui.frame();
    test_support::rgb_image shown = gui.picture();
    // Below the 36-pixel picture the canvas shows its ground between the grid lines.
    const screen_rect canvas = gui.find("canvas");
    const screen_rect below{ImVec2(canvas.min.x + 2.0F, canvas.min.y + 40.0F), ImVec2(canvas.min.x + 60.0F, canvas.min.y + 60.0F)};
    EXPECT_EQ(pixels_like(shown, below, rgb8{50, 50, 50}, 0), 58 * 20);
    // Its edge is a faint white line: white at 40 of 255 over that ground, between two grid lines.
    const rgb8 edge = seen_colour(ImVec4(1.0F, 1.0F, 1.0F, 40.0F / 255.0F), ImVec4(50.0F / 255.0F, 50.0F / 255.0F, 50.0F / 255.0F, 1.0F));
    EXPECT_TRUE(near(pixel_at(shown, static_cast<int>(canvas.min.x + 32.0F), static_cast<int>(canvas.max.y - 1.0F)), edge, 2));

    gui.click_at(ImVec2(gui.find("rec-20250107T101500Z").min.x + 45.0F, gui.find("rec-20250107T101500Z").centre().y));
    ASSERT_EQ(locked([] { return selected_item; }), 1);
    gui.frame();
    shown = gui.picture();
    const screen_rect child = gui.find("##pic child");
    const screen_rect corner{ImVec2(child.min.x + 12.0F, child.min.y + 12.0F), ImVec2(child.min.x + 60.0F, child.min.y + 60.0F)};
    EXPECT_EQ(pixels_like(shown, corner, rgb8{28, 32, 39}, 0), 48 * 48);
}

TEST_F(editor_preview, a_large_picture_is_fitted_to_the_preview_child_and_cut_off_at_the_canvas) {
    merge({png("shot-20250107T101500Z.png", 1920, 1080)});
    gui.frame();
    gui.click("Edit Image");
    gui.frame();

    // The child is larger than the canvas by its padding and, with the editor on, the tool bar.
    const screen_rect child = gui.find("##pic child");
    const screen_rect canvas = gui.find("canvas");
    ASSERT_LT(canvas.width(), child.width());
    const ImVec2 shown_size(child.width(), 1080.0F / 1920.0F * child.width());
    ASSERT_LT(shown_size.y, canvas.height());

    const test_support::rgb_image shown = gui.picture();
    const rgb8 picture{40, 90, 160};
    const int x = static_cast<int>(canvas.min.x + 10.0F);
    EXPECT_EQ(pixel_at(shown, x, static_cast<int>(canvas.min.y + shown_size.y - 1.5F)), picture);
    EXPECT_NE(pixel_at(shown, x, static_cast<int>(canvas.min.y + shown_size.y + 1.5F)), picture);
    // The picture is wider than the canvas: its right part is cut off at the canvas's edge.
    const int y = static_cast<int>(canvas.min.y + 10.0F);
    EXPECT_EQ(pixel_at(shown, static_cast<int>(canvas.max.x - 3.0F), y), picture);
    EXPECT_NE(pixel_at(shown, static_cast<int>(canvas.max.x + 1.0F), y), picture);

    // A click stores its place as a fraction of that size.
    ImGuiIO& io = ImGui::GetIO();
    gui.move_mouse(ImVec2(canvas.min.x + 100.0F, canvas.min.y + 50.0F));
    io.MouseDown[0] = true;
    gui.frame();
    io.MouseDown[0] = false;
    gui.frame();
    const std::vector<annotation> made = item(0).annotations;
    ASSERT_EQ(made.size(), 1U);
    EXPECT_NEAR(made[0].from.x * shown_size.x, 100.0F, 0.01F);
    EXPECT_NEAR(made[0].from.y * shown_size.y, 50.0F, 0.01F);
}

TEST_F(editor_preview, a_picture_that_cannot_be_read_shows_the_placeholder_and_is_read_on_a_later_click) {
    const std::filesystem::path broken = file("shot-20250107T101500Z.png", "not a picture");
    merge({broken, png("other-20250107T101500Z.png")});
    gui.frame();
    ASSERT_EQ(locked([] { return selected_item; }), 0);
    EXPECT_FALSE(item(0).texture_loaded);
    gui.frame();
    EXPECT_TRUE(gui.drawn("Preview is not available at this stage"));
    EXPECT_FALSE(gui.drawn("canvas"));

    // The file becomes readable: frames alone do not read it again, the next click on its row does.
    png("shot-20250107T101500Z.png", 80, 40);
    gui.frames(2);
    EXPECT_FALSE(item(0).texture_loaded);
    const screen_rect row = gui.find("shot-20250107T101500Z");
    gui.click_at(ImVec2(row.min.x + 45.0F, row.centre().y));
    EXPECT_TRUE(item(0).texture_loaded);
    EXPECT_EQ(item(0).width, 80);
    gui.frame();
    EXPECT_TRUE(gui.drawn("canvas"));
}

// The screenshot on show moves (into a sub-folder, say): the list lets its texture go, and the preview
// reads it again from its new place in the same frame, shapes and all, without a click.
TEST_F(editor_preview, the_screenshot_on_show_is_read_again_from_where_it_moved) {
    const std::filesystem::path shot = png("shot-20250107T101500Z.png", 64, 36);
    merge({shot});
    gui.frame();
    ASSERT_TRUE(gui.drawn("canvas"));
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        attachments[0].annotations.push_back({{0.1F, 0.5F}, {0.9F, 0.5F}, {64.0F, 36.0F}, "", annotation_kind::arrow});
    }

    const std::filesystem::path moved = captures.path() / "level-2" / shot.filename();
    std::filesystem::create_directories(moved.parent_path());
    std::filesystem::rename(shot, moved);
    merge({moved});
    ASSERT_FALSE(item(0).texture_loaded);
    gui.frame();
    EXPECT_EQ(locked([] { return selected_item; }), 0);
    EXPECT_TRUE(item(0).texture_loaded);
    EXPECT_EQ(item(0).width, 64);
    ASSERT_TRUE(gui.drawn("canvas"));
    EXPECT_FALSE(gui.drawn("Preview is not available at this stage"));
    const test_support::rgb_image shown = gui.picture();
    const screen_rect canvas = gui.find("canvas");
    EXPECT_EQ(pixel_at(shown, static_cast<int>(canvas.min.x + 4.0F), static_cast<int>(canvas.min.y + 4.0F)),
              (rgb8{40, 90, 160}));
    const rgb8 on_arrow = pixel_at(shown, static_cast<int>(canvas.min.x + 20.0F), static_cast<int>(canvas.min.y + 18.0F));
    EXPECT_GT(on_arrow.r, 200) << "its arrow";
}

}  // namespace
