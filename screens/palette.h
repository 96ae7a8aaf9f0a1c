/*
 * Holds the program's colours as ImVec4 values with components from 0 to 1, built from 0-255
 * integers by three helpers. Alpha is given either as a 0-1 float or as a 0-255 integer.
 */
#pragma once

#include <imgui.h>

namespace issue_reporter {

// Colours from 0-255 components; red, green and blue are each the integer divided by 255.
inline ImVec4 rgb_colour(int r, int g, int b) {
    // Divides in double and then narrows to float; for example, 92 gives about 0.361 and 231 about
    // 0.906, with alpha fixed at 1.
    return ImVec4(static_cast<float>(r / 255.0), static_cast<float>(g / 255.0), static_cast<float>(b / 255.0), 1.0F);
}

// Alpha is passed through unchanged, so it must already be between 0 and 1.
inline ImVec4 rgba_colour(int r, int g, int b, float alpha) {
    return ImVec4(static_cast<float>(r / 255.0), static_cast<float>(g / 255.0), static_cast<float>(b / 255.0), alpha);
}

// An integer alpha chooses this overload, so rgba_colour(r, g, b, 1) gives alpha 1/255, not an
// opaque colour; write 1.0F for opaque.
inline ImVec4 rgba_colour(int r, int g, int b, int a) {
    return rgba_colour(r, g, b, static_cast<float>(a / 255.0));
}

// The program's palette, in declaration order. Every screen draws with these names.
inline const ImVec4 button_blue = rgb_colour(0, 92, 231);
inline const ImVec4 window_background = rgb_colour(21, 24, 29);
// 0.8 is a float literal, so it goes through the float overload and stays 0.8.
inline const ImVec4 title_text = rgba_colour(255, 255, 255, 0.8F);
inline const ImVec4 black = rgb_colour(0, 0, 0);
inline const ImVec4 light_blue = rgb_colour(76, 147, 255);
inline const ImVec4 pale_blue = rgb_colour(206, 226, 255);
inline const ImVec4 link_blue = rgb_colour(11, 108, 255);
inline const ImVec4 error_red = rgb_colour(141, 18, 18);
inline const ImVec4 dark_blue = rgb_colour(0, 63, 120);
inline const ImVec4 dark_green = rgb_colour(22, 35, 18);
inline const ImVec4 button_hover_grey = rgb_colour(35, 40, 49);
inline const ImVec4 red = rgb_colour(211, 32, 41);
inline const ImVec4 navy = rgb_colour(0, 21, 53);
inline const ImVec4 frame_background = rgb_colour(28, 32, 39);
inline const ImVec4 slate_grey = rgb_colour(76, 87, 107);
inline const ImVec4 border_grey = rgb_colour(55, 63, 78);
inline const ImVec4 ice_white = rgb_colour(239, 245, 255);
inline const ImVec4 error_hint_pink = rgb_colour(248, 159, 154);
// Alpha 0 makes it fully transparent whatever its colour components.
inline const ImVec4 invisible_white = rgba_colour(255, 255, 255, 0.0F);
inline const ImVec4 moss_green = rgb_colour(39, 73, 22);
inline const ImVec4 leaf_green = rgb_colour(73, 170, 25);
inline const ImVec4 muted_border_grey = rgb_colour(90, 103, 127);
inline const ImVec4 text_grey = rgb_colour(144, 155, 176);
inline const ImVec4 near_black = rgb_colour(7, 8, 10);
inline const ImVec4 light_grey = rgb_colour(184, 191, 205);
inline const ImVec4 light_green = rgb_colour(115, 192, 68);
inline const ImVec4 maroon = rgb_colour(47, 6, 6);
inline const ImVec4 send_green = rgb_colour(90, 181, 34);
inline const ImVec4 warning_orange = rgb_colour(216, 122, 22);
inline const ImVec4 icon_blue = rgb_colour(47, 126, 231);
inline const ImVec4 pink = rgb_colour(242, 154, 154);
inline const ImVec4 required_red = rgb_colour(231, 67, 67);
// The faint colours reuse a base colour's components with alpha 0.2, so changing a base colour
// does not change its faint variant.
inline const ImVec4 frame_background_faint = rgba_colour(28, 32, 39, 0.2F);
inline const ImVec4 button_blue_faint = rgba_colour(0, 92, 231, 0.2F);
// Used as the border colour where a button's border must not show.
inline const ImVec4 transparent = rgba_colour(0, 0, 0, 0.0F);
inline const ImVec4 light_blue_faint = rgba_colour(76, 147, 255, 0.2F);
inline const ImVec4 slate_grey_faint = rgba_colour(76, 87, 107, 0.2F);
inline const ImVec4 pale_blue_faint = rgba_colour(206, 226, 255, 0.2F);
inline const ImVec4 pale_blue_faint_alt = rgba_colour(206, 226, 255, 0.2F);
inline const ImVec4 label_white = rgba_colour(255, 255, 255, 0.45F);
inline const ImVec4 placeholder_white = rgba_colour(255, 255, 255, 0.4F);
inline const ImVec4 white = rgb_colour(255, 255, 255);

}  // namespace issue_reporter
