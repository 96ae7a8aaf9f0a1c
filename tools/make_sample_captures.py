#!/usr/bin/python3
"""Fills a folder with a small sample play session: screenshots and a log with time-stamped names.

    /usr/bin/python3 tools/make_sample_captures.py FOLDER

Python standard library only: the PNG files are written by hand.
"""

import datetime
import os
import struct
import sys
import zlib


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(pixel(x, y))
    data = (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + png_chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(data)


def scene(sky, ground, sun_x):
    """A sky, a ground line and a sun: something recognisable to annotate."""
    def pixel(x, y):
        if (x - sun_x) ** 2 + (y - 90) ** 2 < 40 ** 2:
            return (250, 210, 60)
        if y > 250 + (x // 40) % 3 * 6:
            shade = 1.0 - (y - 250) / 300
            return tuple(int(c * shade) for c in ground)
        blend = y / 250
        return tuple(int(s * (1 - blend) + 255 * blend * 0.6) for s in sky)
    return pixel


def stamp(moment):
    return moment.strftime("%Y%m%dT%H%M%SZ")


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: make_sample_captures.py FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    shots = [
        (now - datetime.timedelta(days=1, minutes=12), (40, 90, 170), (70, 140, 60), 120),
        (now - datetime.timedelta(minutes=7), (30, 60, 140), (150, 120, 70), 320),
        (now - datetime.timedelta(minutes=2), (200, 110, 60), (60, 90, 50), 520),
    ]
    for moment, sky, ground, sun_x in shots:
        write_png(os.path.join(folder, f"screenshot-{stamp(moment)}.png"), 640, 360, scene(sky, ground, sun_x))
    log_moment = now - datetime.timedelta(minutes=30)
    with open(os.path.join(folder, f"game-{stamp(log_moment)}.log"), "w", encoding="utf-8") as log:
        for second, line in enumerate([
                "Session started", "Loaded level forest_02", "Player spawned at (12.0, 0.0, -4.5)",
                "Warning: texture rock_03 missing, using fallback", "Checkpoint reached",
                "Error: physics body fell through the ground at (88.2, -30.1, 14.9)"]):
            moment = log_moment + datetime.timedelta(seconds=second * 17)
            log.write(f"[{moment.isoformat()}] {line}\n")
    print(folder)


if __name__ == "__main__":
    main()
