#include "tests/app/capture_list_look.h"
#include "tests/app/editor_look.h"
#include "tests/app/processor_share.h"
#include "tests/app/running_program.h"
#include "tests/screens/editor_test_files.h"
#include "tests/support/file_churn.h"
#include "tests/support/link_repoint.h"
#include "tests/support/private_mounts.h"

#include <filesystem>
#include <fstream>
#include <functional>

// The real program's capture-folder watcher: its start-up failures, captures that arrive while the
// program runs, a game writing into the folder, a folder that goes away and comes back, and a path
// that comes to lead to another folder.

namespace {

namespace fs = std::filesystem;

TEST(capture_watcher, a_folder_that_cannot_be_watched_ends_start_up_with_its_text_and_code_one) {
    test_support::temp_folder captures;
    const auto plain_file = captures.write("capture.png", "png");
    struct row {
        fs::path folder;
        const char* text;
    };
    // Each names the folder as it was given.
    for (const row& r : {row{captures.path() / "missing", "Directory does not exist."},
                         row{plain_file, "FindFirstChangeNotification function failed."}}) {
        SCOPED_TRACE(r.folder);
        running_program program(r.folder.string());
        EXPECT_EQ(program.child->wait(), 1);
        // Notifications come after the watcher in start-up: none of their texts.
        EXPECT_EQ(program.child->err(),
                  std::string(r.text) + " The capture folder given with -D is \"" + r.folder.string() + "\".\n");
        EXPECT_EQ(program.child->out(), "");
        EXPECT_TRUE(fs::is_empty(program.runtime.path())) << "no instance is left to be found";
    }
    EXPECT_FALSE(fs::exists(captures.path() / "missing"));
}

TEST(capture_watcher, a_capture_folder_removed_while_the_program_runs_does_not_stop_a_normal_end) {
    test_support::temp_folder parent;
    const fs::path captures = parent.path() / "captures";
    fs::create_directories(captures);
    const test_support::rgb_image editor = editor_look::over(captures);
    running_program program(captures.string());
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.child->err();
    // The window is made before the watcher starts; a drawn editor comes after all of start-up.
    test_support::move_pointer(window, 10, 10);
    ASSERT_TRUE(editor_look::window_shows(window, editor, "the-empty-editor"));
    EXPECT_TRUE(fs::is_directory(captures / "temp"));
    EXPECT_TRUE(fs::is_directory(captures / "sent"));

    fs::remove_all(captures);
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(program.child->wait(), 0) << program.child->err();
}

// A capture dropped into the folder of the running program: the window lists it, within a deadline.
void expect_listed_once_dropped(const std::string& relative, const std::string& step) {
    test_support::temp_folder captures;
    editor_test::write_png(captures, "shot-20250107T101500Z.png", 320, 200);
    const test_support::rgb_image before = editor_look::over(captures.path());
    captures.write(relative, "capture");
    const test_support::rgb_image after = editor_look::over(captures.path());
    fs::remove(captures.path() / relative);
    ASSERT_FALSE(test_support::same_inside(after, before, {0, 0, before.width, before.height}))
        << "the new capture must change what the editor shows";

    running_program program(captures.path().string());
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.child->err();
    test_support::move_pointer(window, 10, 10);  // on the top bar, where it makes nothing look hovered
    ASSERT_TRUE(editor_look::window_shows(window, before, "before-" + step));

    captures.write(relative, "capture");
    EXPECT_TRUE(editor_look::window_shows(window, after, step));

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
    // The window is made before the watcher starts, which makes the two folders.
    EXPECT_TRUE(test_support::wait_until(
        [&] { return fs::is_directory(captures / "temp") && fs::is_directory(captures / "sent"); }));
    EXPECT_FALSE(fs::exists(parent.path() / "caps")) << "nothing is made outside the capture folder";
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(program.child->wait(), 0) << program.child->err();
}

TEST(capture_watcher, a_screenshot_dropped_into_the_folder_is_listed) {
    expect_listed_once_dropped("menu-20250107T101600Z.png", "the-dropped-screenshot-listed");
}

TEST(capture_watcher, a_recording_started_in_temp_is_listed_as_processing) {
    expect_listed_once_dropped("temp/clip-20250107T101600Z.webm", "the-recording-listed-as-processing");
}

// Whether the window comes to list the folder's shot.png, with the pointer resting on the top bar.
bool shows_the_shot(const std::string& window, const fs::path& captures) {
    test_support::move_pointer(window, 10, 10);
    return capture_list_look::window_shows(window, capture_list_look::listed_rows({{captures / "shot.png"}}, {"shot"}));
}

// The folder, made with a shot.png in it.
std::string with_a_shot(const fs::path& captures) {
    fs::create_directories(captures);
    std::ofstream(captures / "shot.png") << "png";
    return captures.string();
}

// The program over a capture folder of its own that holds shot.png.
struct program_over_a_shot {
    // Whether the window came and lists the shot.
    bool listing_the_shot() {
        if (window.empty()) {
            ADD_FAILURE() << "no window: " << program.child->err();
            return false;
        }
        return shows_the_shot(window, captures);
    }

