/*
 * Checks load_reporter_fonts and the font_set record it fills. A default font_set holds only null
 * pointers. After loading into a fresh ImGui context and building the atlas, there are eight
 * distinct fonts, and merged_icons_24 and awesome_14 both point at bold_14. The tests check which
 * fonts hold the icon range and two Font Awesome code points, and that merged glyphs keep the size
 * of their own face, compared against a lone_face built in a separate atlas. They also check that
 * Roboto letters win over Font Awesome in the merged font, and that the atlas leaves the embedded
 * face data alone.
 */
#include "screens/font_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

using namespace issue_reporter;

// The icon range runs from 0xE900 to 0xE90D inclusive, 14 code points, and every loop below walks
// all of them.
constexpr ImWchar first_icon = 0xE900;
constexpr ImWchar last_icon = 0xE90D;
constexpr ImWchar awesome_check = 0xF00C;  // Font Awesome's "check"
constexpr ImWchar awesome_camera = 0xF030;

// A GUI context whose atlas holds the reporter's fonts, built as the first frame would build it.
class font_set_in_atlas : public ::testing::Test {
protected:
    // The context must exist first because load_reporter_fonts works on the IO of the current
    // context. The atlas is built here because FindGlyphNoFallback only finds glyphs after a
    // build, and a failed build stops the test.
    void SetUp() override {
        context_ = ImGui::CreateContext();
        fonts = load_reporter_fonts(ImGui::GetIO());
        ASSERT_TRUE(ImGui::GetIO().Fonts->Build());
    }
    // Destroying the context also frees the atlas it created, so every pointer in fonts dangles
    // after this.
    void TearDown() override { ImGui::DestroyContext(context_); }

    // Points into the context's atlas and is only valid between SetUp and TearDown.
    font_set fonts;

private:
    ImGuiContext* context_ = nullptr;
};

// One face alone in an atlas of its own, to compare a merged glyph with.
class lone_face {
public:
    // The atlas is told not to own the data, so destroying it does not free the embedded face.
    // Glyphs are rasterised without oversampling and with horizontal pixel snapping.
    lone_face(embedded_face face, float size) {
        ImFontConfig config;
        config.FontDataOwnedByAtlas = false;
        config.PixelSnapH = true;
        config.OversampleH = config.OversampleV = 1;
        // Zero-terminated, as ImGui expects, and static because the atlas keeps the pointer until
        // it builds. It covers 0x20 up to 0xF8FF, the end of Unicode's Private Use Area.
        static const ImWchar range[] = {0x0020, 0xF8FF, 0};
        // The cast only satisfies the non-const parameter of AddFontFromMemoryTTF.
        font = atlas_.AddFontFromMemoryTTF(const_cast<void*>(face.data), face.size, size, &config, range);
        atlas_.Build();
    }
    // Owned by atlas_, so it lives exactly as long as this lone_face.
    ImFont* font;

private:
    ImFontAtlas atlas_;
};

TEST(font_set, default_record_is_all_empty) {
    const font_set empty;
    // All ten entries, including the two that alias bold_14 once the fonts are loaded.
    for (ImFont* entry : {empty.regular_16, empty.bold_16, empty.bold_24, empty.bold_14, empty.regular_14,
                          empty.merged_icons_24, empty.icons_32, empty.icons_16, empty.icons_14, empty.awesome_14}) {
        EXPECT_EQ(entry, nullptr);
    }
}

TEST_F(font_set_in_atlas, entries_three_five_and_nine_are_one_font_and_the_rest_are_their_own) {
    EXPECT_EQ(fonts.merged_icons_24, fonts.bold_14);
    EXPECT_EQ(fonts.awesome_14, fonts.bold_14);
    const std::vector<ImFont*> own = {fonts.regular_16, fonts.bold_16, fonts.bold_24, fonts.bold_14,
                                      fonts.regular_14, fonts.icons_32, fonts.icons_16, fonts.icons_14};
    EXPECT_EQ(std::set<ImFont*>(own.begin(), own.end()).size(), own.size());
    // Eight fonts in the atlas means the two aliasing entries add no font of their own.
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 8);

    // The first font added is the GUI's default.
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], fonts.regular_16);

    struct sized {
        ImFont* font;
        float size;
    };
    // bold_14 reports 14 here even though its icons were merged at 24, as the glyph test below
    // shows.
    for (const auto& [font, size] : {sized{fonts.regular_16, 16}, sized{fonts.bold_16, 16}, sized{fonts.bold_24, 24},
                                     sized{fonts.bold_14, 14}, sized{fonts.regular_14, 14}, sized{fonts.icons_32, 32},
                                     sized{fonts.icons_16, 16}, sized{fonts.icons_14, 14}}) {
        EXPECT_EQ(font->FontSize, size);
    }
}

