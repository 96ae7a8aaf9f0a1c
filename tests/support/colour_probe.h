#pragma once

#include "tests/support/gui_fixture.h"
#include "tests/support/window_shot.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>

// What colour the tester sees where a widget was drawn, read from a rendered frame.
namespace test_support {

struct rgb8 {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const rgb8&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const rgb8& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// `colour` as the screen shows it: its alpha laid over the opaque `ground`.
inline rgb8 seen_colour(const ImVec4& colour, const ImVec4& ground = ImVec4(0.0F, 0.0F, 0.0F, 1.0F)) {
    const auto channel = [&](float c, float g) {
        return static_cast<int>(std::lround((c * colour.w + g * (1.0F - colour.w)) * 255.0F));
    };
    return {channel(colour.x, ground.x), channel(colour.y, ground.y), channel(colour.z, ground.z)};
}

inline bool near(const rgb8& a, const rgb8& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline rgb8 pixel_at(const rgb_image& picture, int x, int y) {
    const auto p = picture.at(x, y);
    return {p[0], p[1], p[2]};
}

// How many pixels inside `area` show `colour`, each channel within `tolerance`. Text is drawn
// anti-aliased: its colour shows whole only where a stroke covers a pixel fully, so a count above
// zero is what says "drawn in this colour".
inline int pixels_like(const rgb_image& picture, const screen_rect& area, const rgb8& colour, int tolerance = 3) {
    int count = 0;
    const int left = std::max(0, static_cast<int>(std::floor(area.min.x)));
    const int top = std::max(0, static_cast<int>(std::floor(area.min.y)));
    const int right = std::min(picture.width, static_cast<int>(std::ceil(area.max.x)));
    const int bottom = std::min(picture.height, static_cast<int>(std::ceil(area.max.y)));
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            count += near(pixel_at(picture, x, y), colour, tolerance) ? 1 : 0;
        }
    }
    return count;
}

// Whether the opaque `colour` shows anywhere inside `area` of the fixture's last frame: the solid
// middle of a glyph's stroke has it exactly.
inline bool shows_colour(const gui_fixture& gui, const screen_rect& area, const ImVec4& colour, int tolerance = 2) {
    return pixels_like(gui.picture(), area, seen_colour(colour), tolerance) > 0;
}

// The fill of a framed widget (a button, a badge, a check box): a pixel just inside its left edge at
// half its height, clear of the rounded corners and of the label.
inline rgb8 fill_of(const rgb_image& picture, const screen_rect& widget, float inset = 3.0F) {
    return pixel_at(picture, static_cast<int>(widget.min.x + inset), static_cast<int>(widget.centre().y));
}

}  // namespace test_support
