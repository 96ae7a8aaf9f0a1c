/*
 * Renders annotated pictures off screen through render_annotated_image_png on a real OpenGL
 * context, decodes the returned PNG with stb_image and inspects its pixels. Helpers upload RGBA
 * pixels as the item's texture, and shape() turns pixel coordinates into fractions of the picture.
 * The tests check blending over white and row order, where red lands for arrows, ellipses and
 * text, and that everything else stays white. They also check that GL viewport and framebuffer
 * state and the item are unchanged, and that a picture never loaded yields no bytes and leaves the
 * size alone.
 */
#include "state/issue_window.h"
#include "tests/screens/annotation_gl_context.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using issue_reporter::annotation;
using issue_reporter::annotation_kind;
using issue_reporter::attachment_item;
using issue_reporter::issue_window;

// Channels are held as int, so tolerance checks and blending arithmetic do not wrap as bytes
// would.
struct rgba {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
};

// A decoded PNG: its size and pixels, top row first.
struct decoded_image {
    int width = 0;
    int height = 0;
    int channels_in_file = 0;
    std::vector<std::uint8_t> pixels;

    rgba at(int x, int y) const {
        // Four bytes per pixel because decode_png always asks for RGBA; x and y must lie inside
        // the image.
        const std::size_t offset = (static_cast<std::size_t>(y) * width + x) * 4;
        return {pixels[offset], pixels[offset + 1], pixels[offset + 2], pixels[offset + 3]};
    }
};

std::optional<decoded_image> decode_png(const unsigned char* bytes, int size) {
    decoded_image image;
    // Requests 4 channels, so pixels are RGBA whatever the file stores; channels_in_file still
    // reports the file's own count.
    unsigned char* data = stbi_load_from_memory(bytes, size, &image.width, &image.height, &image.channels_in_file, 4);
    if (data == nullptr) {
        return std::nullopt;
    }
    // Copies width × height × 4 bytes, then releases the decoder's buffer with its own free
    // function.
    image.pixels.assign(data, data + static_cast<std::size_t>(image.width) * image.height * 4);
    stbi_image_free(data);
    return image;
}

// Loose bounds accept partly covered edge pixels, where red blended with white lifts green and
// blue.
bool is_red(const rgba& p) { return p.r > 200 && p.g < 90 && p.b < 90; }
// Exact match: any drawing that reaches a pixel changes at least one channel.
bool is_white(const rgba& p) { return p.r == 255 && p.g == 255 && p.b == 255; }

annotation shape(annotation_kind kind, ImVec2 from, ImVec2 to, ImVec2 picture, std::string text = "") {
    annotation result;
    // Stored points are fractions of the picture, for example (100, 0) on a 200-wide picture gives
    // (0.5, 0). Points outside the picture give fractions outside 0 to 1, such as -50 / 120.
    result.from = ImVec2(from.x / picture.x, from.y / picture.y);
    result.to = ImVec2(to.x / picture.x, to.y / picture.y);
    result.image_size = picture;
    result.text = std::move(text);
    result.kind = kind;
    return result;
}

class annotation_export : public annotation_gl_context {
protected:
    attachment_item picture(int width, int height, const std::vector<std::uint8_t>& rgba_pixels) {
        attachment_item item;
        item.texture = upload(width, height, rgba_pixels);
        // Marks the texture loaded with its size, so the export treats the item as a picture it
        // can render.
        item.texture_loaded = true;
        item.width = width;
        item.height = height;
        item.path = "/captures/shot.png";
        return item;
    }

