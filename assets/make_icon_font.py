#!/usr/bin/python3
"""Writes the reporter's own icon font: 14 glyphs at U+E900 to U+E90D.

Usage: make_icon_font.py OUTPUT.ttf

Every glyph is built from closed polygons on a 1024-unit em (ascent 960, descent 64, so a glyph fills
the whole pixel size it is added at). Filled parts wind clockwise and may overlap each other; holes
wind the other way and are each one simple polygon lying inside filled area, so that non-zero winding
(and the GUI's rasteriser) gives clean shapes without polygon booleans.
"""

import math
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1024
ASCENT = 960
DESCENT = -64
CENTRE = (512.0, 448.0)  # middle of the em box
STROKE = 96.0            # line weight: about 1.3 px at 14 px, 3 px at 32 px


# --- polygon helpers -------------------------------------------------------------------------------

def signed_area(points):
    area = 0.0
    for i, (x0, y0) in enumerate(points):
        x1, y1 = points[(i + 1) % len(points)]
        area += x0 * y1 - x1 * y0
    return area / 2.0


def filled(points):
    """Clockwise in y-up coordinates: the TrueType direction of filled contours."""
    return points if signed_area(points) < 0 else list(reversed(points))


def hole(points):
    return points if signed_area(points) > 0 else list(reversed(points))


def arc_points(centre, radius, start_deg, end_deg, steps=None):
    cx, cy = centre
    if steps is None:
        steps = max(8, int(abs(end_deg - start_deg) / 6))
    return [(cx + radius * math.cos(math.radians(start_deg + (end_deg - start_deg) * i / steps)),
             cy + radius * math.sin(math.radians(start_deg + (end_deg - start_deg) * i / steps)))
            for i in range(steps + 1)]


def circle(centre, radius):
    return arc_points(centre, radius, 0, 360, 72)[:-1]


def rectangle(x0, y0, x1, y1):
    return [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]


def rotate(points, degrees, about=CENTRE):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    ax, ay = about
    return [(ax + (x - ax) * c - (y - ay) * s, ay + (x - ax) * s + (y - ay) * c) for x, y in points]


def _line_intersection(p, d, q, e):
    cross = d[0] * e[1] - d[1] * e[0]
    if abs(cross) < 1e-9:
        return None
    t = ((q[0] - p[0]) * e[1] - (q[1] - p[1]) * e[0]) / cross
    return (p[0] + d[0] * t, p[1] + d[1] * t)


def _offset_side(path, half, side):
    """One side of a stroked open path, with mitred joins (bevelled when a mitre would be long)."""
    out = []
    count = len(path)
    for i in range(count):
        normals = []
        for a, b in ((i - 1, i), (i, i + 1)):
            if 0 <= a and b < count:
                dx, dy = path[b][0] - path[a][0], path[b][1] - path[a][1]
                length = math.hypot(dx, dy)
                normals.append(((dx / length, dy / length), (-dy / length * side, dx / length * side)))
        x, y = path[i]
        if len(normals) == 1:
            (_, (nx, ny)), = normals
            out.append((x + nx * half, y + ny * half))
            continue
        (d0, n0), (d1, n1) = normals
        p0 = (x + n0[0] * half, y + n0[1] * half)
        p1 = (x + n1[0] * half, y + n1[1] * half)
        corner = _line_intersection(p0, d0, p1, d1)
        if corner is None:
            out.append(p0)
        elif math.hypot(corner[0] - x, corner[1] - y) > 3.0 * half:
            out.extend([p0, p1])
        else:
            out.append(corner)
    return out


def stroke(path, width=STROKE):
    """The outline of an open polyline drawn with butt ends: one simple polygon."""
    left = _offset_side(path, width / 2.0, 1)
    right = _offset_side(path, width / 2.0, -1)
    return left + list(reversed(right))


def ring(centre, radius, width=STROKE):
    return [filled(circle(centre, radius)), hole(circle(centre, radius - width))]


def arrow_head(tip, direction_deg, length=260.0, width=300.0):
    """A filled triangle whose tip is at `tip`, pointing along the direction."""
    d = math.radians(direction_deg)
    ux, uy = math.cos(d), math.sin(d)
    bx, by = tip[0] - ux * length, tip[1] - uy * length
    return filled([tip, (bx - uy * width / 2, by + ux * width / 2), (bx + uy * width / 2, by - ux * width / 2)])


def circular_arrow(centre, radius, start_deg, end_deg, width=STROKE, head=260.0):
    """An arc drawn clockwise from start to end (degrees decreasing) with a head at its end."""
    arc = arc_points(centre, radius, start_deg, end_deg)
    end = math.radians(end_deg)
    tip_direction = math.degrees(end) - 90.0  # tangent of a clockwise arc
    tip = (centre[0] + radius * math.cos(end), centre[1] + radius * math.sin(end))
    # The head's base sits on the arc's end; its tip goes on along the tangent.
    tip = (tip[0] + math.cos(math.radians(tip_direction)) * head * 0.55,
           tip[1] + math.sin(math.radians(tip_direction)) * head * 0.55)
    return [filled(stroke(arc, width)), arrow_head(tip, tip_direction, head * 0.9, head * 1.15)]


# --- the glyphs ------------------------------------------------------------------------------------

def check_circle():
    check = stroke([(300, 460), (452, 308), (736, 592)])
    return ring(CENTRE, 448) + [filled(check)]


def waste_bin():
    lid = rectangle(150, 716, 874, 812)
    grip = rectangle(400, 812, 624, 900)
    body = [(222, 640), (802, 640), (750, -40), (274, -40)]
    slots = [hole(rectangle(x - 38, 60, x + 38, 560)) for x in (372, 512, 652)]
    return [filled(lid), filled(grip), filled(body)] + slots


