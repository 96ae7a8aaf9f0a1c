#pragma once

#include "tests/support/gui_fixture.h"

#include <imgui.h>

#include <string>
#include <vector>

// The text of the last rendered frame as it was drawn: glyph quads read back from the draw data and
// matched to the font atlas, so a test reads what the tester reads, in the font it was drawn with.
namespace test_support {

struct drawn_glyph {
    ImWchar code = 0;
    const ImFont* font = nullptr;
    ImVec2 top_left;  // of the glyph's quad on screen
    ImU32 colour = 0;
};

// Every glyph whose quad has its middle inside `area`, in drawing order. Blanks draw no quad.
std::vector<drawn_glyph> drawn_glyphs(const screen_rect& area);

// Those glyphs as UTF-8, optionally only the ones drawn with `font`.
std::string drawn_text(const screen_rect& area, const ImFont* font = nullptr);

// `text` without its blanks, to compare with drawn_text.
std::string without_blanks(const std::string& text);

}  // namespace test_support
