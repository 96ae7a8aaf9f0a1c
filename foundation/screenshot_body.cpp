#include "foundation/screenshot_body.h"

#include "foundation/picture_body.h"
#include "foundation/picture_limits.h"
#include "platform/regular_file.h"

#include <stb_image.h>

#include <optional>

namespace issue_reporter::stream_utils {

namespace {

// Source-over blending onto white, rounded as an 8-bit render target stores it: what drawing the
// picture into the white off-screen target gives.
void lay_over_white(unsigned char* pixels, std::size_t count) {
    for (unsigned char* p = pixels; p != pixels + count * 4; p += 4) {
        const unsigned alpha = p[3];
        for (int channel = 0; channel < 3; ++channel) {
            p[channel] = static_cast<unsigned char>((p[channel] * alpha * 2 + 255) / 510 + (255 - alpha));
        }
        p[3] = 255;
    }
}

}  // namespace

std::shared_ptr<default_underlying_stream> flattened_screenshot_body(const std::filesystem::path& path) {
    const std::optional<platform::opened_file> opened = platform::open_regular_file(path);
    if (!opened) {
        return nullptr;
    }
    std::FILE* file = opened->file.get();
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_file(file, &width, &height, &channels) == 0 || !picture_size_allowed(width, height)) {
        return nullptr;
    }
    unsigned char* pixels = stbi_load_from_file(file, &width, &height, nullptr, 4);
    if (pixels == nullptr) {
        return nullptr;
    }
    lay_over_white(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::shared_ptr<default_underlying_stream> body = png_body(pixels, width, height);
    stbi_image_free(pixels);
    return body;
}

}  // namespace issue_reporter::stream_utils
