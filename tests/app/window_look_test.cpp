#include "assets/embedded_faces.h"
#include "tests/app/running_program.h"

#include <stb_image.h>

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

struct screenshot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    bool black_at(int x, int y) const {
        const unsigned char* p = &rgb[(y * width + x) * 3];
        return p[0] == 0 && p[1] == 0 && p[2] == 0;
    }
};

screenshot take_screenshot(const std::string& window, const std::string& file) {
    screenshot shot;
    if (test_support::run_process({"import", "-window", window, file}).exit_code != 0) {
        return shot;
    }
    int channels = 0;
    unsigned char* data = stbi_load(file.c_str(), &shot.width, &shot.height, &channels, 3);
    if (data != nullptr) {
        shot.rgb.assign(data, data + shot.width * shot.height * 3);
        stbi_image_free(data);
    }
    return shot;
}

TEST(program_look, frames_are_drawn_and_shown_over_the_whole_window) {
    test_support::temp_folder captures;
    running_program program(captures.path().string());
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.child->err();

    // A window that was never swapped shows the X server's black; a drawn frame has no pure black at
    // its corners or centre.
    // Outside the capture folder: a picture landing there would be listed and shown by the program.
    test_support::temp_folder shots;
    const std::string file = (shots.path() / "frame.png").string();
    screenshot shot;
    const bool drawn = test_support::wait_until([&] {
        shot = take_screenshot(window, file);
        if (shot.width != 900 || shot.height != 800) {
            return false;
        }
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{899, 0}, std::pair{0, 799}, std::pair{899, 799},
                                   std::pair{450, 400}}) {
            if (shot.black_at(x, y)) {
                return false;
            }
        }
        return true;
    });
    EXPECT_TRUE(drawn) << shot.width << "x" << shot.height;
    EXPECT_TRUE(program.child->running());
}

}  // namespace
