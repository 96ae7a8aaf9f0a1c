/*
 * Captures a window to a PPM file with ImageMagick's import, reads it back into an rgb_image, and
 * compares two images inside a box with holes and a per-channel tolerance; write_ppm saves a
 * picture in the same form.
 */
#include "tests/support/window_shot.h"

#include "tests/support/process.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace test_support {

namespace {

// A binary PPM with 8-bit channels, the form import writes; empty for anything else.
rgb_image read_ppm(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    // Accepts only P6 with maximum 255, one byte per channel, so rgb can be read in one block.
    if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255 || width <= 0 ||
        height <= 0) {
        return {};
    }
    in.get();  // the single white-space byte before the pixels
    rgb_image image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    // A file shorter than width × height × 3 bytes gives an empty image rather than a partial one.
    if (!in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()))) {
        return {};
    }
    return image;
}

}  // namespace

rgb_image capture_window(const std::string& window, const std::filesystem::path& file) {
    const std::string target = "ppm:" + file.string();
    // The ppm: prefix fixes the format whatever the file's extension; a non-zero exit gives an
    // empty image.
    if (run_process({"import", "-window", window, "-depth", "8", target}).exit_code != 0) {
        return {};
    }
    return read_ppm(file);
}

bool same_inside(const rgb_image& seen, const rgb_image& expected, const pixel_box& box,
                 const std::vector<pixel_box>& skip, int tolerance) {
    if (seen.width != expected.width || seen.height != expected.height || seen.empty()) {
        return false;
    }
    // The box is clipped to the image: a box from -5 to 10 on an 8-wide image checks columns 0 to
    // 7.
    for (int y = std::max(box.top, 0); y < std::min(box.bottom, seen.height); ++y) {
        for (int x = std::max(box.left, 0); x < std::min(box.right, seen.width); ++x) {
            bool skipped = false;
            for (const pixel_box& hole : skip) {
                skipped = skipped || hole.contains(x, y);
            }
            if (skipped) {
                continue;
            }
            const auto a = seen.at(x, y);
            const auto b = expected.at(x, y);
            for (int c = 0; c < 3; ++c) {
                // The bytes promote to int before subtracting, so 195 against 200 gives 5, within
                // the default 8, and never wraps.
                if (std::abs(a[c] - b[c]) > tolerance) {
                    return false;
                }
            }
        }
    }
    return true;
}

void write_ppm(const rgb_image& image, const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
}

}  // namespace test_support
