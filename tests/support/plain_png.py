#!/usr/bin/python3
"""Writes a one-colour grey PNG of any size: plain_png.py FILE WIDTH HEIGHT. The rows are compressed
one at a time, so a picture of hundreds of millions of pixels makes a file of a few hundred KiB."""

import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    packer = zlib.compressobj(9)
    row = b"\0" + b"\x80" * width  # filter type none, then mid grey
    pixels = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)))
        out.write(chunk(b"IDAT", pixels))
        out.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