TEST_F(font_set_in_atlas, icon_glyphs_are_found_only_in_the_fonts_that_hold_them) {
    struct holder {
        const char* name;
        ImFont* font;
        bool icons;
        bool awesome;
    };
    // Only bold_14 holds both sets. The icons_ fonts hold the icons but no Font Awesome, and the
    // text-only fonts hold neither.
    const std::vector<holder> table = {
        {"regular_16", fonts.regular_16, false, false}, {"bold_16", fonts.bold_16, false, false},
        {"bold_24", fonts.bold_24, false, false},       {"regular_14", fonts.regular_14, false, false},
        {"bold_14", fonts.bold_14, true, true},         {"icons_32", fonts.icons_32, true, false},
        {"icons_16", fonts.icons_16, true, false},      {"icons_14", fonts.icons_14, true, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // On failure, the code point is printed in hex.
        for (ImWchar code = first_icon; code <= last_icon; ++code) {
            EXPECT_EQ(row.font->FindGlyphNoFallback(code) != nullptr, row.icons) << std::hex << code;
        }
        // 0xE90E is absent everywhere, which pins last_icon as the true end of the range.
        EXPECT_EQ(row.font->FindGlyphNoFallback(last_icon + 1), nullptr);
        EXPECT_EQ(row.font->FindGlyphNoFallback(awesome_check) != nullptr, row.awesome);
        EXPECT_EQ(row.font->FindGlyphNoFallback(awesome_camera) != nullptr, row.awesome);
    }
}

TEST_F(font_set_in_atlas, merged_glyphs_keep_the_size_of_their_own_face) {
    // Our icons are one em wide, so their advance is the size they were added at.
    for (ImWchar code = first_icon; code <= last_icon; ++code) {
        // An advance of 24 in a 14 px font shows that the icons in bold_14 came from the 24 px
        // merge.
        EXPECT_EQ(fonts.bold_14->FindGlyphNoFallback(code)->AdvanceX, 24.0F);
        EXPECT_EQ(fonts.icons_32->FindGlyphNoFallback(code)->AdvanceX, 32.0F);
        EXPECT_EQ(fonts.icons_16->FindGlyphNoFallback(code)->AdvanceX, 16.0F);
        EXPECT_EQ(fonts.icons_14->FindGlyphNoFallback(code)->AdvanceX, 14.0F);
    }
    const ImFontGlyph* circle = fonts.bold_14->FindGlyphNoFallback(0xE904);
    // A glyph over 20 px tall could not come from a 14 px rasterisation.
    EXPECT_GT(circle->Y1 - circle->Y0, 20.0F);

    // Font Awesome in entry 3 is the 14 px face.
    const lone_face awesome(font_awesome_face(), 14.0F);
    for (ImWchar code : {awesome_check, awesome_camera}) {
        const ImFontGlyph* merged = fonts.bold_14->FindGlyphNoFallback(code);
        const ImFontGlyph* alone = awesome.font->FindGlyphNoFallback(code);
        ASSERT_NE(alone, nullptr);
        // Only sizes are compared, not glyph offsets.
        EXPECT_EQ(merged->AdvanceX, alone->AdvanceX);
        EXPECT_EQ(merged->X1 - merged->X0, alone->X1 - alone->X0);
        EXPECT_EQ(merged->Y1 - merged->Y0, alone->Y1 - alone->Y0);
    }
}

TEST_F(font_set_in_atlas, roboto_letters_win_over_font_awesome_in_entry_three) {
    ImFontAtlas reference_atlas;
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    const embedded_face bold = roboto_bold_face();
    // The default configuration loads ImGui's default glyph ranges, which include every code point
    // in the loop below.
    ImFont* roboto = reference_atlas.AddFontFromMemoryTTF(const_cast<void*>(bold.data), bold.size, 14.0F, &config);
    reference_atlas.Build();
    const lone_face awesome(font_awesome_face(), 14.0F);

    for (ImWchar code : {ImWchar('A'), ImWchar('a'), ImWchar('0'), ImWchar('@'), ImWchar(0xA9)}) {
        SCOPED_TRACE(static_cast<int>(code));
        const ImFontGlyph* merged = fonts.bold_14->FindGlyphNoFallback(code);
        const ImFontGlyph* text = roboto->FindGlyphNoFallback(code);
        ASSERT_NE(merged, nullptr);
        ASSERT_NE(text, nullptr);
        // Font Awesome has a glyph here too, and a different one.
        ASSERT_NE(awesome.font->FindGlyphNoFallback(code), nullptr);
        EXPECT_NE(awesome.font->FindGlyphNoFallback(code)->AdvanceX, text->AdvanceX);

        // The advance and the whole box must match Roboto exactly.
        EXPECT_EQ(merged->AdvanceX, text->AdvanceX);
        EXPECT_EQ(merged->X0, text->X0);
        EXPECT_EQ(merged->X1, text->X1);
        EXPECT_EQ(merged->Y0, text->Y0);
        EXPECT_EQ(merged->Y1, text->Y1);
    }
}

TEST(font_set, the_atlas_never_frees_the_embedded_faces) {
    // Two atlases in a row: an atlas that took ownership would free read-only program data.
    for (int round = 0; round < 2; ++round) {
        ImGuiContext* context = ImGui::CreateContext();
        load_reporter_fonts(ImGui::GetIO());
        ASSERT_TRUE(ImGui::GetIO().Fonts->Build());
        ImGui::DestroyContext(context);
    }
    // If an atlas had freed the face data, reading these four bytes after both contexts are gone
    // would no longer match for each of the four faces.
    const unsigned char true_type[] = {0x00, 0x01, 0x00, 0x00};
    for (embedded_face face : {roboto_regular_face(), roboto_bold_face(), icon_font_face(), font_awesome_face()}) {
        EXPECT_EQ(std::memcmp(face.data, true_type, sizeof true_type), 0);
    }
}

}  // namespace
