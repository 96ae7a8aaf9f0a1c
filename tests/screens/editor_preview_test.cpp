#include "screens/annotated_image_export.h"
#include "screens/palette.h"
#include "tests/screens/editor_test_files.h"
#include "tests/support/colour_probe.h"
#include "tests/support/drawn_text.h"
#include "tests/support/shared_state_reset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// A picture whose colour tells where each pixel lies: red grows to the right, green downwards.
std::filesystem::path place_coded_png(const test_support::temp_folder& folder, const std::string& name, int width,
                                      int height) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.insert(pixels.end(), {static_cast<std::uint8_t>(x * 255 / (width - 1)),
                                         static_cast<std::uint8_t>(y * 255 / (height - 1)), 128, 255});
        }
    }
    const std::filesystem::path path = folder.write(name);
    stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4);
    return path;
}

// Where the canvas shows a w by h picture: from its corner, as large as the canvas lets it be without
// enlarging it.
struct shown_picture {
    ImVec2 corner;
    ImVec2 size;
    ImVec2 canvas;

    ImVec2 at(ImVec2 fraction) const { return ImVec2(corner.x + fraction.x * size.x, corner.y + fraction.y * size.y); }
};

shown_picture picture_on(const gui_fixture& gui, int width, int height) {
    const screen_rect canvas = gui.find("canvas");
    const float scale = std::min({1.0F, canvas.width() / static_cast<float>(width),
                                  canvas.height() / static_cast<float>(height)});
    return {canvas.min, ImVec2(static_cast<float>(width) * scale, static_cast<float>(height) * scale),
            ImVec2(canvas.width(), canvas.height())};
}

// An opaque red pixel within a pixel of (x, y): a line of width 2 covers one fully.
bool red_near(const rgb_image& image, ImVec2 point) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = static_cast<int>(point.x) + dx;
            const int y = static_cast<int>(point.y) + dy;
            if (x >= 0 && y >= 0 && x < image.width && y < image.height && near(pixel_at(image, x, y), rgb8{255, 0, 0}, 25)) {
                return true;
            }
        }
    }
    return false;
}

float distance_to_segment(ImVec2 p, ImVec2 a, ImVec2 b) {
    const ImVec2 d(b.x - a.x, b.y - a.y);
    const float length_squared = d.x * d.x + d.y * d.y;
    const float t = length_squared == 0.0F ? 0.0F
                                           : std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / length_squared, 0.0F, 1.0F);
    return std::hypot(p.x - (a.x + t * d.x), p.y - (a.y + t * d.y));
}

// The picture is whole on the canvas and shows what is sent: at points across it, out to its last row
// and column, the screen has the colour of the sent picture's pixel there (away from the arrow, which
// is drawn at screen size on screen and at picture size in the picture), the arrow lies where the sent
// picture has it, and beside and below the picture lies the canvas.
void expect_shown_as_sent(const rgb_image& screen, const shown_picture& shown, const rgb_image& sent,
                          const annotation& arrow) {
    const ImVec2 from = shown.at(arrow.from);
    const ImVec2 to = shown.at(arrow.to);
    std::string unlike;
    for (const float fx : {0.0F, 0.25F, 0.5F, 0.75F, 1.0F}) {
        for (const float fy : {0.0F, 0.25F, 0.5F, 0.75F, 1.0F}) {
            // Two pixels in from the edges, where the canvas's faint border lies over a picture that fills it.
            const int x = static_cast<int>(shown.corner.x + std::clamp(fx * shown.size.x, 2.0F, shown.size.x - 2.0F));
            const int y = static_cast<int>(shown.corner.y + std::clamp(fy * shown.size.y, 2.0F, shown.size.y - 2.0F));
            const ImVec2 centre(static_cast<float>(x) + 0.5F, static_cast<float>(y) + 0.5F);
            if (distance_to_segment(centre, from, to) < 16.0F) {
                continue;
            }
            const int sent_x = static_cast<int>((centre.x - shown.corner.x) / shown.size.x * static_cast<float>(sent.width));
            const int sent_y = static_cast<int>((centre.y - shown.corner.y) / shown.size.y * static_cast<float>(sent.height));
            if (!near(pixel_at(screen, x, y), pixel_at(sent, sent_x, sent_y), 2)) {
                unlike += " (" + std::to_string(static_cast<int>(fx * 100.0F)) + "%, " +
                          std::to_string(static_cast<int>(fy * 100.0F)) + "%)";
            }
        }
    }
    EXPECT_EQ(unlike, "") << "points of the picture, shown at " << shown.size.x << " by " << shown.size.y
                          << " on a canvas of " << shown.canvas.x << " by " << shown.canvas.y
                          << ", that differ from the sent picture";
    for (const float t : {0.25F, 0.5F, 0.75F}) {
        EXPECT_TRUE(red_near(screen, ImVec2(from.x + t * (to.x - from.x), from.y + t * (to.y - from.y))))
            << "the arrow on screen at " << t;
        const ImVec2 in_sent((arrow.from.x + t * (arrow.to.x - arrow.from.x)) * static_cast<float>(sent.width),
                             (arrow.from.y + t * (arrow.to.y - arrow.from.y)) * static_cast<float>(sent.height));
        EXPECT_TRUE(red_near(sent, in_sent)) << "the arrow in the sent picture at " << t;
    }
    const auto is_canvas = [&](float x, float y) {
        return pixel_at(screen, static_cast<int>(x), static_cast<int>(y)).b < 100;  // the picture's blue is 128
    };
    if (shown.size.x + 4.0F < shown.canvas.x) {
        EXPECT_TRUE(is_canvas(shown.corner.x + shown.size.x + 2.0F, shown.corner.y + 10.0F)) << "beside the picture";
    }
    if (shown.size.y + 4.0F < shown.canvas.y) {
        EXPECT_TRUE(is_canvas(shown.corner.x + 10.0F, shown.corner.y + shown.size.y + 2.0F)) << "below the picture";
    }
}

