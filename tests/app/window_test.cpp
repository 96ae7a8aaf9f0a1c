#include "tests/app/running_program.h"

#include <fstream>
#include <optional>
#include <string>

namespace {

TEST(program_window, opens_900_by_800_with_its_title_and_closes_on_released_escape) {
    test_support::temp_folder captures;
    running_program program(captures.path().string());
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.child->err();

    const auto geometry = test_support::geometry_of(window);
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->width, 900);
    EXPECT_EQ(geometry->height, 800);

    // Pressed and held: further presses of the held key reach the window as repeats. It stays open.
    for (int press = 0; press < 3; ++press) {
        test_support::key_down(window, "Escape");
    }
    EXPECT_FALSE(test_support::wait_until([&] { return !program.child->running(); },
                                          std::chrono::milliseconds(1500)));
    test_support::key_up(window, "Escape");
    EXPECT_EQ(program.child->wait(), 0) << program.child->err();
}

// The GUI keeps its settings in "imgui.ini" in the working folder. A save cut short leaves the file
// empty or partial: the program still opens, and writes whole settings back when it closes.
TEST(program_window, a_settings_file_left_empty_or_cut_short_is_read_safely_and_written_whole) {
    for (const char* left : {"", "[Window][##TopBar]\nPos=0,", "[Window][##TopBar]\nPos=0,0\nSize=900,44\n[Win"}) {
        SCOPED_TRACE(left);
        test_support::temp_folder working;
        working.write("imgui.ini", left);
        test_support::temp_folder captures;
        running_program program(captures.path().string(), {}, {}, {}, {"env", "-C", working.path().string()});
        const std::string window = program.window();
        ASSERT_FALSE(window.empty()) << program.child->err();
        test_support::key_down(window, "Escape");
        test_support::key_up(window, "Escape");
        EXPECT_EQ(program.child->wait(), 0) << program.child->err();
        std::ifstream saved(working.path() / "imgui.ini");
        std::string first_line;
        std::getline(saved, first_line);
        EXPECT_EQ(first_line.rfind("[Window][", 0), 0U) << first_line;
    }
}

TEST(program_window, a_windowing_library_that_cannot_start_says_why_and_ends_with_exit_code_one) {
    test_support::temp_folder captures;
    struct row {
        std::optional<std::string> display;
        std::string reason;
    };
    for (const row& r : {row{std::nullopt, "X11: The DISPLAY environment variable is missing"},
                         row{":4711", "X11: Failed to open display :4711"}}) {
        SCOPED_TRACE(r.display.value_or("no display"));
        const auto result = run_program(
            {"-D", captures.path().string(), "-N", "n", "-A", "a", "-V", "v", "-B", "b", "-S", "s", "-U", "u"},
            {{"DISPLAY", r.display}, {"WAYLAND_DISPLAY", std::nullopt}});
        EXPECT_EQ(result.exit_code, 1);
        // The library's own words first, from its error callback, then what start-up made of it.
        EXPECT_EQ(result.err, "ERROR [code: 65544] : " + r.reason + "\nFailed to initialize GLFW\n");
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
