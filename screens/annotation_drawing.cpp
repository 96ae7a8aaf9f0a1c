/*
 * Draws stored annotations in annotation_colour onto an ImGui draw list. draw_annotation turns a
 * shape's two points, kept as fractions of the picture, into screen pixels and hands them by kind
 * to one of the issue_window drawing methods. Those methods only add primitives and keep no state;
 * the text shape uses only the first point.
 */
#include "screens/annotation_drawing.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace issue_reporter {

void issue_window::draw_ellipse_annotation(ImDrawList* draw_list, ImVec2 a, ImVec2 b) {
    // Sorting the corners makes a drag in any direction give the same box and the same ellipse.
    const float left = std::min(a.x, b.x);
    const float right = std::max(a.x, b.x);
    const float top = std::min(a.y, b.y);
    const float bottom = std::max(a.y, b.y);
    const float height = bottom - top;
    const float centre_y = height * 0.5F + top;
    // Control points 0.17 h beyond the box put the curves' extremes on its top and bottom edges.
    const double reach = 0.17 * static_cast<double>(height);
    // Worked: a box 40 pixels high gives a reach of 6.8, and each curve's middle then lies 0.1
    // pixels beyond its edge.
    const auto above = static_cast<float>(static_cast<double>(top) - reach);
    const auto below = static_cast<float>(static_cast<double>(bottom) + reach);

    // Both curves join the left and right ends of the box's middle line, one bowing up and one
    // down, 3 pixels thick.
    draw_list->AddBezierCubic(ImVec2(left, centre_y), ImVec2(left, above), ImVec2(right, above),
                              ImVec2(right, centre_y), annotation_colour, 3.0F, 0);
    draw_list->AddBezierCubic(ImVec2(left, centre_y), ImVec2(left, below), ImVec2(right, below),
                              ImVec2(right, centre_y), annotation_colour, 3.0F, 0);
}

void issue_window::draw_arrow_annotation(ImDrawList* draw_list, ImVec2 from, ImVec2 to) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A click without movement has no direction: such an arrow draws nothing rather than NaN points.
    if (!(length > 0.0F)) {
        return;
    }
    const ImVec2 unit(dx / length, dy / length);

    draw_list->AddLine(from, to, annotation_colour, 2.0F);

    // The head is a triangle 25 pixels long and 20 wide whose tip sits 5 pixels past `to`,
    // covering the line's end: from (0,0) to (100,0) gives tip (105,0) and corners (80,10) and
    // (80,-10).
    const ImVec2 tip(to.x + 5.0F * unit.x, to.y + 5.0F * unit.y);
    const ImVec2 base(to.x - 20.0F * unit.x, to.y - 20.0F * unit.y);
    const ImVec2 corner1(base.x + 10.0F * -unit.y, base.y + 10.0F * unit.x);
    const ImVec2 corner2(base.x + 10.0F * unit.y, base.y + 10.0F * -unit.x);
    draw_list->AddTriangleFilled(tip, corner1, corner2, annotation_colour);
}

void issue_window::draw_rectangle_annotation(ImDrawList* draw_list, ImVec2 a, ImVec2 b) {
    draw_list->AddRect(a, b, annotation_colour, 3.0F, 0, 1.0F);
}

void issue_window::draw_text_annotation(ImDrawList* draw_list, ImVec2 from, ImVec2 /*to*/, std::string text) {
    // The text's top-left corner sits at the first point; the second point plays no part.
    draw_list->AddText(from, annotation_colour, text.c_str());
}

void draw_annotation(issue_window& window, ImDrawList* draw_list, const annotation& shape, ImVec2 origin,
                     ImVec2 size) {
    // Worked: a point (0.5, 0.25) on a picture 800 by 600 drawn at (10, 20) lands at (410, 170).
    const ImVec2 from(origin.x + shape.from.x * size.x, origin.y + shape.from.y * size.y);
    const ImVec2 to(origin.x + shape.to.x * size.x, origin.y + shape.to.y * size.y);
    switch (shape.kind) {
    case annotation_kind::arrow:
        window.draw_arrow_annotation(draw_list, from, to);
        break;
    case annotation_kind::ellipse:
        window.draw_ellipse_annotation(draw_list, from, to);
        break;
    case annotation_kind::text:
        window.draw_text_annotation(draw_list, from, to, shape.text);
        break;
    default:
        break;
    }
}

}  // namespace issue_reporter
