#!/usr/bin/python3
"""Writes the window icon: 32 by 32 RGBA, rows top to bottom, white with alpha on transparent.

Usage: make_window_icon.py OUTPUT.rgba

The picture is the outline of a case with a handle on top, holding a magnifying glass whose handle
points to the lower right. Edges are anti-aliased by sampling each pixel 8 by 8 times.
"""

import math
import sys

SIZE = 32
SAMPLES = 8


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - dx * t, py - ay - dy * t)


def rounded_box_distance(px, py, x0, y0, x1, y1, radius):
    """Signed distance to a rounded rectangle: negative inside."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def covered(x, y):
    # The case: a rounded outline 2 px wide.
    case = rounded_box_distance(x, y, 1.5, 9.5, 30.5, 29.5, 3.0)
    if -2.0 <= case <= 0.0:
        return True
    # Its handle: an arch on top of the case.
    grip = rounded_box_distance(x, y, 10.5, 4.0, 21.5, 11.0, 2.5)
    if -2.0 <= grip <= 0.0 and y < 9.5:
        return True
    # The magnifying glass inside: a ring and a thick handle towards the lower right.
    glass_x, glass_y, glass_r = 14.0, 18.0, 5.0
    if abs(math.hypot(x - glass_x, y - glass_y) - glass_r) <= 1.0:
        return True
    return segment_distance(x, y, 17.9, 21.9, 23.0, 26.0) <= 1.5


def pixels():
    data = bytearray()
    for row in range(SIZE):
        for column in range(SIZE):
            hits = sum(covered(column + (i + 0.5) / SAMPLES, row + (j + 0.5) / SAMPLES)
                       for i in range(SAMPLES) for j in range(SAMPLES))
            data += bytes((255, 255, 255, round(255 * hits / (SAMPLES * SAMPLES))))
    return bytes(data)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_window_icon.py OUTPUT.rgba")
    with open(sys.argv[1], "wb") as out:
        out.write(pixels())