    attachment_item white_picture(int width, int height) {
        return picture(width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 255));
    }

    // On any failure this returns a 0 by 0 image, so the caller's size assertions fail instead of
    // reading pixels that are not there.
    decoded_image export_png(const attachment_item& item) {
        // Starts at -1 so that a success that never wrote the size fails the check below.
        int size = -1;
        unsigned char* bytes = window.render_annotated_image_png(item, &size);
        EXPECT_NE(bytes, nullptr);
        if (bytes == nullptr) {
            return {};
        }
        EXPECT_GT(size, 0);
        std::optional<decoded_image> image = decode_png(bytes, size);
        // The buffer is released with std::free.
        std::free(bytes);
        EXPECT_TRUE(image.has_value());
        return image.value_or(decoded_image{});
    }

    issue_window window;
};

TEST_F(annotation_export, unannotated_picture_comes_back_same_size_opaque_and_blended_over_white) {
    // Rows differ so that an upside-down read-back shows; odd, even and single-row heights.
    for (const int height : {1, 2, 3, 5}) {
        const int width = 3;
        std::vector<std::uint8_t> pixels;
        std::vector<rgba> expected;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // For example, y = 2 and x = 0 give shade 40, so the source pixel is (40, 160,
                // 100).
                const int shade = 20 * y + 7 * x;
                rgba source{shade, 200 - shade, 100, 255};
                rgba blended = source;
                if (x == 1) {  // fully transparent: white
                    source.a = 0;
                    blended = {255, 255, 255, 255};
                } else if (x == 2) {  // half covered: halfway to white
                    source.a = 128;
                    // Alpha 128 over white, rounded: for c = 40, (5120 + 32385 + 127) / 255 = 147.
                    const auto over_white = [](int c) { return (c * 128 + 255 * 127 + 127) / 255; };
                    blended = {over_white(source.r), over_white(source.g), over_white(source.b), 255};
                }
                pixels.insert(pixels.end(), {static_cast<std::uint8_t>(source.r), static_cast<std::uint8_t>(source.g),
                                             static_cast<std::uint8_t>(source.b), static_cast<std::uint8_t>(source.a)});
                expected.push_back(blended);
            }
        }
        const attachment_item item = picture(width, height, pixels);
        const decoded_image image = export_png(item);
        ASSERT_EQ(image.width, width) << "height " << height;
        ASSERT_EQ(image.height, height);
        // The file itself carries an alpha channel, which must be fully opaque everywhere.
        EXPECT_EQ(image.channels_in_file, 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const rgba got = image.at(x, y);
                const rgba& want = expected[static_cast<std::size_t>(y) * width + x];
                EXPECT_NEAR(got.r, want.r, 1) << x << "," << y << " of height " << height;
                EXPECT_NEAR(got.g, want.g, 1) << x << "," << y << " of height " << height;
                EXPECT_NEAR(got.b, want.b, 1) << x << "," << y << " of height " << height;
                EXPECT_EQ(got.a, 255) << x << "," << y << " of height " << height;
            }
        }
    }
}

