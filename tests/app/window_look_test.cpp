#include "assets/embedded_faces.h"
#include "tests/app/editor_look.h"
#include "tests/app/running_program.h"
#include "tests/screens/editor_test_files.h"

#include <cstdint>
#include <sstream>

namespace {

// The window's icon as the window manager reads it: width, height, then one ARGB number per pixel.
std::vector<std::uint32_t> icon_property(const std::string& window) {
    const auto shown = test_support::run_process({"xprop", "-id", window, "-notype", "-f", "_NET_WM_ICON", "32c",
                                              " = $0+\n", "_NET_WM_ICON"});
    std::vector<std::uint32_t> values;
    const auto equals = shown.out.find('=');
    if (shown.exit_code != 0 || equals == std::string::npos) {
        return values;
    }
    std::istringstream numbers(shown.out.substr(equals + 1));
    std::string number;
    while (std::getline(numbers, number, ',')) {
        values.push_back(static_cast<std::uint32_t>(std::stoul(number)));
    }
    return values;
}

TEST(program_look, window_carries_the_32_by_32_icon) {
    test_support::temp_folder captures;
    running_program program(captures.path().string());
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.child->err();

    const auto values = icon_property(window);
    ASSERT_EQ(values.size(), 2U + 32U * 32U);
    EXPECT_EQ(values[0], 32U);
    EXPECT_EQ(values[1], 32U);
    const unsigned char* pixels = issue_reporter::window_icon_pixels();
    for (int i = 0; i < 32 * 32; ++i) {
        const std::uint32_t argb = std::uint32_t{pixels[i * 4 + 3]} << 24 | std::uint32_t{pixels[i * 4]} << 16 |
                                   std::uint32_t{pixels[i * 4 + 1]} << 8 | pixels[i * 4 + 2];
        ASSERT_EQ(values[2 + i], argb) << "pixel " << i;
    }
}

TEST(program_look, frames_are_drawn_and_shown_over_the_whole_window) {
    // A window never swapped shows the X server's black, one swapped at the wrong size or with a
    // stale buffer shows part of a frame: the whole window must match the editor drawn here.
    test_support::temp_folder captures;
    editor_test::write_png(captures, "shot-20250107T101500Z.png", 320, 200);
    const test_support::rgb_image editor = editor_look::over(captures.path());
    running_program program(captures.path().string());
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.child->err();
    test_support::move_pointer(window, 10, 10);  // on the top bar, where it makes nothing look hovered
    EXPECT_TRUE(editor_look::window_shows(window, editor, "the-image-editor"));
    EXPECT_TRUE(program.child->running());
}

}  // namespace
