#include "screens/font_set.h"
#include "screens/palette.h"

#include "tests/support/gui_fixture.h"
#include "tests/support/window_shot.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using namespace issue_reporter;

constexpr int frame_width = 900;
constexpr int frame_height = 800;

struct rgb {
    int r, g, b;
    bool operator==(const rgb&) const = default;
};

rgb rgb_of(const ImVec4& colour) {
    return {static_cast<int>(colour.x * 255.0F + 0.5F), static_cast<int>(colour.y * 255.0F + 0.5F),
            static_cast<int>(colour.z * 255.0F + 0.5F)};
}

// The GUI set up as the program sets it up (the fixture's hidden window, fonts and style), drawing
// one frame whose pixels the test reads back.
class reporter_frame : public ::testing::Test {
protected:
    // Runs one frame around `draw` and keeps its pixels, top row first.
    template <typename Draw>
    void render(Draw draw) {
        gui.draw_instead(draw);
        gui.frame();
        picture_ = gui.picture();
    }

    rgb at(int x, int y) const {
        const auto p = picture_.at(x, y);
        return {p[0], p[1], p[2]};
    }

    // How many pixels of the box differ from the colour.
    int pixels_unlike(ImVec2 min, ImVec2 max, rgb colour) const {
        int count = 0;
        for (int y = static_cast<int>(min.y); y < static_cast<int>(max.y); ++y) {
            for (int x = static_cast<int>(min.x); x < static_cast<int>(max.x); ++x) {
                count += at(x, y) == colour ? 0 : 1;
            }
        }
        return count;
    }

    // How many pixels of the box have every channel at `level` or above.
    int pixels_at_least(ImVec2 min, ImVec2 max, int level) const {
        int count = 0;
        for (int y = static_cast<int>(min.y); y < static_cast<int>(max.y); ++y) {
            for (int x = static_cast<int>(min.x); x < static_cast<int>(max.x); ++x) {
                const rgb p = at(x, y);
                count += p.r >= level && p.g >= level && p.b >= level ? 1 : 0;
            }
        }
        return count;
    }

    bool has_pixel(ImVec2 min, ImVec2 max, rgb colour) const {
        const int area = static_cast<int>((max.x - min.x) * (max.y - min.y));
        return pixels_unlike(min, max, colour) < area;
    }

    // Keeps the frame as a PNG beside the test, for a person to look at.
    void save(const std::string& name) const { gui.save_png(name); }

    test_support::gui_fixture gui{frame_width, frame_height};
    font_set& fonts = gui.fonts();

private:
    test_support::rgb_image picture_;
};

struct drawn_box {
    ImVec2 min, max;
};

TEST_F(reporter_frame, a_page_with_text_and_every_icon_glyph) {
    const rgb background = rgb_of(window_background);
    drawn_box default_text{}, bold_text{}, awesome{};
    struct icon_row {
        ImFont* font;
        float size;
    };
    // Entry 3 draws our icons at 24 px beside its 14 px text.
    const std::array<icon_row, 4> icon_rows = {icon_row{fonts.icons_14, 14}, icon_row{fonts.icons_16, 16},
                                               icon_row{fonts.bold_14, 24}, icon_row{fonts.icons_32, 32}};
    std::array<std::array<drawn_box, 14>, 4> icons{};
    ImFont* default_font = nullptr;

    render([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(frame_width, frame_height));
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        default_font = ImGui::GetFont();
        ImGui::TextUnformatted("Lumivane Issue Reporter");
        default_text = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};

        ImGui::PushFont(fonts.bold_14);
        ImGui::TextUnformatted("Create an issue");
        bold_text = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        ImGui::TextUnformatted("\xEF\x80\x8C");  // Font Awesome's check, U+F00C
        awesome = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        ImGui::PopFont();

        // Each icon glyph once per icon font, white, in a cell of its own.
        for (std::size_t row = 0; row < icon_rows.size(); ++row) {
            ImGui::PushFont(icon_rows[row].font);
            ImGui::PushStyleColor(ImGuiCol_Text, white);
            for (int i = 0; i < 14; ++i) {
                const unsigned int code = 0xE900 + i;
                const char glyph[] = {static_cast<char>(0xE0 | (code >> 12)),
                                      static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                                      static_cast<char>(0x80 | (code & 0x3F)), 0};
                ImGui::SetCursorScreenPos(ImVec2(40.0F + static_cast<float>(i) * 48.0F,
                                                 200.0F + static_cast<float>(row) * 48.0F));
                ImGui::TextUnformatted(glyph);
                icons[row][i] = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
            }
            ImGui::PopStyleColor();
            ImGui::PopFont();
        }
        ImGui::End();
    });
    save("reporter_frame.png");

    // Unstyled text is Roboto Regular 16 px in text grey on the window background, with no border.
    EXPECT_EQ(default_font, fonts.regular_16);
    EXPECT_EQ(at(450, 700), background);
    EXPECT_EQ(at(0, 0), background);
    EXPECT_EQ(at(frame_width - 1, frame_height - 1), background);
    EXPECT_TRUE(has_pixel(default_text.min, default_text.max, rgb_of(text_grey)));
    EXPECT_NEAR(default_text.max.y - default_text.min.y, 16.0F, 3.0F);
    EXPECT_TRUE(has_pixel(bold_text.min, bold_text.max, rgb_of(text_grey)));
    EXPECT_GT(pixels_unlike(awesome.min, awesome.max, background), 10);

    for (std::size_t row = 0; row < icon_rows.size(); ++row) {
        for (int i = 0; i < 14; ++i) {
            SCOPED_TRACE(std::to_string(icon_rows[row].size) + " px, glyph " + std::to_string(i));
            const drawn_box& box = icons[row][i];
            EXPECT_EQ(box.max.x - box.min.x, icon_rows[row].size);
            // The glyph may reach above its text line, so the probe box is one icon high above it too.
            // Thin strokes at 14 px are anti-aliased, so "drawn" means clearly brighter than the ground.
            const ImVec2 top(box.min.x, box.max.y - icon_rows[row].size - 12.0F);
            const ImVec2 bottom(box.max.x, box.max.y + 4.0F);
            EXPECT_GT(pixels_unlike(top, bottom, background), icon_rows[row].size);
            EXPECT_GT(pixels_at_least(top, bottom, 160), icon_rows[row].size / 2);
        }
    }
}

}  // namespace
