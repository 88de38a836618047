#!/usr/bin/env python3
"""Writes the sample pictures of the fade cover (small flat PNGs) under data/common/ui/."""
import os
import struct
import sys
import zlib


def png(path, width, height, rgba):
    def chunk(kind, body):
        c = kind + body
        return struct.pack(">I", len(body)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    row = b"\x00" + bytes(rgba) * width
    raw = row * height
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9))
    data += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main(root):
    ui = os.path.join(root, "data", "common", "ui")
    png(os.path.join(ui, "msgBox", "bg_black.png"), 4, 4, (0, 0, 0, 255))
    png(os.path.join(ui, "fadeScene", "fade_town.png"), 64, 36, (60, 90, 140, 255))
    png(os.path.join(ui, "fadeScene", "fade_night.png"), 64, 36, (20, 20, 60, 255))
    png(os.path.join(ui, "fadeScene", "fade_rozuz.png"), 64, 36, (140, 30, 30, 255))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