def warning_triangle():
    triangle = [(512, 944), (24, 16), (1000, 16)]
    bar = rectangle(462, 360, 562, 700)
    dot = circle((512, 210), 62)
    return [filled(triangle), hole(bar), hole(dot)]


def square_outline():
    return [filled(rectangle(96, 32, 928, 864)), hole(rectangle(192, 128, 832, 768))]


def circle_outline():
    return ring(CENTRE, 448)


def _document(left, bottom, right, top, fold):
    """A page outline with its top right corner folded over: the rim, the page's hole and the fold."""
    outer = [(left, bottom), (left, top), (right - fold, top), (right, top - fold), (right, bottom)]
    inset = STROKE
    inner = [(left + inset, bottom + inset), (left + inset, top - inset),
             (right - fold - inset * 0.4, top - inset), (right - inset, top - fold + inset * 0.4),
             (right - inset, bottom + inset)]
    return [filled(outer), hole(inner), _fold(right, top, fold)]


def _fold(right, top, fold):
    return filled([(right - fold, top), (right - fold, top - fold), (right, top - fold)])


def document_with_circular_arrow():
    # The page's rim stops short of the lower right corner, where the mark sits in the gap.
    left, bottom, right, top, fold = 128, -32, 752, 928, 240
    half = STROKE / 2
    rim = stroke([(430, bottom + half), (left + half, bottom + half), (left + half, top - half),
                  (right - fold, top - half), (right - half, top - fold), (right - half, 500)])
    mark = circular_arrow((736, 200), 196, 40, -255, width=88, head=290)
    return [filled(rim), _fold(right, top, fold)] + mark


def document_with_play():
    play = [(400, 640), (400, 220), (720, 430)]
    return _document(160, -32, 864, 928, 240) + [filled(play)]


def cross():
    bar = rectangle(40, 448 - 56, 984, 448 + 56)
    return [filled(rotate(bar, 45)), filled(rotate(bar, -45))]


def arrow_up_right():
    shaft = stroke([(130, 66), (820, 756)], 112)
    head = stroke([(420, 810), (874, 810), (874, 356)], 112)
    return [filled(shaft), filled(head)]


def letter_t():
    return [filled(rectangle(128, 800, 896, 912)), filled(rectangle(456, -16, 568, 860))]


def circular_arrow_glyph():
    return circular_arrow(CENTRE, 380, 150, -170, head=300)


def paint_bucket():
    # A pail tipped to the right, its handle over the mouth, and a drop falling from its lip.
    pail = [(200, 640), (720, 640), (660, 80), (260, 80)]
    wall = 90
    inner = [(200 + wall * 1.1, 640 - wall), (720 - wall * 1.1, 640 - wall), (660 - wall * 0.9, 80 + wall),
             (260 + wall * 0.9, 80 + wall)]
    handle = arc_points((460, 640), 250, 180, 0)
    parts = [filled(pail), hole(inner), filled(stroke(handle, 72))]
    parts = [rotate(p, -35, about=(460, 420)) for p in parts]
    drop = [(900, 440)] + arc_points((900, 170), 108, 62, -242)[1:-1]
    return parts + [filled(drop)]


def disc_with_digit(digit_path):
    return [filled(circle(CENTRE, 464)), hole(stroke(digit_path, 100))]


def digit_two():
    # The bowl's end runs on along its own tangent into the diagonal, so the stroke has no kink.
    bowl = arc_points((512, 574), 150, 165, -42, 30)
    return bowl + [(362, 236), (676, 236)]


def digit_one():
    return [(410, 612), (540, 708), (540, 188)]


GLYPHS = [
    (0xE900, "check_circle", check_circle),
    (0xE901, "waste_bin", waste_bin),
    (0xE902, "warning", warning_triangle),
    (0xE903, "square", square_outline),
    (0xE904, "circle", circle_outline),
    (0xE905, "document_refresh", document_with_circular_arrow),
    (0xE906, "document_play", document_with_play),
    (0xE907, "cross", cross),
    (0xE908, "arrow_up_right", arrow_up_right),
    (0xE909, "letter_t", letter_t),
    (0xE90A, "circular_arrow", circular_arrow_glyph),
    (0xE90B, "paint_bucket", paint_bucket),
    (0xE90C, "disc_two", lambda: disc_with_digit(digit_two())),
    (0xE90D, "disc_one", lambda: disc_with_digit(digit_one())),
]


def draw(contours):
    pen = TTGlyphPen(None)
    for contour in contours:
        points = [(round(x), round(y)) for x, y in contour]
        # Rounding may repeat a point; TrueType contours do not need it.
        points = [p for i, p in enumerate(points) if p != points[i - 1]]
        pen.moveTo(points[0])
        for point in points[1:]:
            pen.lineTo(point)
        pen.closePath()
    return pen.glyph()


def build(path):
    order = [".notdef"] + [name for _, name, _ in GLYPHS]
    builder = FontBuilder(EM, isTTF=True)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({code: name for code, name, _ in GLYPHS})
    glyphs = {".notdef": TTGlyphPen(None).glyph()}
    metrics = {".notdef": (EM, 0)}
    for _, name, make in GLYPHS:
        contours = make()
        glyphs[name] = draw(contours)
        metrics[name] = (EM, min(round(x) for contour in contours for x, _ in contour))
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    builder.setupOS2(sTypoAscender=ASCENT, sTypoDescender=DESCENT, usWinAscent=ASCENT, usWinDescent=-DESCENT)
    builder.setupNameTable({"familyName": "Lumivane Reporter Icons", "styleName": "Regular"})
    builder.setupPost()
    builder.save(path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon_font.py OUTPUT.ttf")
    build(sys.argv[1])
