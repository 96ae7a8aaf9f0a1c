/*
 * Turns RGBA pixels into PNG upload bodies with stb's in-memory writer. encode_png_to_memory calls
 * it with four channels per pixel. png_body sizes a default_underlying_stream to the encoded
 * length, writes the bytes into it and frees the encoder's buffer. unencoded_picture_body keeps
 * the raw pixels until encode is called.
 */
#include "foundation/picture_body.h"

#include <cstdlib>
#include <utility>

// libstb exports the in-memory PNG writer, but its header declares it only in the implementation
// section, which is compiled into the library.
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x, int y, int n,
                                                int* out_len);

namespace issue_reporter {

unsigned char* encode_png_to_memory(const int& width, const int& height, const unsigned char* pixels,
                                    const int& stride, int* length) {
    return stbi_write_png_to_mem(pixels, stride, width, height, 4, length);
}

}  // namespace issue_reporter

namespace issue_reporter::stream_utils {

std::shared_ptr<default_underlying_stream> png_body(const unsigned char* pixels, int width, int height) {
    int length = 0;
    // A stride of width * 4 means tightly packed rows of 4-byte pixels: a width of 1920 gives 7680
    // bytes per row.
    unsigned char* png = encode_png_to_memory(width, height, pixels, width * 4, &length);
    if (png == nullptr) {
        return nullptr;
    }
    auto body = std::make_shared<default_underlying_stream>(static_cast<std::uint64_t>(length));
    body->write(reinterpret_cast<const char*>(png), length);
    // std::free matches the encoder's malloc; the bytes have already been written into the body at
    // this point.
    std::free(png);
    return body;
}

unencoded_picture_body::unencoded_picture_body(std::vector<unsigned char> pixels, int width, int height,
                                               std::optional<platform::file_identity> source)
    : default_underlying_stream(0), pixels_(std::move(pixels)), width_(width), height_(height), source_(source) {}

}  // namespace issue_reporter::stream_utils
