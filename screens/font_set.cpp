#include "screens/font_set.h"

namespace issue_reporter {

namespace {

// One range for every icon face, from '!' to the end of the private use area.
const ImWchar icon_glyph_range[] = {0x0021, 0xF8FF, 0};

ImFont* add_face(ImGuiIO& io, embedded_face face, float size, const ImFontConfig& config,
                 const ImWchar* range = nullptr) {
    // The atlas only reads the data (FontDataOwnedByAtlas is off), so the embedded bytes stay const.
    return io.Fonts->AddFontFromMemoryTTF(const_cast<void*>(face.data), face.size, size, &config, range);
}

}  // namespace

font_set::font_set(ImGuiIO& io, embedded_face regular, embedded_face bold, embedded_face icons) {
    // The text faces use the library's defaults, except that the atlas must not free embedded data.
    ImFontConfig text_config;
    text_config.FontDataOwnedByAtlas = false;

    ImFontConfig icon_config;
    icon_config.FontDataOwnedByAtlas = false;
    icon_config.PixelSnapH = true;
    icon_config.OversampleH = 1;
    icon_config.OversampleV = 1;

    // Merging adds to the font added last, so this order is what makes entries 3, 5 and 9 one font.
    regular_16 = add_face(io, regular, 16.0F, text_config);
    bold_16 = add_face(io, bold, 16.0F, text_config);
    bold_24 = add_face(io, bold, 24.0F, text_config);
    regular_14 = add_face(io, regular, 14.0F, text_config);
    bold_14 = add_face(io, bold, 14.0F, text_config);

    icon_config.MergeMode = true;
    awesome_14 = add_face(io, font_awesome_face(), 14.0F, icon_config, icon_glyph_range);
    merged_icons_24 = add_face(io, icons, 24.0F, icon_config, icon_glyph_range);

    icon_config.MergeMode = false;
    icons_32 = add_face(io, icons, 32.0F, icon_config, icon_glyph_range);
    icons_16 = add_face(io, icons, 16.0F, icon_config, icon_glyph_range);
    icons_14 = add_face(io, icons, 14.0F, icon_config, icon_glyph_range);
}

font_set load_reporter_fonts(ImGuiIO& io) {
    return font_set(io, roboto_regular_face(), roboto_bold_face(), icon_font_face());
}

}  // namespace issue_reporter
