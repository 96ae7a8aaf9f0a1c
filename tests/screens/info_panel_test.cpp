/*
 * Checks draw_info_panel, which shows namespace, build ID and session ID in three boxes under a
 * 64-pixel top bar. draw_panel resizes the window, draws only the panel for one frame, and returns
 * the size the panel reports. The tests cover the panel's height as its boxes wrap, where each box
 * lands and whether every value fits its box. They also check that values appear literally, that
 * empty values still show their labels, and the fonts and colours of labels and values. Finally,
 * they check the extra width given to the namespace box.
 */
#include "screens/palette.h"
#include "tests/support/colour_probe.h"
#include "tests/support/drawn_text.h"
#include "tests/support/gui_fixture.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

using test_support::gui_fixture;

// Draws the panel under a top bar of 64 pixels, as the pages do, and returns its reported size.
ImVec2 draw_panel(gui_fixture& gui, int width) {
    // Only the width varies between calls; the height is always 800.
    gui.resize(width, 800);
    ImVec2 size;
    // size is captured by reference and filled in by draw_info_panel during the frame, so it is
    // only valid after gui.frame().
    gui.draw_instead([&] {
        const ImVec2 area = ImGui::GetMainViewport()->WorkSize;
        gui.ui().draw_info_panel(size, area, ImVec2(0.0F, 64.0F), &gui.options(), &gui.fonts());
    });
    gui.frame();
    return size;
}

TEST(info_panel, grows_by_two_lines_each_time_its_boxes_wrap) {
    gui_fixture gui;
    gui.options().namespace_name = "lumivane-test";
    gui.options().build_id = "build-0042";
    gui.options().session_id = "8f14e45f";

    // The three boxes in one row need about 400 pixels at the default font's size.
    struct row {
        int width;
        int extra_lines;
        bool build_beside_namespace;
        bool session_beside_build;
    };
    // 900 px fits all three boxes, 300 px wraps twice and 150 px wraps four times.
    for (const row r : {row{900, 0, true, true}, row{300, 2, false, false}, row{150, 4, false, false}}) {
        SCOPED_TRACE(r.width);
        const ImVec2 size = draw_panel(gui, r.width);
        const float line = ImGui::GetTextLineHeightWithSpacing();
        EXPECT_FLOAT_EQ(size.x, static_cast<float>(r.width));
        // One line plus 40 px, plus one line for each extra line; at 150 px that is five lines
        // plus 40.
        EXPECT_FLOAT_EQ(size.y, line + 40.0F + static_cast<float>(r.extra_lines) * line);

        const auto namespace_box = gui.find("##namespace");
        const auto build_box = gui.find("##buildid");
        const auto session_box = gui.find("##sessid");
        // The first box starts right below the top bar, inset by the window padding.
        EXPECT_FLOAT_EQ(namespace_box.min.y, 64.0F + ImGui::GetStyle().WindowPadding.y);
        EXPECT_EQ(build_box.min.y == namespace_box.min.y, r.build_beside_namespace);
        EXPECT_EQ(session_box.min.y == build_box.min.y, r.session_beside_build);
        // The labels are padded with spaces to the same length.
        EXPECT_TRUE(gui.drawn("Namespace  | ") && gui.drawn("Build ID   | ") && gui.drawn("Session ID | "));
    }
}

TEST(info_panel, every_value_is_shown_whole_inside_its_box) {
    gui_fixture gui;
    gui.options().namespace_name = "ns";
    gui.options().build_id = "b";
    gui.options().session_id = "build-0042-session-8f14e45f";
    draw_panel(gui, 900);
    for (const auto& [box, value] : {std::pair{"##namespace", "ns"}, std::pair{"##buildid", "b"},
                                     std::pair{"##sessid", "build-0042-session-8f14e45f"}}) {
        SCOPED_TRACE(value);
        // Half a pixel of slack allows for rounding of the text's right edge.
        EXPECT_LE(gui.find(value).max.x, gui.find(box).max.x - ImGui::GetStyle().WindowPadding.x + 0.5F);
    }
}