// Distance from a point to the segment a-b.
float segment_distance(ImVec2 p, ImVec2 a, ImVec2 b) {
    const ImVec2 d(b.x - a.x, b.y - a.y);
    const float length2 = d.x * d.x + d.y * d.y;
    // Projects p onto the segment's line as t; a zero-length segment uses t = 0, so the distance
    // is measured to a.
    float t = length2 > 0.0F ? ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / length2 : 0.0F;
    // Clamping to 0 to 1 keeps the nearest point on the segment rather than on the line beyond its
    // ends.
    t = std::clamp(t, 0.0F, 1.0F);
    const float dx = a.x + t * d.x - p.x;
    const float dy = a.y + t * d.y - p.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool inside_triangle(ImVec2 p, ImVec2 a, ImVec2 b, ImVec2 c) {
    const auto side = [](ImVec2 p1, ImVec2 p2, ImVec2 p3) {
        return (p1.x - p3.x) * (p2.y - p3.y) - (p2.x - p3.x) * (p1.y - p3.y);
    };
    const float d1 = side(p, a, b);
    const float d2 = side(p, b, c);
    const float d3 = side(p, c, a);
    // Inside or on an edge when the three cross products do not have mixed signs, so either
    // winding order works.
    return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
}

std::vector<ImVec2> bezier_points(ImVec2 p1, ImVec2 p2, ImVec2 p3, ImVec2 p4) {
    std::vector<ImVec2> points;
    // 401 samples of the cubic in Bernstein form, t from 0 to 1 in steps of 1/400, close enough
    // that the 4-pixel margin below absorbs the gaps.
    for (int i = 0; i <= 400; ++i) {
        const float t = static_cast<float>(i) / 400.0F;
        const float u = 1.0F - t;
        const float w1 = u * u * u;
        const float w2 = 3 * u * u * t;
        const float w3 = 3 * u * t * t;
        const float w4 = t * t * t;
        points.emplace_back(w1 * p1.x + w2 * p2.x + w3 * p3.x + w4 * p4.x, w1 * p1.y + w2 * p2.y + w3 * p3.y + w4 * p4.y);
    }
    return points;
}

TEST_F(annotation_export, arrow_and_ellipse_leave_red_where_their_geometry_lies_and_nowhere_else) {
    const ImVec2 size(200, 120);
    attachment_item item = white_picture(200, 120);
    // The arrow runs along the top edge, so the upper half of the line and head falls outside the
    // picture.
    item.annotations.push_back(shape(annotation_kind::arrow, ImVec2(0, 0), ImVec2(100, 0), size));
    item.annotations.push_back(shape(annotation_kind::ellipse, ImVec2(10, 10), ImVec2(110, 70), size));
    const decoded_image image = export_png(item);
    ASSERT_EQ(image.width, 200);
    ASSERT_EQ(image.height, 120);

    // On the shapes: the line, inside the head, the ellipse's four extremes.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {50, 0}, {90, 3}, {100, 1}, {95, 2}, {10, 40}, {110, 40}, {60, 9}, {60, 70}}) {
        EXPECT_TRUE(is_red(image.at(x, y))) << x << "," << y;
    }
    // Inside the ellipse, beside the head, beyond its point and behind its base.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{60, 40}, {30, 25}, {90, 8}, {108, 0}, {75, 5}}) {
        EXPECT_TRUE(is_white(image.at(x, y))) << x << "," << y;
    }

    // Away from every shape nothing is touched.
    const std::vector<ImVec2> upper = bezier_points({10, 40}, {10, -0.2F}, {110, -0.2F}, {110, 40});
    const std::vector<ImVec2> lower = bezier_points({10, 40}, {10, 80.2F}, {110, 80.2F}, {110, 40});
    const ImVec2 tip(105, 0);
    const ImVec2 corner1(80, 10);
    const ImVec2 corner2(80, -10);
    int far_pixels = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Distances are measured from pixel centres.
            const ImVec2 centre(static_cast<float>(x) + 0.5F, static_cast<float>(y) + 0.5F);
            float nearest = segment_distance(centre, {0, 0}, {100, 0});
            if (inside_triangle(centre, tip, corner1, corner2)) {
                nearest = 0.0F;
            }
            for (const auto& edge : {std::pair{tip, corner1}, std::pair{corner1, corner2}, std::pair{corner2, tip}}) {
                nearest = std::min(nearest, segment_distance(centre, edge.first, edge.second));
            }
            for (const ImVec2& p : upper) {
                nearest = std::min(nearest, std::hypot(p.x - centre.x, p.y - centre.y));
            }
            for (const ImVec2& p : lower) {
                nearest = std::min(nearest, std::hypot(p.x - centre.x, p.y - centre.y));
            }
            // The 4-pixel margin covers the stroke half widths, the ellipse's 0.15 bulge, edge
            // blending and the sampling gaps.
            if (nearest > 4.0F) {
                ++far_pixels;
                EXPECT_TRUE(is_white(image.at(x, y))) << x << "," << y;
            }
            EXPECT_EQ(image.at(x, y).a, 255);
        }
    }
    // Guards against the far-pixel check passing vacuously; the picture has 24000 pixels in all.
    EXPECT_GT(far_pixels, 15000);
}

