#include "screens/picture_textures.h"
#include "state/capture_rescan.h"
#include "tests/screens/editor_test_files.h"
#include "tests/support/shared_state_reset.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace issue_reporter;
using editor_test::item;
using editor_test::locked;
namespace fs = std::filesystem;

bool texture_exists(std::uint32_t texture) { return glIsTexture(texture) == GL_TRUE; }

// The image editor over real pictures, previewed by clicking their rows.
class picture_textures : public ::testing::Test {
protected:
    picture_textures() { editor_test::reset_editor_values(); }

    void click_row(const std::string& stem) {
        gui.click(stem);
        gui.frame();
    }

    test_support::temp_folder captures;
    test_support::gui_fixture gui;
};

// 64 x 32 pictures hold 8 KiB each: a budget of 32 KiB keeps four of them.
TEST_F(picture_textures, past_the_budget_the_least_recently_previewed_are_released_and_come_back_when_selected) {
    constexpr int width = 64;
    constexpr int height = 32;
    forget_picture_textures(4 * width * height * 4);
    const std::array<std::array<std::uint8_t, 3>, 5> colours = {
        {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {200, 200, 30}, {30, 200, 200}}};
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        files.push_back(editor_test::write_png(captures, "p" + std::to_string(i) + "-20250107T101500Z.png", width,
                                               height, colours[i][0], colours[i][1], colours[i][2]));
    }
    ASSERT_TRUE(gui.ui().refresh_attachments(files));
    gui.frames(2);  // the first item is selected and loaded
    ASSERT_TRUE(item(0).texture_loaded);
    const std::uint32_t first_texture = item(0).texture;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        attachments[0].annotations.push_back({{0.5F, 0.5F}, {0.9F, 0.9F}, {width, height}, "", annotation_kind::arrow});
    }

    for (std::size_t i = 1; i < 4; ++i) {
        click_row("p" + std::to_string(i) + "-20250107T101500Z");
    }
    EXPECT_TRUE(item(0).texture_loaded) << "four fit in the budget";
    click_row("p4-20250107T101500Z");
    const attachment_item released = item(0);
    EXPECT_FALSE(released.texture_loaded);
    EXPECT_EQ(released.texture, 0U);
    EXPECT_EQ(released.width, 0);
    EXPECT_EQ(released.annotations.size(), 1U) << "shapes stay with a released picture";
    EXPECT_FALSE(texture_exists(first_texture)) << "deleted, not only forgotten";
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_TRUE(item(i).texture_loaded) << i;
        EXPECT_TRUE(texture_exists(item(i).texture)) << i;
    }

    // Selected again: read again and shown, with its shape; now the next least recent goes.
    click_row("p0-20250107T101500Z");
    EXPECT_TRUE(item(0).texture_loaded);
    EXPECT_EQ(item(0).width, width);
    EXPECT_FALSE(item(1).texture_loaded);
    const test_support::screen_rect canvas = gui.find("canvas");
    const auto shown = gui.pixel(static_cast<int>(canvas.min.x) + 10, static_cast<int>(canvas.min.y) + 10);
    EXPECT_EQ((std::array<std::uint8_t, 3>{shown[0], shown[1], shown[2]}), colours[0]);
    EXPECT_EQ(item(0).annotations.size(), 1U);
}

// The list lets go of a texture on whichever thread it changes; the texture lives until the UI
// thread, which alone holds the GL context, deletes it in its next frame.
TEST_F(picture_textures, a_picture_that_leaves_the_list_or_moves_is_deleted_in_the_next_frame) {
    struct row {
        const char* name;
        void (*change)(test_support::gui_fixture& gui, const fs::path& folder, const fs::path& file);
    };
    const row rows[] = {
        {"the list rebuilt by the send worker",
         [](test_support::gui_fixture& gui, const fs::path& folder, const fs::path&) {
             std::thread worker([&] { rescan_captures(gui.ui(), folder.string(), rescan_kind::rebuild); });
             worker.join();
         }},
        {"the file moved into \"sent\"",
         [](test_support::gui_fixture& gui, const fs::path& folder, const fs::path& file) {
             fs::create_directories(folder / "sent");
             fs::rename(file, folder / "sent" / file.filename());
             ASSERT_TRUE(gui.ui().refresh_attachments(std::vector<fs::path>{folder / "sent" / file.filename()}));
             EXPECT_FALSE(item(0).texture_loaded);
             EXPECT_EQ(item(0).texture, 0U);
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        test_support::temp_folder folder;
        const fs::path file = editor_test::write_png(folder, "shot-20250107T101500Z.png", 64, 36);
        ASSERT_TRUE(gui.ui().refresh_attachments(std::vector<fs::path>{file}));
        gui.frames(2);  // selected and shown
        ASSERT_TRUE(item(0).texture_loaded);
        const std::uint32_t texture = item(0).texture;

        r.change(gui, folder.path(), file);
        EXPECT_TRUE(texture_exists(texture)) << "deleted off the UI thread's frame";
        gui.frame();
        // The moved screenshot is on show and is read again in that frame; a driver may give its new
        // texture the name just freed. Either way no texture of that name is left without an item.
        EXPECT_TRUE(!texture_exists(texture) || (item(0).texture_loaded && item(0).texture == texture));
        test_support::reset_shared_state();
    }
}

}  // namespace