    test_support::temp_folder parent;
    const fs::path captures = parent.path() / "captures";
    running_program program{with_a_shot(captures)};
    const std::string window = program.window();
};

TEST(capture_watcher, a_recording_in_temp_removed_and_made_again_is_listed) {
    program_over_a_shot started;
    ASSERT_TRUE(started.listing_the_shot());
    const fs::path& captures = started.captures;
    const std::string& window = started.window;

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
    EXPECT_EQ(started.program.child->wait(), 0) << started.program.child->err();
}

void close_window(const std::string& window) {
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
}

TEST(capture_watcher, a_game_writing_into_the_folder_100_times_a_second_costs_next_to_nothing_and_a_capture_is_listed) {
    program_over_a_shot started;
    ASSERT_TRUE(started.listing_the_shot());
    const fs::path& captures = started.captures;
    const std::string& window = started.window;
    {
        const test_support::file_churn game(captures / "shader.cache", 100);
        // Each change once cost a rescan and frames: half a core and more.
        EXPECT_LT(processor_share::of_a_core(started.program.child->pid(), std::chrono::seconds(3)),
                  processor_share::idle_bound);
        std::ofstream(captures / "dropped.png") << "png";
        EXPECT_TRUE(capture_list_look::window_shows(
            window, capture_list_look::listed_rows({{captures / "shot.png"}, {captures / "dropped.png"}},
                                                   {"shot", "dropped"})));
    }
    close_window(window);
    EXPECT_EQ(started.program.child->wait(), 0) << started.program.child->err();
}

TEST(capture_watcher, a_capture_folder_removed_and_made_again_lists_a_new_screenshot) {
    struct comeback {
        const char* what;
        std::function<void(const fs::path& folder)> go;
    };
    const std::vector<comeback> comebacks = {
        {"removed", [](const fs::path& c) { fs::remove_all(c); }},
        {"moved away", [](const fs::path& c) { fs::rename(c, c.string() + "-old"); }},
        {"removed with the folder that held it", [](const fs::path& c) { fs::remove_all(c.parent_path()); }},
    };
    for (const comeback& c : comebacks) {
        SCOPED_TRACE(c.what);
        test_support::temp_folder root;
        const fs::path captures = root.path() / "game" / "captures";
        running_program program(with_a_shot(captures));
        const std::string window = program.window();
        ASSERT_FALSE(window.empty()) << program.child->err();
        ASSERT_TRUE(shows_the_shot(window, captures));

        c.go(captures);
        // The rescan after it went says so: from here the program waits for the folder to come back.
        ASSERT_TRUE(test_support::wait_until(
            [&] { return program.child->err().find("Cannot find files_input.\n") != std::string::npos; }))
            << program.child->err();
        fs::create_directories(captures);
        std::ofstream(captures / "new.png") << "png";
        // The list keeps what it had: an item stays when its file goes.
        EXPECT_TRUE(capture_list_look::window_shows(
            window,
            capture_list_look::listed_rows({{captures / "shot.png"}, {captures / "new.png"}}, {"shot", "new"})));
        close_window(window);
        EXPECT_EQ(program.child->wait(), 0) << program.child->err();
    }
}

TEST(capture_watcher, the_window_follows_the_capture_folder_s_path_when_the_way_to_it_changes) {
    struct row {
        const char* what;
        const char* given;  // in a root folder with game/captures (holding shot.png), other/captures
                            // and a link "captures" to game/captures
        std::function<void(const fs::path& root)> change;
    };
    const std::vector<row> rows = {
        {"-D a link, re-pointed to another folder", "captures",
         [](const fs::path& r) { test_support::repoint_link(r / "captures", "other/captures"); }},
        {"-D a link, replaced by a real folder", "captures",
         [](const fs::path& r) {
             fs::remove(r / "captures");
             fs::create_directory(r / "captures");
         }},
        {"a folder above renamed away and the path made again", "game/captures",
         [](const fs::path& r) {
             fs::rename(r / "game", r / "game-old");
             fs::create_directories(r / "game" / "captures");
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        test_support::temp_folder root;
        with_a_shot(root.path() / "game" / "captures");
        fs::create_directories(root.path() / "other" / "captures");
        fs::create_directory_symlink("game/captures", root.path() / "captures");
        const fs::path captures = root.path() / r.given;
        running_program program(captures.string());
        const std::string window = program.window();
        ASSERT_FALSE(window.empty()) << program.child->err();
        ASSERT_TRUE(shows_the_shot(window, captures));

        r.change(root.path());
        std::ofstream(captures / "new.png") << "png";
        // The list keeps what it had: an item stays when its file goes.
        EXPECT_TRUE(capture_list_look::window_shows(
            window,
            capture_list_look::listed_rows({{captures / "shot.png"}, {captures / "new.png"}}, {"shot", "new"})));
        std::ofstream(captures / "later.png") << "png";
        EXPECT_TRUE(capture_list_look::window_shows(
            window, capture_list_look::listed_rows(
                        {{captures / "shot.png"}, {captures / "new.png"}, {captures / "later.png"}},
                        {"shot", "new", "later"})))
            << "the folder the path leads to now is watched";
        close_window(window);
        EXPECT_EQ(program.child->wait(), 0) << program.child->err();
    }
}

TEST(capture_watcher, a_second_start_makes_the_window_follow_the_path_where_no_watch_saw_it_change) {
    if (!test_support::mounts_of_our_own()) {
        GTEST_SKIP() << "this test mounts a folder, which takes the right to mount";
    }
    program_over_a_shot started;
    ASSERT_TRUE(started.listing_the_shot());
    const fs::path& captures = started.captures;

    // A new build mounted over the folder that holds the captures: the path leads elsewhere, and no
    // watch hears of it.
    test_support::temp_folder build;
    fs::create_directory(build.path() / "captures");
    const test_support::bind_mount mounted(build.path(), started.parent.path());
    ASSERT_TRUE(mounted.mounted());
    // What a tester does when the list stops following the folder.
    const test_support::process_result second =
        run_program({"-D", captures.string()}, {{"XDG_RUNTIME_DIR", started.program.runtime.path().string()}});
    EXPECT_EQ(second.exit_code, 0) << second.err;

    std::ofstream(captures / "new.png") << "png";
    EXPECT_TRUE(capture_list_look::window_shows(
        started.window,
        capture_list_look::listed_rows({{captures / "shot.png"}, {captures / "new.png"}}, {"shot", "new"})));
    close_window(started.window);
    EXPECT_EQ(started.program.child->wait(), 0) << started.program.child->err();
}

}  // namespace