TEST(info_panel, a_width_between_the_two_wraps_puts_only_the_session_box_below) {
    gui_fixture gui;
    gui.options().namespace_name = "ns";
    gui.options().build_id = "b";
    gui.options().session_id = "a-rather-long-session-identifier-0123456789";
    draw_panel(gui, 900);
    const float session_width = gui.find("##sessid").width();
    const float others = gui.find("##namespace").width() + gui.find("##buildid").width();
    // Room for the first two boxes side by side, not for the third beside them.
    draw_panel(gui, static_cast<int>(others + session_width / 2.0F));
    EXPECT_EQ(gui.find("##buildid").min.y, gui.find("##namespace").min.y);
    EXPECT_GT(gui.find("##sessid").min.y, gui.find("##buildid").min.y);
}

TEST(info_panel, shows_values_as_given_and_labels_without_values) {
    gui_fixture gui;
    // The string is full of printf conversions, so any formatting on the way would change its
    // drawn width.
    gui.options().namespace_name = "100%d %s %% %n";
    draw_panel(gui, 900);
    // Measured with bold_14 at 14 px, the font the values are drawn in.
    const float literal_width = gui.fonts().bold_14->CalcTextSizeA(14.0F, FLT_MAX, -1.0F, "100%d %s %% %n").x;
    EXPECT_NEAR(gui.find("100%d %s %% %n").width(), literal_width, 1.0F);

    // Empty build and session identifiers still show their labels, each in its box.
    EXPECT_GT(gui.find("Build ID   | ").width(), 0.0F);
    EXPECT_GT(gui.find("Session ID | ").width(), 0.0F);
    // The session box still has room beyond its label even with an empty value.
    EXPECT_GT(gui.find("##sessid").width(), gui.find("Session ID | ").width());
}

TEST(info_panel, labels_are_faint_and_regular_and_values_bright_and_bold) {
    using namespace test_support;
    gui_fixture gui;
    gui.options().namespace_name = "lumivane";
    gui.options().build_id = "build-0042";
    gui.options().session_id = "8f14e45f";
    draw_panel(gui, 900);
    const rgb_image shown = gui.picture();
    const ImVec4 ground = issue_reporter::window_background;
    struct row {
        const char* label;
        const char* value;
    };
    for (const row r : {row{"Namespace  | ", "lumivane"}, row{"Build ID   | ", "build-0042"},
                        row{"Session ID | ", "8f14e45f"}}) {
        SCOPED_TRACE(r.label);
        // The label, read back through regular_14's glyphs, must match its text without the
        // padding blanks.
        EXPECT_EQ(drawn_text(gui.find(r.label), gui.fonts().regular_14), without_blanks(r.label));
        // The faint labels are too thin for any pixel to show their colour whole: read their glyphs'.
        for (const drawn_glyph& glyph : drawn_glyphs(gui.find(r.label))) {
            EXPECT_EQ(glyph.colour, ImGui::ColorConvertFloat4ToU32(issue_reporter::label_white));
        }
        EXPECT_EQ(drawn_text(gui.find(r.value), gui.fonts().bold_14), r.value);
        // At least one pixel of each value must show the title colour as it appears over the
        // window background.
        EXPECT_GT(pixels_like(shown, gui.find(r.value), seen_colour(issue_reporter::title_text, ground)), 0);
    }
}

TEST(info_panel, namespace_box_has_a_third_of_its_value_to_spare) {
    gui_fixture gui;
    const std::string value = "a-namespace-name-of-some-length";
    gui.options().namespace_name = value;
    gui.options().build_id = value;
    draw_panel(gui, 1200);
    // Both labels are 13 characters; only the namespace box gets the extra third.
    ImFont* font = ImGui::GetFont();
    // Measured with the current font at its own size, as the boxes are laid out.
    const auto width = [&](const std::string& text) { return font->CalcTextSizeA(font->FontSize, FLT_MAX, -1.0F, text.c_str()).x; };
    const float namespace_extra = gui.find("##namespace").width() - width("Namespace  | " + value);
    const float build_extra = gui.find("##buildid").width() - width("Build ID   | " + value);
    // Subtracting the build box's extra cancels everything both boxes share. For example, a
    // 210-pixel value should leave the namespace box 70 px wider.
    EXPECT_NEAR(namespace_extra - build_extra, width(value) / 3.0F, 0.5F);
}

}  // namespace
