/*
 * Tests the palette's named colours and the functions that build colours. A table pairs each named
 * ImVec4 with the 0–255 components and the alpha it should hold. Every channel is checked for
 * exact float equality, so the expected value is built the same way the existing comment
 * describes. A second test checks that the two faint pale blues are separate objects with equal
 * values. The last test checks rgb_colour and rgba_colour, including an integer alpha being scaled
 * like any other component.
 */
#include "screens/palette.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace issue_reporter;

// Each row holds a reference to the palette constant itself, so the checks read the real object;
// the referenced colours are globals and outlive the table.
struct palette_row {
    const char* name;
    const ImVec4& value;
    int r, g, b;
    float alpha;
};

TEST(palette, every_colour_has_its_components_over_255_and_its_alpha) {
    const std::vector<palette_row> table = {
        {"button_blue", button_blue, 0, 92, 231, 1.0F},
        {"window_background", window_background, 21, 24, 29, 1.0F},
        {"title_text", title_text, 255, 255, 255, 0.8F},
        {"black", black, 0, 0, 0, 1.0F},
        {"light_blue", light_blue, 76, 147, 255, 1.0F},
        {"pale_blue", pale_blue, 206, 226, 255, 1.0F},
        {"link_blue", link_blue, 11, 108, 255, 1.0F},
        {"error_red", error_red, 141, 18, 18, 1.0F},
        {"dark_blue", dark_blue, 0, 63, 120, 1.0F},
        {"dark_green", dark_green, 22, 35, 18, 1.0F},
        {"button_hover_grey", button_hover_grey, 35, 40, 49, 1.0F},
        {"red", red, 211, 32, 41, 1.0F},
        {"navy", navy, 0, 21, 53, 1.0F},
        {"frame_background", frame_background, 28, 32, 39, 1.0F},
        {"slate_grey", slate_grey, 76, 87, 107, 1.0F},
        {"border_grey", border_grey, 55, 63, 78, 1.0F},
        {"ice_white", ice_white, 239, 245, 255, 1.0F},
        {"error_hint_pink", error_hint_pink, 248, 159, 154, 1.0F},
        {"invisible_white", invisible_white, 255, 255, 255, 0.0F},
        {"moss_green", moss_green, 39, 73, 22, 1.0F},
        {"leaf_green", leaf_green, 73, 170, 25, 1.0F},
        {"muted_border_grey", muted_border_grey, 90, 103, 127, 1.0F},
        {"text_grey", text_grey, 144, 155, 176, 1.0F},
        {"near_black", near_black, 7, 8, 10, 1.0F},
        {"light_grey", light_grey, 184, 191, 205, 1.0F},
        {"light_green", light_green, 115, 192, 68, 1.0F},
        {"maroon", maroon, 47, 6, 6, 1.0F},
        {"send_green", send_green, 90, 181, 34, 1.0F},
        {"warning_orange", warning_orange, 216, 122, 22, 1.0F},
        {"icon_blue", icon_blue, 47, 126, 231, 1.0F},
        {"pink", pink, 242, 154, 154, 1.0F},
        {"required_red", required_red, 231, 67, 67, 1.0F},
        {"frame_background_faint", frame_background_faint, 28, 32, 39, 0.2F},
        {"button_blue_faint", button_blue_faint, 0, 92, 231, 0.2F},
        {"transparent", transparent, 0, 0, 0, 0.0F},
        {"light_blue_faint", light_blue_faint, 76, 147, 255, 0.2F},
        {"slate_grey_faint", slate_grey_faint, 76, 87, 107, 0.2F},
        {"pale_blue_faint", pale_blue_faint, 206, 226, 255, 0.2F},
        {"pale_blue_faint_alt", pale_blue_faint_alt, 206, 226, 255, 0.2F},
        {"label_white", label_white, 255, 255, 255, 0.45F},
        {"placeholder_white", placeholder_white, 255, 255, 255, 0.4F},
        {"white", white, 255, 255, 255, 1.0F},
    };
    // A colour added to or removed from the table must change this count too, so no row slips in
    // or out unnoticed.
    ASSERT_EQ(table.size(), 42U);
    for (const auto& row : table) {
        // Without the trace, a failing row would be reported only by its line, which every row
        // shares.
        SCOPED_TRACE(row.name);
        // Exact: each component is the integer over 255.0, rounded once to float.
        EXPECT_EQ(row.value.x, static_cast<float>(row.r / 255.0));
        EXPECT_EQ(row.value.y, static_cast<float>(row.g / 255.0));
        EXPECT_EQ(row.value.z, static_cast<float>(row.b / 255.0));
        // Alpha is compared to its literal directly because it is stored as given and not divided:
        // title_text expects 0.8F, invisible_white 0.0F.
        EXPECT_EQ(row.value.w, row.alpha);
    }
}

TEST(palette, the_two_faint_pale_blues_are_equal_but_separate_colours) {
    // Different addresses show these are two distinct objects, so changing one leaves the other as
    // it is; the field checks then show they hold the same RGBA.
    EXPECT_NE(&pale_blue_faint, &pale_blue_faint_alt);
    EXPECT_EQ(pale_blue_faint.x, pale_blue_faint_alt.x);
    EXPECT_EQ(pale_blue_faint.y, pale_blue_faint_alt.y);
    EXPECT_EQ(pale_blue_faint.z, pale_blue_faint_alt.z);
    EXPECT_EQ(pale_blue_faint.w, pale_blue_faint_alt.w);
}

TEST(palette, colour_functions) {
    // 255 gives exactly 1 and 0 exactly 0.
    const ImVec4 full = rgb_colour(255, 0, 255);
    // The rgb_colour call takes no alpha, and the check shows it comes back as 1.
    EXPECT_EQ(full.x, 1.0F);
    EXPECT_EQ(full.y, 0.0F);
    EXPECT_EQ(full.w, 1.0F);

    const ImVec4 float_alpha = rgba_colour(10, 20, 30, 0.35F);
    EXPECT_EQ(float_alpha.x, static_cast<float>(10 / 255.0));
    // A float alpha passes through unchanged: 0.35F in, 0.35F out.
    EXPECT_EQ(float_alpha.w, 0.35F);

    // An integer alpha is a 0-255 component too, not a fraction.
    const ImVec4 int_alpha = rgba_colour(10, 20, 30, 51);
    EXPECT_EQ(int_alpha.z, static_cast<float>(30 / 255.0));
    // 51 is scaled like a colour channel: 51 / 255.0 is 0.2 before narrowing, not 51.0.
    EXPECT_EQ(int_alpha.w, static_cast<float>(51 / 255.0));
    // An integer alpha of 255 gives exactly 1.0, matching the float form's full opacity.
    EXPECT_EQ(rgba_colour(1, 2, 3, 255).w, 1.0F);
}

}  // namespace
