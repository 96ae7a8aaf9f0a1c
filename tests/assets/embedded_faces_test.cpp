/*
 * Checks the data built into the program. Three faces must match their font files byte for byte,
 * and the icon font must open like a TrueType file and stay small. The window icon's pixels must
 * be white, with an alpha that draws a recognisable shape. Each check reads the embedded arrays
 * through their accessor functions.
 */
#include "assets/embedded_faces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace issue_reporter;

// Reads a whole file in binary. A file that cannot be opened yields an empty string, which the
// test rejects before any comparison.
std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(embedded_faces, are_the_installed_font_files_byte_for_byte) {
    const std::filesystem::path roboto = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF";
    struct row {
        const char* name;
        embedded_face face;
        std::filesystem::path file;
    };
    const std::vector<row> table = {
        {"Roboto Regular", roboto_regular_face(), roboto / "Roboto-Regular.ttf"},
        {"Roboto Bold", roboto_bold_face(), roboto / "Roboto-Bold.ttf"},
        {"Font Awesome", font_awesome_face(),
         std::filesystem::path(LUMIVANE_SOURCE_DIR) / ".deps/fontawesome-free-6.1.1/webfonts/fa-solid-900.ttf"},
    };
    for (const auto& entry : table) {
        SCOPED_TRACE(entry.name);
        const std::string expected = file_bytes(entry.file);
        ASSERT_FALSE(expected.empty());
        // Sizes are compared first, so memcmp never reads past the end of either buffer.
        ASSERT_EQ(static_cast<std::size_t>(entry.face.size), expected.size());
        EXPECT_EQ(std::memcmp(entry.face.data, expected.data(), expected.size()), 0);
    }
    EXPECT_EQ(font_awesome_face().size, 388460);
}

TEST(embedded_faces, icon_font_is_a_small_true_type_file) {
    const embedded_face icons = icon_font_face();
    ASSERT_GT(icons.size, 12);
    EXPECT_LT(icons.size, 16384);
    // TrueType files begin with these four bytes. The assertion that the size exceeds 12
    // guarantees they exist.
    const unsigned char true_type[] = {0x00, 0x01, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(icons.data, true_type, sizeof true_type), 0);
}

// Pixels are RGBA, stored row by row, so alpha is byte (y * size + x) * 4 + 3. For x 2, y 20 and a
// size of 32, that is byte 2571.
int alpha_at(int x, int y) { return window_icon_pixels()[(y * window_icon_size + x) * 4 + 3]; }

TEST(window_icon, is_white_with_alpha_on_a_transparent_ground) {
    const unsigned char* pixels = window_icon_pixels();
    int opaque = 0;
    for (int i = 0; i < window_icon_size * window_icon_size; ++i) {
        ASSERT_EQ(pixels[i * 4 + 0], 255);
        ASSERT_EQ(pixels[i * 4 + 1], 255);
        ASSERT_EQ(pixels[i * 4 + 2], 255);
        opaque += pixels[i * 4 + 3] == 255 ? 1 : 0;
    }
    // More than 100 fully opaque pixels rules out a nearly empty icon.
    EXPECT_GT(opaque, 100);
    // Probes on the picture: the corners are clear, the case's rim and the handle on top are drawn,
    // the glass is hollow and its handle reaches towards the lower right.
    struct probe {
        int x, y;
        bool drawn;
    };
    // Drawn probes need an alpha of at least 192, so partly covered edge pixels still pass. Clear
    // probes need exactly 0.
    for (const auto& [x, y, drawn] : {probe{0, 0, false}, probe{31, 0, false}, probe{0, 31, false},
                                      probe{31, 31, false}, probe{2, 20, true}, probe{16, 5, true},
                                      probe{16, 28, true}, probe{14, 18, false}, probe{21, 24, true}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        if (drawn) {
            EXPECT_GE(alpha_at(x, y), 192);
        } else {
            EXPECT_EQ(alpha_at(x, y), 0);
        }
    }
}

}  // namespace
