#pragma once

#include <cstdint>

namespace issue_reporter {

// The most pixels a picture may have to be shown or sent: far beyond any screenshot (8192 x 8192,
// 256 MiB decoded), yet small enough that a file claiming more is refused before it is decoded.
inline constexpr std::int64_t max_picture_pixels = std::int64_t{8192} * 8192;

// Whether a picture of that size, as its header gives it, may be decoded at all.
inline bool picture_size_allowed(int width, int height) {
    return width > 0 && height > 0 && std::int64_t{width} * std::int64_t{height} <= max_picture_pixels;
}

}  // namespace issue_reporter
