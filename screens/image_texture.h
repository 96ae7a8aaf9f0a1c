#pragma once

#include "foundation/picture_limits.h"
#include "platform/regular_file.h"

#include <cstdint>

namespace issue_reporter {

// Decodes an image file (PNG above all; whatever stb_image reads) into a new RGBA texture with
// linear filtering and clamped edges, left bound to GL_TEXTURE_2D. False, with the out values
// untouched, when the file is not a regular file, does not open or is no image, or when its header
// gives a size that GL cannot hold as one texture or beyond max_picture_pixels; such a file is not
// decoded at all. Never waits in the open. UI thread only: it needs the GL context. `source`, when
// given, receives the identity of the file that was opened and decoded, written only on success.
bool load_texture_from_file(const char* path, std::uint32_t* texture, int* width, int* height,
                            platform::file_identity* source = nullptr);

}  // namespace issue_reporter
