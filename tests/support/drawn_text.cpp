/*
 * Recovers the text of the last rendered frame from ImGui's draw data. It indexes every visible
 * glyph of every loaded font by the top-left texture coordinate of its atlas rectangle. It then
 * scans each draw list's vertices for four-vertex runs whose texture coordinates match one glyph's
 * rectangle corner for corner. Matches whose quad middle lies in the asked area become drawn_glyph
 * records in drawing order; drawn_text turns their code points into UTF-8. A frame must have been
 * rendered in the current ImGui context first.
 */
#include "tests/support/drawn_text.h"

#include <algorithm>
#include <map>
#include <utility>

namespace test_support {

namespace {

struct glyph_source {
    const ImFont* font;
    const ImFontGlyph* glyph;
};

// Encodes one code point in one to three bytes, chosen by the ranges below 0x80 and below 0x800.
// For example, 0xE9 takes the two-byte path: 0xC0 | (0xE9 >> 6) gives 0xC3, and 0x80 | (0xE9 &
// 0x3F) gives 0xA9.
void append_utf8(std::string& out, unsigned int code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The test is half-open: a middle lying exactly on the max edge counts as outside, so two areas
// that touch never both claim one glyph.
bool inside(const screen_rect& area, ImVec2 point) {
    return point.x >= area.min.x && point.x < area.max.x && point.y >= area.min.y && point.y < area.max.y;
}

}  // namespace

std::vector<drawn_glyph> drawn_glyphs(const screen_rect& area) {
    // Every visible glyph has a rectangle of its own in the atlas; its top-left texture coordinate
    // names it.
    std::map<std::pair<float, float>, glyph_source> by_corner;
    for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
        for (const ImFontGlyph& glyph : font->Glyphs) {
            if (glyph.Visible != 0) {
                // emplace keeps the first entry when two glyphs share a corner, so such a glyph is
                // credited to the earlier font in the atlas's list.
                by_corner.emplace(std::make_pair(glyph.U0, glyph.V0), glyph_source{font, &glyph});
            }
        }
    }
    std::vector<drawn_glyph> glyphs;
    const ImDrawData* data = ImGui::GetDrawData();
    // With no rendered frame yet, the result is empty.
    if (data == nullptr) {
        return glyphs;
    }
    for (int list = 0; list < data->CmdListsCount; ++list) {
        const ImVector<ImDrawVert>& vertices = data->CmdLists[list]->VtxBuffer;
        // A glyph is a quad of four vertices: top-left, top-right, bottom-right, bottom-left.
        for (int i = 0; i + 3 < vertices.Size; ++i) {
            const ImDrawVert& corner = vertices[i];
            const auto found = by_corner.find(std::make_pair(corner.uv.x, corner.uv.y));
            if (found == by_corner.end()) {
                continue;
            }
            const ImFontGlyph& glyph = *found->second.glyph;
            // A first vertex alone can match a glyph corner by chance, so the other three corners
            // must also match that glyph's rectangle before the quad is taken as that glyph.
            if (vertices[i + 1].uv.x != glyph.U1 || vertices[i + 1].uv.y != glyph.V0 ||
                vertices[i + 2].uv.x != glyph.U1 || vertices[i + 2].uv.y != glyph.V1 ||
                vertices[i + 3].uv.x != glyph.U0 || vertices[i + 3].uv.y != glyph.V1) {
                continue;
            }
            // Glyphs may reach a little outside their item's box; their middle does not.
            const ImVec2 middle((corner.pos.x + vertices[i + 2].pos.x) / 2.0F,
                                (corner.pos.y + vertices[i + 2].pos.y) / 2.0F);
            if (inside(area, middle)) {
                glyphs.push_back({static_cast<ImWchar>(glyph.Codepoint), found->second.font, corner.pos, corner.col});
            }
            // Together with the loop's ++i, this moves past all four vertices of the matched quad,
            // so its other corners are never tried as starting points.
            i += 3;
        }
    }
    return glyphs;
}

std::string drawn_text(const screen_rect& area, const ImFont* font) {
    std::string text;
    for (const drawn_glyph& glyph : drawn_glyphs(area)) {
        // A null font accepts every glyph.
        if (font == nullptr || glyph.font == font) {
            append_utf8(text, glyph.code);
        }
    }
    return text;
}

std::string without_blanks(const std::string& text) {
    std::string result = text;
    result.erase(std::remove(result.begin(), result.end(), ' '), result.end());
    return result;
}

}  // namespace test_support
