/*
 * Checks load_texture_from_file and encode_png_to_memory. Each test gets its own GL context from
 * gui_fixture and a temp_folder for its files. Files written with stb_image_write, or with
 * external tools, are loaded into OpenGL textures. The tests read back the texture's parameters
 * and pixels, and check that non-pictures and oversized headers return false. The encoder's output
 * is decoded again with stb_image, including rows whose stride is larger than their pixels.
 */
#include "foundation/picture_body.h"
#include "screens/image_texture.h"

#include "tests/support/gui_fixture.h"
#include "tests/support/process.h"
#include "tests/support/stuck_open_guard.h"
#include "tests/support/temp_folder.h"

#include <glad/gl.h>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

using issue_reporter::encode_png_to_memory;
using issue_reporter::load_texture_from_file;

// The texture's pixels as OpenGL holds them, RGBA, rows top to bottom as uploaded.
std::vector<std::uint8_t> texture_pixels(std::uint32_t texture, int width, int height) {
    // The cast to size_t happens before multiplying, so width times height times four cannot
    // overflow int.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    // The texture is bound here and stays bound after the call returns.
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows are read back tightly packed, matching the vector's width times 4 bytes per row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Per the PNG format, the 8-byte signature is followed by the IHDR chunk's length, type, width,
// height and bit depth. That puts the colour-type byte at offset 25, where 0 means greyscale and 3
// means indexed colour.
char png_colour_type(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> head(26);
    in.read(head.data(), 26);
    return head[25];
}

class image_texture : public ::testing::Test {
protected:
    // Declared first so the GL context exists before any texture is made, and destroyed last,
    // after the folder.
    test_support::gui_fixture gui;  // the GL context
    test_support::temp_folder folder;
};

TEST_F(image_texture, a_2_by_3_png_becomes_a_linear_clamped_rgba_texture) {
    // Six distinct pixels, so that the size and the row order both show.
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 6; ++i) {
        // Pixel i is (40i, 7, 200 - i, 255); for example, pixel 5 is (200, 7, 195, 255). No two
        // pixels are alike.
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(40 * i), 7, static_cast<std::uint8_t>(200 - i), 255});
    }
    const std::string file = (folder.path() / "shot.png").string();
    // A stride of 8 bytes is 2 pixels of 4 channels.
    ASSERT_NE(stbi_write_png(file.c_str(), 2, 3, 4, rgba.data(), 8), 0);

    std::uint32_t texture = 0;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(load_texture_from_file(file.c_str(), &texture, &width, &height));
    EXPECT_NE(texture, 0U);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 3);

    GLint bound = 0;
    // The loader is expected to leave its new texture bound.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<std::uint32_t>(bound), texture);
    GLint value = 0;
    for (const GLenum parameter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER}) {
        glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
        EXPECT_EQ(value, GL_LINEAR);
    }
    for (const GLenum parameter : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) {
        glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
        EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    }
    // The whole buffer is compared in order, so a wrong size or flipped rows would fail here.
    EXPECT_EQ(texture_pixels(texture, 2, 3), rgba);
}

TEST_F(image_texture, grey_and_palette_pngs_come_out_as_rgba) {
    const std::uint8_t grey[] = {128, 128, 128, 128};
    const std::string grey_file = (folder.path() / "grey.png").string();
    // A single-channel 2 by 2 picture with a stride of 2 bytes.
    ASSERT_NE(stbi_write_png(grey_file.c_str(), 2, 2, 1, grey, 2), 0);
    const std::filesystem::path palette_file = folder.path() / "palette.PNG";
    // The external convert tool writes a 3 by 2 red picture as an 8-bit palette PNG. The file's
    // extension is in capitals.
    ASSERT_EQ(test_support::run_process({"/usr/bin/convert", "-size", "3x2", "xc:#ff0000", "-type", "Palette",
                                         "PNG8:" + palette_file.string()})
                  .exit_code,
              0);
    // Preconditions: the colour types confirm that the files really are greyscale and palette
    // PNGs, and not RGBA written by mistake.
    ASSERT_EQ(png_colour_type(grey_file), 0);
    ASSERT_EQ(png_colour_type(palette_file), 3);

    struct row {
        std::string file;
        int width;
        int height;
        std::vector<std::uint8_t> first_pixel;
    };
    for (const row& r :
         {row{grey_file, 2, 2, {128, 128, 128, 255}}, row{palette_file.string(), 3, 2, {255, 0, 0, 255}}}) {
        SCOPED_TRACE(r.file);
        std::uint32_t texture = 0;
        int width = 0;
        int height = 0;
        ASSERT_TRUE(load_texture_from_file(r.file.c_str(), &texture, &width, &height));
        EXPECT_EQ(width, r.width);
        EXPECT_EQ(height, r.height);
        const std::vector<std::uint8_t> pixels = texture_pixels(texture, width, height);
        // Comparing the first and last pixels catches both a wrong channel count and a wrong
        // length.
        EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 4), r.first_pixel);
        EXPECT_EQ(std::vector<std::uint8_t>(pixels.end() - 4, pixels.end()), r.first_pixel);
    }
}

