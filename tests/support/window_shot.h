#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// An RGB picture, rows top to bottom: a window as the X server shows it, or a frame drawn by a test.
struct rgb_image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    bool empty() const { return rgb.empty(); }
    std::array<std::uint8_t, 3> at(int x, int y) const {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// A rectangle of pixels: left and top included, right and bottom excluded.
struct pixel_box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The window's contents now (ImageMagick's import), read through `file`; empty when that fails.
rgb_image capture_window(const std::string& window, const std::filesystem::path& file);

// Whether `seen` shows what `expected` shows inside `box`, leaving out the pixels in `skip`: every
// channel within `tolerance`.
bool same_inside(const rgb_image& seen, const rgb_image& expected, const pixel_box& box,
                 const std::vector<pixel_box>& skip = {}, int tolerance = 8);

// Binary PPM, which ImageMagick and image viewers read; for looking at a picture after a failure.
void write_ppm(const rgb_image& image, const std::filesystem::path& file);

}  // namespace test_support
