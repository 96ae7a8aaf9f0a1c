/*
 * Turns pairs of begin and end labels into pointer-and-length records for the four font faces. The
 * window icon gets only its start, since its length follows from the header's 32 by 32 four-byte
 * pixels.
 */
#include "assets/embedded_faces.h"

// Labels placed around each file by the generated embedded_files.cpp.
extern "C" {
extern const unsigned char lumivane_roboto_regular_begin[], lumivane_roboto_regular_end[];
extern const unsigned char lumivane_roboto_bold_begin[], lumivane_roboto_bold_end[];
extern const unsigned char lumivane_font_awesome_begin[], lumivane_font_awesome_end[];
extern const unsigned char lumivane_icon_font_begin[], lumivane_icon_font_end[];
extern const unsigned char lumivane_window_icon_begin[];
}

namespace issue_reporter {

namespace {

// The size is the byte count from begin to end, narrowed to int: labels 1,000 bytes apart give
// {begin, 1000}.
embedded_face between(const unsigned char* begin, const unsigned char* end) {
    return {begin, static_cast<int>(end - begin)};
}

}  // namespace

embedded_face roboto_regular_face() { return between(lumivane_roboto_regular_begin, lumivane_roboto_regular_end); }
embedded_face roboto_bold_face() { return between(lumivane_roboto_bold_begin, lumivane_roboto_bold_end); }
embedded_face icon_font_face() { return between(lumivane_icon_font_begin, lumivane_icon_font_end); }
embedded_face font_awesome_face() { return between(lumivane_font_awesome_begin, lumivane_font_awesome_end); }

const unsigned char* window_icon_pixels() { return lumivane_window_icon_begin; }

}  // namespace issue_reporter