TEST_F(image_texture, files_that_are_no_pictures_give_false_and_leave_the_outputs) {
    // A pipe with a screenshot's name must not hold the window waiting for a writer.
    test_support::stuck_open_guard pipe(folder.path() / "shot-20250107T231500Z.png");
    ASSERT_TRUE(pipe.made());
    std::filesystem::create_directory(folder.path() / "folder.png");
    // The six cases are a text log, a few bytes under a video file's name, an empty PNG, a missing
    // path, the pipe and a directory named like a PNG.
    const std::vector<std::filesystem::path> files = {
        folder.write("game-20250107T101500Z.log", "[info] level loaded\n"),
        folder.write("clip-20250107T101500Z.webm", std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01", 9)),
        folder.write("empty.png", ""),
        folder.path() / "missing.png",
        pipe.path(),
        folder.path() / "folder.png",
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        // The sentinel values show that a failed load writes nothing to any output.
        std::uint32_t texture = 77;
        int width = -5;
        int height = -6;
        EXPECT_FALSE(load_texture_from_file(file.c_str(), &texture, &width, &height));
        EXPECT_EQ(texture, 77U);
        EXPECT_EQ(width, -5);
        EXPECT_EQ(height, -6);
    }
    // The guard never had to release the pipe, so the loader did not wait on it.
    EXPECT_FALSE(pipe.had_to_release());
}

// A small file can claim a picture that would take gigabytes and minutes to decode; its header
// decides before any pixel is decoded.
TEST_F(image_texture, pictures_too_large_for_the_gpu_or_for_a_screenshot_are_refused_by_their_header) {
    GLint max_texture = 0;
    // The limit comes from the running GL context, so the first two rows follow the GPU in use.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    struct row {
        int width;
        int height;
        bool loads;
    };
    const row rows[] = {
        {max_texture, 1, true},       // as wide as a texture can be
        {max_texture + 1, 1, false},  // one pixel wider than the GPU holds
        {16000, 16000, false},        // within the GPU's bounds, but a gigabyte of pixels
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.width) + " x " + std::to_string(r.height));
        const std::filesystem::path file =
            folder.path() / ("plain-" + std::to_string(r.width) + "x" + std::to_string(r.height) + ".png");
        // The helper script writes a PNG of the given size, so that only its header decides the
        // case.
        ASSERT_EQ(test_support::run_process({"/usr/bin/python3", LUMIVANE_SOURCE_DIR "/tests/support/plain_png.py",
                                             file.string(), std::to_string(r.width), std::to_string(r.height)})
                      .exit_code,
                  0);
        std::uint32_t texture = 0;
        int width = 0;
        int height = 0;
        EXPECT_EQ(load_texture_from_file(file.c_str(), &texture, &width, &height), r.loads);
        // Width is only written on success and otherwise keeps its 0.
        EXPECT_EQ(width, r.loads ? r.width : 0);
    }
}

TEST(png_encoding, a_red_pixel_comes_back_red) {
    const std::uint8_t red[] = {255, 0, 0, 255};
    int length = 0;
    // Stride 4 for one RGBA pixel. The returned buffer belongs to the caller and is released with
    // std::free below.
    unsigned char* png = encode_png_to_memory(1, 1, red, 4, &length);
    ASSERT_NE(png, nullptr);
    ASSERT_GT(length, 8);
    // The 8-byte PNG signature.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(png), 8), "\x89PNG\r\n\x1A\n");

    int width = 0;
    int height = 0;
    int channels = 0;
    // Decoding with 4 requested channels gives RGBA whatever the encoder chose.
    unsigned char* decoded = stbi_load_from_memory(png, length, &width, &height, &channels, 4);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(decoded, decoded + 4), std::vector<std::uint8_t>(red, red + 4));
    stbi_image_free(decoded);
    std::free(png);

    // Rows further apart than their pixels: the padding stays out of the picture.
    const std::uint8_t padded[] = {1, 2, 3, 255, 4, 5, 6, 255, 0xEE, 0xEE, 0xEE, 0xEE,
                                   7, 8, 9, 255, 10, 11, 12, 255, 0xEE, 0xEE, 0xEE, 0xEE};
    // A stride of 12 bytes holds two 4-byte pixels followed by 4 bytes of 0xEE padding.
    png = encode_png_to_memory(2, 2, padded, 12, &length);
    ASSERT_NE(png, nullptr);
    decoded = stbi_load_from_memory(png, length, &width, &height, &channels, 4);
    ASSERT_NE(decoded, nullptr);
    // The 16 decoded bytes contain no 0xEE, so the padding was skipped on both rows.
    EXPECT_EQ(std::vector<std::uint8_t>(decoded, decoded + 16),
              (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
    stbi_image_free(decoded);
    std::free(png);
}

}  // namespace
