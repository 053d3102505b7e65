#!/usr/bin/env python3
"""Writes a Windows icon file holding the given PNG renderings as they are (PNG entries, which
Windows reads since Vista). usage: make_icon.py OUT.ico PNG..."""
import struct
import sys


def png_size(data: bytes) -> tuple[int, int]:
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise SystemExit("make_icon: not a PNG file")
    return struct.unpack(">II", data[16:24])


def main() -> None:
    out, sources = sys.argv[1], sys.argv[2:]
    images = [open(path, "rb").read() for path in sources]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for data in images:
        width, height = png_size(data)
        if width > 256 or height > 256:
            raise SystemExit(f"make_icon: {width}x{height} is larger than an icon entry holds")
        # 256 is written as 0.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(out, "wb") as icon:
        icon.write(header + entries + b"".join(images))


main()