TEST_F(annotation_export, shapes_without_a_known_kind_draw_nothing) {
    attachment_item item = white_picture(64, 48);
    const ImVec2 size(64, 48);
    item.annotations.push_back(shape(static_cast<annotation_kind>(0), ImVec2(0, 0), ImVec2(64, 48), size, "x"));
    item.annotations.push_back(shape(static_cast<annotation_kind>(4), ImVec2(0, 24), ImVec2(64, 24), size, "x"));
    const decoded_image image = export_png(item);
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    // Every byte, alpha included, stays 255.
    EXPECT_TRUE(std::all_of(image.pixels.begin(), image.pixels.end(), [](std::uint8_t c) { return c == 255; }));
}

TEST_F(annotation_export, text_is_drawn_in_red_from_its_point_and_points_outside_are_cut_off) {
    attachment_item item = white_picture(120, 60);
    const ImVec2 size(120, 60);
    item.annotations.push_back(shape(annotation_kind::text, ImVec2(20, 20), ImVec2(20, 20), size, "MW"));
    // The whole arrow lies left of the picture: its tip is at x = -10 + 5 = -5 and its head
    // corners at -30, so it must leave no pixel red.
    item.annotations.push_back(shape(annotation_kind::arrow, ImVec2(-50, 50), ImVec2(-10, 50), size));
    const decoded_image image = export_png(item);
    ASSERT_EQ(image.width, 120);

    // Measured with the same default font in the same context that the export draws with.
    const float line = ImGui::GetFontSize();
    const ImVec2 text_size = ImGui::CalcTextSize("MW");
    int red_inside = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // The box allows one extra pixel right and below, for partial coverage at the glyphs'
            // edges.
            const bool in_text_box = x >= 20 && x < 20 + static_cast<int>(text_size.x) + 1 && y >= 20 &&
                                     y < 20 + static_cast<int>(line) + 1;
            if (in_text_box) {
                red_inside += is_red(image.at(x, y)) ? 1 : 0;
            } else {
                EXPECT_TRUE(is_white(image.at(x, y))) << x << "," << y;
            }
        }
    }
    EXPECT_GT(red_inside, 10);
}

TEST_F(annotation_export, restores_viewport_and_framebuffer_and_leaves_the_item_unchanged) {
    attachment_item item = white_picture(40, 30);
    item.annotations.push_back(shape(annotation_kind::ellipse, ImVec2(5, 5), ImVec2(30, 20), ImVec2(40, 30)));
    const attachment_item before = item;

    // An unusual viewport, so a restore to a fixed default would not pass.
    glViewport(3, 4, 100, 90);
    int size = 0;
    unsigned char* bytes = window.render_annotated_image_png(item, &size);
    ASSERT_NE(bytes, nullptr);
    std::free(bytes);

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[1], 4);
    EXPECT_EQ(viewport[2], 100);
    EXPECT_EQ(viewport[3], 90);
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    // The default framebuffer must be bound again after the export.
    EXPECT_EQ(framebuffer, 0);

    EXPECT_EQ(item.texture, before.texture);
    EXPECT_EQ(item.width, before.width);
    ASSERT_EQ(item.annotations.size(), 1U);
    EXPECT_EQ(item.annotations[0].to.x, before.annotations[0].to.x);
}

TEST_F(annotation_export, picture_never_loaded_gives_no_bytes_and_leaves_the_count) {
    // A default item has no texture and a size of 0 by 0.
    attachment_item item;  // size 0 by 0, no texture
    int size = 1234;
    EXPECT_EQ(window.render_annotated_image_png(item, &size), nullptr);
    // On failure the output count is not written.
    EXPECT_EQ(size, 1234);
}

}  // namespace
