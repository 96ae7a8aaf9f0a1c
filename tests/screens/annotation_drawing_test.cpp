/*
 * Checks the annotation drawing routines by recording what they add to standalone draw lists. It
 * compares the vertices and colours either with values worked out by hand or with reference lists
 * built from the GUI library's own primitives. The fixture opens a GUI context and frame once per
 * test, and plain_list resets a list for each case. Arrow tests trace the head's corners, ellipse
 * tests compare against two cubic Béziers, and the last test checks that draw_annotation maps
 * fractional points onto the shown picture and picks a routine by kind.
 */
#include "screens/annotation_drawing.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <vector>

namespace {

using issue_reporter::annotation;
using issue_reporter::annotation_kind;
using issue_reporter::issue_window;

// A GUI context with the default font inside a frame, so free draw lists get a font and a curve
// tolerance from the shared draw-list data.
class drawing_context : public ::testing::Test {
protected:
    // Opens a context and a frame so that the shared draw-list data used by every list below is
    // set up.
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // No settings file: tests running side by side would read it while another writes it.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800.0F, 600.0F);
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Builds the font atlas before NewFrame, which needs a built font; the pixel pointers are
        // only out-parameters and are not read.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ImGui::NewFrame();
    }
    // Closes the frame opened in SetUp before the context it belongs to is destroyed.
    void TearDown() override {
        ImGui::EndFrame();
        ImGui::DestroyContext();
    }

    // A fresh list; anti-aliasing off so that filled shapes put their vertices on the exact points.
    static ImDrawList* plain_list(ImDrawList& list) {
        // Clears any buffers and commands, so each list starts empty even when storage is reused.
        list._ResetForNewFrame();
        list.Flags = ImDrawListFlags_None;
        // Gives the list a current clip rectangle wide enough to hold every point used here,
        // including the ellipse's control points at y = -0.2.
        list.PushClipRect(ImVec2(-1000, -1000), ImVec2(1000, 1000));
        return &list;
    }

    // Copies vertex positions in the order they were emitted, so tests can index the line quad
    // before the head.
    static std::vector<ImVec2> positions(const ImDrawList& list) {
        std::vector<ImVec2> result;
        for (const ImDrawVert& vertex : list.VtxBuffer) {
            result.push_back(vertex.pos);
        }
        return result;
    }

    static void expect_same_geometry(const ImDrawList& actual, const ImDrawList& expected) {
        ASSERT_EQ(actual.VtxBuffer.Size, expected.VtxBuffer.Size);
        // Rules out a pass where both lists are empty and so trivially equal.
        ASSERT_GT(actual.VtxBuffer.Size, 0);
        for (int i = 0; i < actual.VtxBuffer.Size; ++i) {
            // Exact float equality holds because both sides issue the same primitive calls with
            // the same inputs.
            EXPECT_EQ(actual.VtxBuffer[i].pos.x, expected.VtxBuffer[i].pos.x) << "vertex " << i;
            EXPECT_EQ(actual.VtxBuffer[i].pos.y, expected.VtxBuffer[i].pos.y) << "vertex " << i;
            EXPECT_EQ(actual.VtxBuffer[i].col, expected.VtxBuffer[i].col) << "vertex " << i;
        }
    }

    // The drawing methods are called on this default-built instance; no other state is set up for
    // them.
    issue_window window;
};

TEST_F(drawing_context, arrow_line_and_head_lie_where_the_geometry_puts_them) {
    ImDrawList storage(ImGui::GetDrawListSharedData());
    ImDrawList* list = plain_list(storage);
    window.draw_arrow_annotation(list, ImVec2(0.0F, 0.0F), ImVec2(100.0F, 0.0F));

    const std::vector<ImVec2> vertices = positions(*list);
    // Without anti-aliasing: a 4-vertex line quad (the library offsets lines by half a pixel),
    // then the three corners of the head.
    ASSERT_EQ(vertices.size(), 7U);
    EXPECT_FLOAT_EQ(vertices[0].x, 0.5F);
    EXPECT_FLOAT_EQ(vertices[1].x, 100.5F);
    EXPECT_NEAR(std::fabs(vertices[0].y - vertices[3].y), 2.0F, 1e-3F);  // width 2

    // Head traced from to = (100, 0) and u = (1, 0): the tip is to + 5u = (105, 0), and the base
    // is to - 20u = (80, 0). The corners lie 10 either side along (-u.y, u.x) = (0, 1), so (80,
    // 10) comes first and (80, -10) second.
    EXPECT_FLOAT_EQ(vertices[4].x, 105.0F);
    EXPECT_FLOAT_EQ(vertices[4].y, 0.0F);
    EXPECT_FLOAT_EQ(vertices[5].x, 80.0F);
    EXPECT_FLOAT_EQ(vertices[5].y, 10.0F);
    EXPECT_FLOAT_EQ(vertices[6].x, 80.0F);
    EXPECT_FLOAT_EQ(vertices[6].y, -10.0F);
    // Each of the seven vertices, line and head alike, carries opaque red.
    for (const ImDrawVert& vertex : list->VtxBuffer) {
        EXPECT_EQ(vertex.col, IM_COL32(255, 0, 0, 255));
    }
}

