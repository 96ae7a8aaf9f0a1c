#include "tests/screens/editor_test_files.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using editor_test::item;
using editor_test::locked;

// The picture of the item the editor selects on its first frame: shown on the canvas when it can be
// had, else the not-available placeholder. Paths go to the file as they are: on this system a
// backslash is part of a folder's name, not a separator.
TEST(editor_picture, the_first_frame_shows_the_picture_when_it_can_be_had_and_else_the_placeholder) {
    struct row {
        std::string relative;
        int width;
        int height;
        bool shown;
    };
    const row rows[] = {
        {"caps\\Z/shot-20250107T231500Z.png", 64, 36, true},
        {"huge-20250107T231500Z.png", 16000, 16000, false},  // a small file, a gigabyte of pixels
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.relative);
        test_support::temp_folder captures;
        const std::filesystem::path file = captures.path() / r.relative;
        std::filesystem::create_directories(file.parent_path());
        ASSERT_EQ(test_support::run_process({"/usr/bin/python3", LUMIVANE_SOURCE_DIR "/tests/support/plain_png.py",
                                             file.string(), std::to_string(r.width), std::to_string(r.height)})
                      .exit_code,
                  0);
        test_support::gui_fixture gui;
        editor_test::reset_editor_values();
        ASSERT_TRUE(gui.ui().refresh_attachments(std::vector<std::filesystem::path>{file}));

        gui.frames(2);
        EXPECT_EQ(locked([] { return issue_reporter::selected_item; }), 0);
        EXPECT_EQ(item(0).texture_loaded, r.shown);
        EXPECT_EQ(item(0).width, r.shown ? r.width : 0);
        EXPECT_EQ(gui.drawn("canvas"), r.shown);
        EXPECT_EQ(gui.drawn("Preview is not available at this stage"), !r.shown);
    }
}

}  // namespace
