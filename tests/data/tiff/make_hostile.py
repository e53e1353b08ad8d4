#!/usr/bin/python3
"""Writes the hostile TIFF fixtures: tiny files whose headers ask for huge
decoding buffers. Run from this folder: python3 make_hostile.py

  huge_tile_float.tif    1 x 1 float page in one 65536 x 32768 tile (8 GiB)
  huge_tile_float_2pages.tif  the same page twice
  huge_tile_16_3pages.tif three 1 x 1 16-bit pages, each one 49152 x 32768
                          tile (3 GiB)
"""
import struct

SHORT, LONG = 3, 4


def page(entries, next_offset_at):
    """IFD bytes for (tag, type, value) entries, sorted by tag."""
    out = struct.pack("<H", len(entries))
    for tag, typ, value in sorted(entries):
        if typ == SHORT:
            out += struct.pack("<HHIHH", tag, typ, 1, value, 0)
        else:
            out += struct.pack("<HHII", tag, typ, 1, value)
    return out + struct.pack("<I", next_offset_at)


def tiled_file(name, pages, bps, sample_format, tw, th):
    data_size = 16
    body = b""
    header = 8
    ifd_size = 2 + 12 * 12 + 4
    offsets = []
    pos = header
    for k in range(pages):
        offsets.append(pos)
        pos += ifd_size + data_size
    for k in range(pages):
        data_at = offsets[k] + ifd_size
        entries = [
            (256, LONG, 1), (257, LONG, 1), (258, SHORT, bps), (259, SHORT, 1), (262, SHORT, 1),
            (277, SHORT, 1), (284, SHORT, 1), (322, LONG, tw), (323, LONG, th),
            (324, LONG, data_at), (325, LONG, data_size), (339, SHORT, sample_format),
        ]
        nxt = offsets[k + 1] if k + 1 < pages else 0
        body += page(entries, nxt) + bytes(range(data_size))
    with open(name, "wb") as f:
        f.write(b"II" + struct.pack("<HI", 42, header) + body)


tiled_file("huge_tile_float.tif", 1, 32, 3, 65536, 32768)
tiled_file("huge_tile_float_2pages.tif", 2, 32, 3, 65536, 32768)
tiled_file("huge_tile_16_3pages.tif", 3, 16, 1, 49152, 32768)