TEST_F(drawing_context, arrow_head_follows_a_diagonal_direction) {
    ImDrawList storage(ImGui::GetDrawListSharedData());
    ImDrawList* list = plain_list(storage);
    window.draw_arrow_annotation(list, ImVec2(10.0F, 10.0F), ImVec2(40.0F, 50.0F));  // length 50, u (0.6, 0.8)

    const std::vector<ImVec2> vertices = positions(*list);
    ASSERT_EQ(vertices.size(), 7U);
    EXPECT_NEAR(vertices[4].x, 43.0F, 1e-4);  // tip = to + 5u
    EXPECT_NEAR(vertices[4].y, 54.0F, 1e-4);
    EXPECT_NEAR(vertices[5].x, 20.0F, 1e-4);  // base (28, 34) + 10 (-0.8, 0.6)
    EXPECT_NEAR(vertices[5].y, 40.0F, 1e-4);
    EXPECT_NEAR(vertices[6].x, 36.0F, 1e-4);  // base + 10 (0.8, -0.6)
    EXPECT_NEAR(vertices[6].y, 28.0F, 1e-4);
}

TEST_F(drawing_context, arrow_whose_points_coincide_draws_nothing) {
    // Runs with anti-aliasing both off and on, because the two settings emit shapes through
    // different vertex paths.
    for (const bool anti_aliased : {false, true}) {
        ImDrawList storage(ImGui::GetDrawListSharedData());
        // Leaves the list's initial flags in place for the anti-aliased pass; only the other pass
        // clears them.
        storage._ResetForNewFrame();
        if (!anti_aliased) {
            storage.Flags = ImDrawListFlags_None;
        }
        // From and to coincide, so there is no direction to build a line or head from, and nothing
        // may be emitted.
        window.draw_arrow_annotation(&storage, ImVec2(30.0F, 40.0F), ImVec2(30.0F, 40.0F));
        EXPECT_EQ(storage.VtxBuffer.Size, 0);
        EXPECT_EQ(storage.IdxBuffer.Size, 0);
    }
}

TEST_F(drawing_context, ellipse_control_points_stand_above_and_below_the_box) {
    // Box (10, 10)-(110, 70): h 60, cy 40, k 10.2.
    ImDrawList expected_storage(ImGui::GetDrawListSharedData());
    ImDrawList* expected = plain_list(expected_storage);
    // Upper half: from the left middle (10, 40) to the right middle (110, 40), with control points
    // on the box's x edges at y = cy - (h/2 + k) = 40 - 40.2 = -0.2. Segment count 0 lets the
    // library choose it from its curve tolerance.
    expected->AddBezierCubic(ImVec2(10, 40), ImVec2(10, -0.2F), ImVec2(110, -0.2F), ImVec2(110, 40),
                             IM_COL32(255, 0, 0, 255), 3.0F, 0);
    // Lower half mirrors the upper about cy: 40 + 40.2 = 80.2.
    expected->AddBezierCubic(ImVec2(10, 40), ImVec2(10, 80.2F), ImVec2(110, 80.2F), ImVec2(110, 40),
                             IM_COL32(255, 0, 0, 255), 3.0F, 0);

    // Either diagonal of the box gives the same curves.
    const ImVec2 corners[][2] = {{{10, 10}, {110, 70}}, {{110, 70}, {10, 10}}, {{110, 10}, {10, 70}}};
    // The routine must give vertex-for-vertex identical output for a box given by either diagonal,
    // in either order.
    for (const auto& box : corners) {
        ImDrawList storage(ImGui::GetDrawListSharedData());
        ImDrawList* list = plain_list(storage);
        window.draw_ellipse_annotation(list, box[0], box[1]);
        expect_same_geometry(*list, *expected);
    }
}

