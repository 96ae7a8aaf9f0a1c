#pragma once

#include "foundation/picture_limits.h"

#include <cstdint>

namespace issue_reporter {

// Decodes an image file (PNG above all; whatever stb_image reads) into a new RGBA texture with
// linear filtering and clamped edges, left bound to GL_TEXTURE_2D. False, with the out values
// untouched, when the file is not a regular file, does not open or is no image, or when its header
// gives a size that GL cannot hold as one texture or beyond max_picture_pixels; such a file is not
// decoded at all. Never waits in the open. UI thread only: it needs the GL context.
bool load_texture_from_file(const char* path, std::uint32_t* texture, int* width, int* height);

// The PNG file of width x height RGBA pixels whose rows lie `stride` bytes apart, or null. The
// buffer comes from malloc: the caller frees it.
unsigned char* encode_png_to_memory(const int& width, const int& height, const unsigned char* pixels,
                                    const int& stride, int* length);

}  // namespace issue_reporter
