/*
 * Builds the upload body for an unannotated screenshot file without the GL context. It checks the
 * dimensions in the header against the picture limit, decodes the file to RGBA with stb_image,
 * lays it over white so that transparency comes out as it does on screen, and encodes the result
 * again through png_body.
 */
#include "foundation/screenshot_body.h"

#include "foundation/picture_body.h"
#include "foundation/picture_limits.h"
#include "platform/regular_file.h"

#include <stb_image.h>

namespace issue_reporter::stream_utils {

namespace {

// Source-over blending onto white, rounded as an 8-bit render target stores it: what drawing the
// picture into the white off-screen target gives.
void lay_over_white(unsigned char* pixels, std::size_t count) {
    for (unsigned char* p = pixels; p != pixels + count * 4; p += 4) {
        const unsigned alpha = p[3];
        for (int channel = 0; channel < 3; ++channel) {
            // Rounds c * alpha / 255, then adds the white let through: for c = 200 and alpha =
            // 128, (51200 + 255) / 510 = 100, plus 127 gives 227. Alpha 255 keeps c, and alpha 0
            // gives 255.
            p[channel] = static_cast<unsigned char>((p[channel] * alpha * 2 + 255) / 510 + (255 - alpha));
        }
        p[3] = 255;
    }
}

}  // namespace

bool screenshot_header_allowed(const platform::opened_file& opened) {
    int width = 0;
    int height = 0;
    int channels = 0;
    return stbi_info_from_file(opened.file.get(), &width, &height, &channels) != 0 &&
           picture_size_allowed(width, height);
}

std::shared_ptr<default_underlying_stream> flattened_screenshot_body(platform::opened_file opened) {
    // The header is checked before decoding, so a file that claims a huge size is refused before
    // any pixel memory is allocated.
    if (!screenshot_header_allowed(opened)) {
        return nullptr;
    }
    int width = 0;
    int height = 0;
    unsigned char* pixels = stbi_load_from_file(opened.file.get(), &width, &height, nullptr, 4);
    // The file is closed as soon as the pixels are decoded, since nothing after this step reads
    // it.
    opened.file.reset();
    if (pixels == nullptr) {
        return nullptr;
    }
    // The pixel count is multiplied in size_t, since it is the product of two int dimensions.
    lay_over_white(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::shared_ptr<default_underlying_stream> body = png_body(pixels, width, height);
    stbi_image_free(pixels);
    return body;
}

}  // namespace issue_reporter::stream_utils