TEST_F(drawing_context, ellipse_fills_its_box_and_a_flat_box_gives_a_straight_line) {
    ImDrawList storage(ImGui::GetDrawListSharedData());
    ImDrawList* list = plain_list(storage);
    window.draw_ellipse_annotation(list, ImVec2(10, 10), ImVec2(110, 70));
    // The stroke's outer edges reach 0.15 (0.0025 h) plus half the width 3 beyond the box.
    float top = 1e9F;
    float bottom = -1e9F;
    for (const ImVec2& p : positions(*list)) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // The 0.05 slack covers the flattened segments not landing exactly on t = 0.5.
    EXPECT_NEAR(top, 10.0F - 0.15F - 1.5F, 0.05F);
    EXPECT_NEAR(bottom, 70.0F + 0.15F + 1.5F, 0.05F);

    ImDrawList flat_storage(ImGui::GetDrawListSharedData());
    ImDrawList* flat = plain_list(flat_storage);
    // A box of height 0 gives k = 0 and control points at y = 20, so both halves are the line y =
    // 20 and only the stroke's half width of 1.5 spreads the vertices.
    window.draw_ellipse_annotation(flat, ImVec2(0, 20), ImVec2(100, 20));
    for (const ImVec2& p : positions(*flat)) {
        EXPECT_NEAR(p.y, 20.0F, 1.5F + 1e-4F);
    }
}

TEST_F(drawing_context, rectangle_and_text_use_the_red_of_annotations) {
    ImDrawList rect_storage(ImGui::GetDrawListSharedData());
    ImDrawList* rect = plain_list(rect_storage);
    window.draw_rectangle_annotation(rect, ImVec2(10, 20), ImVec2(60, 80));
    ImDrawList expected_storage(ImGui::GetDrawListSharedData());
    ImDrawList* expected = plain_list(expected_storage);
    // Reference: rounding 3, no corner flags, thickness 1, in the same red.
    expected->AddRect(ImVec2(10, 20), ImVec2(60, 80), IM_COL32(255, 0, 0, 255), 3.0F, 0, 1.0F);
    expect_same_geometry(*rect, *expected);

    ImDrawList text_storage(ImGui::GetDrawListSharedData());
    ImDrawList* text = plain_list(text_storage);
    window.draw_text_annotation(text, ImVec2(5, 7), ImVec2(500, 500), "Hi");
    ASSERT_EQ(text->VtxBuffer.Size, 8);  // two glyph quads
    // Glyph quads start at or right of and below `from`.
    EXPECT_GE(text->VtxBuffer[0].pos.x, 5.0F);
    EXPECT_GE(text->VtxBuffer[0].pos.y, 7.0F);
    EXPECT_LT(text->VtxBuffer[7].pos.y, 7.0F + ImGui::GetFontSize() + 1.0F);  // `to` is not used
    EXPECT_EQ(text->VtxBuffer[0].col, IM_COL32(255, 0, 0, 255));

    ImDrawList empty_storage(ImGui::GetDrawListSharedData());
    // An empty string draws no glyphs, so no vertices appear.
    window.draw_text_annotation(plain_list(empty_storage), ImVec2(5, 7), ImVec2(5, 7), "");
    EXPECT_EQ(empty_storage.VtxBuffer.Size, 0);
}

TEST_F(drawing_context, stored_shapes_are_mapped_onto_the_shown_picture_and_dispatched_by_kind) {
    const ImVec2 origin(100, 50);
    const ImVec2 size(200, 100);

    ImDrawList expected_storage(ImGui::GetDrawListSharedData());
    ImDrawList* expected = plain_list(expected_storage);
    // The expected box is origin + fraction × size: (100 + 0.25·200, 50 + 0.25·100) = (150, 75)
    // and (100 + 0.75·200, 50 + 0.75·100) = (250, 125).
    window.draw_ellipse_annotation(expected, ImVec2(150, 75), ImVec2(250, 125));

    annotation ellipse;
    ellipse.from = ImVec2(0.25F, 0.25F);
    ellipse.to = ImVec2(0.75F, 0.75F);
    ellipse.image_size = ImVec2(4000, 4000);  // not used for drawing
    ellipse.kind = annotation_kind::ellipse;
    ImDrawList storage(ImGui::GetDrawListSharedData());
    ImDrawList* list = plain_list(storage);
    issue_reporter::draw_annotation(window, list, ellipse, origin, size);
    expect_same_geometry(*list, *expected);

    // Kind values 0, 4 and 99 are not dispatched to any routine; text is set so that a
    // text-drawing path would show up as vertices.
    for (const std::uint32_t kind : {0U, 4U, 99U}) {
        annotation other = ellipse;
        other.kind = static_cast<annotation_kind>(kind);
        other.text = "text";
        ImDrawList none_storage(ImGui::GetDrawListSharedData());
        issue_reporter::draw_annotation(window, plain_list(none_storage), other, origin, size);
        EXPECT_EQ(none_storage.VtxBuffer.Size, 0) << "kind " << kind;
    }
}

}  // namespace
