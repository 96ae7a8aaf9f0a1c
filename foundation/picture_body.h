#pragma once

#include "foundation/upload_stream.h"
#include "platform/regular_file.h"

#include <memory>
#include <optional>
#include <vector>

namespace issue_reporter {

// The PNG file of width x height RGBA pixels whose rows lie `stride` bytes apart, or null. The
// buffer comes from malloc: the caller frees it.
unsigned char* encode_png_to_memory(const int& width, const int& height, const unsigned char* pixels,
                                    const int& stride, int* length);

}  // namespace issue_reporter

namespace issue_reporter::stream_utils {

// A picture as an upload body: 8-bit RGBA pixels, rows from top to bottom, encoded as PNG. Nothing
// when the encoder cannot allocate.
std::shared_ptr<default_underlying_stream> png_body(const unsigned char* pixels, int width, int height);

// A picture whose pixels are known but whose PNG bytes are not made yet. The send action reads an
// annotated screenshot back from the GL context on the UI thread, which is quick, and leaves the
// encoding, which is slow, to the send worker (encode). Until then it announces no bytes. `source`
// is the file the picture was drawn from, as it was when it was drawn.
class unencoded_picture_body : public default_underlying_stream {
public:
    unencoded_picture_body(std::vector<unsigned char> pixels, int width, int height,
                           std::optional<platform::file_identity> source);

    std::shared_ptr<default_underlying_stream> encode() const { return png_body(pixels_.data(), width_, height_); }
    const std::optional<platform::file_identity>& source() const { return source_; }

private:
    std::vector<unsigned char> pixels_;
    int width_;
    int height_;
    std::optional<platform::file_identity> source_;
};

}  // namespace issue_reporter::stream_utils