rgb_image rgb_of(const std::vector<unsigned char>& rgba, int width, int height) {
    rgb_image image{width, height, {}};
    image.rgb.reserve(rgba.size() / 4 * 3);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        image.rgb.insert(image.rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    }
    return image;
}

// Wide, square, tall and tiny pictures, with the editor on and off: each is shown whole on the canvas,
// and an arrow dragged to its far corner goes out where it was drawn.
TEST_F(editor_preview, a_picture_is_shown_whole_and_as_it_is_sent_with_the_editor_on_and_off) {
    struct row {
        const char* name;
        int width;
        int height;
    };
    const row rows[] = {{"wide-20250107T101500Z.png", 1920, 1080},
                        {"square-20250107T101500Z.png", 1000, 1000},
                        {"tall-20250107T101500Z.png", 600, 1200},
                        {"portrait-20250107T101500Z.png", 1080, 1920},
                        {"tiny-20250107T101500Z.png", 64, 36}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        test_support::reset_shared_state();
        editor_test::reset_editor_values();
        merge({place_coded_png(captures, r.name, r.width, r.height)});
        gui.frame();
        gui.click("Edit Image");
        gui.frame();
        ASSERT_TRUE(gui.drawn("canvas"));

        // From the middle of the picture to three pixels short of its far corner.
        const shown_picture on = picture_on(gui, r.width, r.height);
        const ImVec2 start = on.at(ImVec2(0.5F, 0.5F));
        const ImVec2 end(std::floor(on.corner.x + on.size.x) - 3.0F, std::floor(on.corner.y + on.size.y) - 3.0F);
        ImGuiIO& io = ImGui::GetIO();
        gui.move_mouse(start);
        io.MouseDown[0] = true;
        gui.frame();
        gui.move_mouse(end);
        io.MouseDown[0] = false;
        gui.frames(2);
        const attachment_item shot = item(0);
        ASSERT_EQ(shot.annotations.size(), 1U);
        const annotation& arrow = shot.annotations[0];
        EXPECT_NEAR(arrow.to.x * on.size.x, end.x - on.corner.x, 0.01F);
        EXPECT_NEAR(arrow.to.y * on.size.y, end.y - on.corner.y, 0.01F);

        const rgb_image sent = rgb_of(render_annotated_image_pixels(gui.ui(), shot), r.width, r.height);
        ASSERT_EQ(sent.rgb.size(), static_cast<std::size_t>(r.width) * r.height * 3);
        gui.frame();
        {
            SCOPED_TRACE("editor on");
            expect_shown_as_sent(gui.picture(), on, sent, arrow);
        }
        gui.click("Edit Image");
        gui.frame();
        {
            SCOPED_TRACE("editor off");
            expect_shown_as_sent(gui.picture(), picture_on(gui, r.width, r.height), sent, arrow);
        }
    }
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
