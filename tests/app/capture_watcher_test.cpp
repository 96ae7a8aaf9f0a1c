#include "tests/app/capture_list_look.h"
#include "tests/app/running_program.h"

#include <filesystem>
#include <fstream>

// The real program's capture-folder watcher: its start-up failures and a folder that goes away.

namespace {

namespace fs = std::filesystem;

TEST(capture_watcher, a_folder_that_cannot_be_watched_ends_start_up_with_its_text_and_code_one) {
    test_support::temp_folder captures;
    const auto plain_file = captures.write("capture.png", "png");
    struct row {
        fs::path folder;
        const char* text;
    };
    for (const row& r : {row{captures.path() / "missing", "Directory does not exist.\n"},
                         row{plain_file, "FindFirstChangeNotification function failed.\n"}}) {
        SCOPED_TRACE(r.folder);
        running_program program(r.folder.string());
        EXPECT_EQ(program.child->wait(), 1);
        // Notifications come after the watcher in start-up: none of their texts.
        EXPECT_EQ(program.child->err(), r.text);
        EXPECT_EQ(program.child->out(), "");
        EXPECT_TRUE(fs::is_empty(program.runtime.path())) << "no instance is left to be found";
    }
    EXPECT_FALSE(fs::exists(captures.path() / "missing"));
}

TEST(capture_watcher, a_capture_folder_removed_while_the_program_runs_does_not_stop_a_normal_end) {
    test_support::temp_folder parent;
    const fs::path captures = parent.path() / "captures";
    fs::create_directories(captures);
    running_program program(captures.string());
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.child->err();
    EXPECT_TRUE(fs::is_directory(captures / "temp"));
    EXPECT_TRUE(fs::is_directory(captures / "sent"));

    fs::remove_all(captures);
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(program.child->wait(), 0) << program.child->err();
}

TEST(capture_watcher, a_backslash_in_the_folder_name_is_part_of_the_name) {
    test_support::temp_folder parent;
    const fs::path captures = parent.path() / "caps\\Z";
    fs::create_directory(captures);
    running_program program(captures.string());
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.child->err();
    EXPECT_TRUE(fs::is_directory(captures / "temp"));
    EXPECT_TRUE(fs::is_directory(captures / "sent"));
    EXPECT_FALSE(fs::exists(parent.path() / "caps")) << "nothing is made outside the capture folder";
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(program.child->wait(), 0) << program.child->err();
}

TEST(capture_watcher, a_recording_in_temp_removed_and_made_again_is_listed) {
    test_support::temp_folder parent;
    const fs::path captures = parent.path() / "captures";
    fs::create_directories(captures);
    std::ofstream(captures / "shot.png") << "png";
    running_program program(captures.string());
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.child->err();
    test_support::move_pointer(window, 10, 10);
    ASSERT_TRUE(capture_list_look::window_shows(window, capture_list_look::listed_rows({{captures / "shot.png"}},
                                                                                       {"shot"})));

    // What a tester does to clear out unfinished recordings.
    fs::remove_all(captures / "temp");
    fs::create_directory(captures / "temp");
    std::ofstream(captures / "temp" / "rec.webm") << "webm";
    EXPECT_TRUE(capture_list_look::window_shows(
        window, capture_list_look::listed_rows({{captures / "shot.png"}, {captures / "temp" / "rec.webm"}},
                                               {"shot", "rec"})));

    // Later recordings, long after the folder came back, are listed too.
    std::ofstream(captures / "temp" / "later.webm") << "webm";
    EXPECT_TRUE(capture_list_look::window_shows(
        window, capture_list_look::listed_rows({{captures / "shot.png"},
                                                {captures / "temp" / "rec.webm"},
                                                {captures / "temp" / "later.webm"}},
                                               {"shot", "rec", "later"})));
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(program.child->wait(), 0) << program.child->err();
}

}  // namespace
