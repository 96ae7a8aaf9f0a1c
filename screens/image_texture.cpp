/*
 * Loads an image file into a GL texture, checking the size claimed by the header before any pixels
 * are decoded. The file is opened only once, and the same handle serves both the size probe and
 * the decode, so the picture that is measured is the one that is decoded.
 */
#include "screens/image_texture.h"

#include "platform/regular_file.h"

#include <glad/gl.h>
#include <stb_image.h>

#include <cstdio>
#include <optional>

namespace issue_reporter {

namespace {

// A small file can claim a huge picture; its decoded size is what would cost memory and time.
bool fits_in_texture(int width, int height) {
    if (!picture_size_allowed(width, height)) {
        return false;
    }
    GLint max_texture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    return width <= max_texture && height <= max_texture;
}

}  // namespace

bool load_texture_from_file(const char* path, std::uint32_t* texture, int* width, int* height,
                            platform::file_identity* source) {
    const std::optional<platform::opened_file> opened = platform::open_regular_file(path);
    if (!opened) {
        return false;
    }
    std::FILE* file = opened->file.get();
    int image_width = 0;
    int image_height = 0;
    int channels = 0;
    if (stbi_info_from_file(file, &image_width, &image_height, &channels) == 0 ||
        !fits_in_texture(image_width, image_height)) {
        return false;
    }
    // Forcing four channels makes every image RGBA, which matches the GL_RGBA upload whatever the
    // file holds, so the file's own channel count is not needed.
    unsigned char* pixels = stbi_load_from_file(file, &image_width, &image_height, nullptr, 4);
    if (pixels == nullptr) {
        return false;
    }

    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A row length of 0 tells GL the rows are tightly packed at image_width pixels, as stb_image
    // returns them, even if another value was left set.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image_width, image_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    stbi_image_free(pixels);

    *texture = name;
    *width = image_width;
    *height = image_height;
    if (source != nullptr) {
        *source = opened->identity;
    }
    return true;
}

}  // namespace issue_reporter
