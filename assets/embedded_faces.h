#pragma once

namespace issue_reporter {

// A file built into the program: read-only bytes that live as long as the process.
struct embedded_face {
    const void* data;
    int size;
};

// The four faces of the font set, as TrueType files.
embedded_face roboto_regular_face();
embedded_face roboto_bold_face();
embedded_face icon_font_face();
embedded_face font_awesome_face();

// The window icon: 32 by 32 pixels of 8-bit red, green, blue and alpha, rows top to bottom.
inline constexpr int window_icon_size = 32;
const unsigned char* window_icon_pixels();

}  // namespace issue_reporter
