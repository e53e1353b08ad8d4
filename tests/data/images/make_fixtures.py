#!/usr/bin/python3
"""Makes the image fixtures of the bitmap tests, once, with Pillow and
ImageMagick (convert). Run from this folder: /usr/bin/python3 make_fixtures.py

Each image X gets X.expected: a line "W H" then one line per row holding, for
each pixel, the three bytes in storage order (blue green red) as the readers
must place them in their first, second and third planes; indexed images give
the index three times. JPEG values are Pillow's own decode (the tests allow a
small difference between decoders)."""
import os
import struct
import subprocess

from PIL import Image

CONVERT = "/usr/bin/convert-im6.q16"


def write_expected(name, w, h, pixels):
    # pixels: list of rows of (b0, b1, b2)
    with open(name + ".expected", "w") as f:
        f.write(f"{w} {h}\n")
        for row in pixels:
            f.write(" ".join(f"{a} {b} {c}" for a, b, c in row) + "\n")


def rgb_pattern(w, h):
    return [[((x * 53 + y * 17) % 256, (x * 29 + y * 91 + 40) % 256, (x * 7 + y * 131 + 200) % 256)
             for x in range(w)] for y in range(h)]


def rgb_image(rows):
    h, w = len(rows), len(rows[0])
    im = Image.new("RGB", (w, h))
    im.putdata([p for r in rows for p in r])
    return im


def bgr(rows):
    return [[(b, g, r) for (r, g, b) in row] for row in rows]


def indexed(rows):
    return [[(i, i, i) for i in row] for row in rows]


def palette_image(idx_rows, palette_rgb):
    h, w = len(idx_rows), len(idx_rows[0])
    im = Image.new("P", (w, h))
    flat = [c for rgb in palette_rgb for c in rgb]
    im.putpalette(flat + [0] * (768 - len(flat)))
    im.putdata([i for r in idx_rows for i in r])
    return im


# --- BMP -------------------------------------------------------------------
# 24-bit 3 x 2: 9 pixel bytes and 3 padding bytes per row.
rows = rgb_pattern(3, 2)
rows[0][0] = (0, 0, 255)  # pure blue
rgb_image(rows).save("rgb24_3x2.bmp")
write_expected("rgb24_3x2.bmp", 3, 2, bgr(rows))

# 32-bit with alpha, written by ImageMagick (BITMAPV5 header, bit fields).
rows = rgb_pattern(3, 2)
rgb_image(rows).save("src_rgb_3x2.png")
subprocess.run([CONVERT, "src_rgb_3x2.png", "-alpha", "on", "-channel", "A", "-evaluate", "set", "100%",
                "+channel", "-define", "bmp:format=bmp4", "rgba32_3x2.bmp"], check=True)
write_expected("rgba32_3x2.bmp", 3, 2, bgr(rows))

# 32-bit BI_RGB written by Pillow (alpha in the fourth byte).
im = rgb_image(rows).convert("RGBA")
im.save("bgra32_pil_3x2.bmp")
write_expected("bgra32_pil_3x2.bmp", 3, 2, bgr(rows))

# 16-bit 5-6-5 by ImageMagick: each channel scaled to 8 bits by the reader.
rows16 = [[(248, 252, 0), (0, 0, 248), (8, 4, 8)], [(255, 255, 255), (0, 0, 0), (128, 64, 32)]]
rgb_image(rows16).save("src_rgb16.png")
subprocess.run([CONVERT, "src_rgb16.png", "-define", "bmp:subtype=RGB565", "rgb565_3x2.bmp"], check=True)
# ImageMagick chooses the 5- and 6-bit values itself: take them from the file
# (bottom-up rows, 8-byte rows) and scale each to 8 bits as v * 255 / max.
with open("rgb565_3x2.bmp", "rb") as f:
    raw = f.read()
off = struct.unpack("<I", raw[10:14])[0]
rows565 = []
for y in range(2):
    base = off + (1 - y) * 8
    row = []
    for x in range(3):
        v = struct.unpack("<H", raw[base + 2 * x:base + 2 * x + 2])[0]
        row.append(((v & 31) * 255 // 31, ((v >> 5) & 63) * 255 // 63, (v >> 11) * 255 // 31))
    rows565.append(row)
write_expected("rgb565_3x2.bmp", 3, 2, rows565)

# 8-bit palette with colours that are not grey.
pal = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (250, 200, 10), (9, 99, 199)]
idx = [[(x + 2 * y) % 5 for x in range(5)] for y in range(4)]
palette_image(idx, pal).save("pal8_colour.bmp")
write_expected("pal8_colour.bmp", 5, 4, indexed(idx))

# 4-bit palette, by ImageMagick (it writes 4 bits for 16 colours or fewer).
pal16 = [(i * 16, 255 - i * 16, (i * 77) % 256) for i in range(12)]
idx4 = [[(x * 3 + y) % 12 for x in range(7)] for y in range(3)]
palette_image(idx4, pal16).convert("RGB").save("src_pal4.png")
subprocess.run([CONVERT, "src_pal4.png", "-type", "Palette", "BMP3:pal4.bmp"], check=True)
# ImageMagick orders its palette itself: expected indices are read back from the file.
back = Image.open("pal4.bmp")
assert back.mode == "P"
with open("pal4.bmp", "rb") as f:
    hdr = f.read(30)
assert struct.unpack("<H", hdr[28:30])[0] == 4, "not a 4-bit file"
pidx = list(back.getdata())
idx4b = [pidx[y * 7:(y + 1) * 7] for y in range(3)]
write_expected("pal4.bmp", 7, 3, indexed(idx4b))

# 1-bit, 10 x 3 (row length not a whole byte).
bits = [[(x * y + x) % 3 == 0 for x in range(10)] for y in range(3)]
im = Image.new("1", (10, 3))
im.putdata([255 if b else 0 for r in bits for b in r])
im.save("mono_10x3.bmp")
write_expected("mono_10x3.bmp", 10, 3, indexed([[1 if b else 0 for b in r] for r in bits]))

# Top-down 24-bit (negative height), written field by field.
rows = rgb_pattern(2, 3)
w, h = 2, 3
stride = (w * 3 + 3) // 4 * 4
data = b""
for row in rows:  # first row first
    line = b"".join(bytes((b, g, r)) for (r, g, b) in row)
    data += line + b"\0" * (stride - len(line))
info = struct.pack("<IiiHHIIiiII", 40, w, -h, 1, 24, 0, len(data), 3780, 3780, 0, 0)
with open("topdown_2x3.bmp", "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", 14 + 40 + len(data), 0, 0, 54) + info + data)
write_expected("topdown_2x3.bmp", 2, 3, bgr(rows))

# --- PNG -------------------------------------------------------------------
grey = [[(x * 40 + y * 7) % 256 for x in range(6)] for y in range(4)]
im = Image.new("L", (6, 4))
im.putdata([v for r in grey for v in r])
im.save("grey8.png")
write_expected("grey8.png", 6, 4, indexed(grey))

palette_image(idx, pal).save("pal8.png")
write_expected("pal8.png", 5, 4, indexed(idx))

idx1 = [[(x + y) % 2 for x in range(9)] for y in range(2)]
palette_image(idx1, [(10, 20, 30), (200, 100, 50)]).save("pal1.png", bits=1)
write_expected("pal1.png", 9, 2, indexed(idx1))

rows = rgb_pattern(4, 3)
rgb_image(rows).save("rgb.png")
write_expected("rgb.png", 4, 3, bgr(rows))

im = rgb_image(rows).convert("RGBA")
im.putalpha(128)
im.save("rgba.png")
write_expected("rgba.png", 4, 3, bgr(rows))

g16 = [[x * 10000 + y * 321 for x in range(5)] for y in range(2)]
im = Image.new("I;16", (5, 2))
im.putdata([v for r in g16 for v in r])
im.save("grey16.png")
with open("grey16.png.expected", "w") as f:  # the 16-bit samples themselves
    f.write("5 2\n")
    for r in g16:
        f.write(" ".join(str(v) for v in r) + "\n")

# --- JPEG ------------------------------------------------------------------
rows = [[(x * 16, y * 16, 128) for x in range(16)] for y in range(16)]
rgb_image(rows).save("baseline.jpg", quality=95, subsampling=0)
dec = Image.open("baseline.jpg").convert("RGB")
d = list(dec.getdata())
write_expected("baseline.jpg", 16, 16, bgr([d[y * 16:(y + 1) * 16] for y in range(16)]))

# --- TIFF ------------------------------------------------------------------
rows = rgb_pattern(5, 3)
rgb_image(rows).save("rgb_page.tif")
# Loaded as a bitmap the page takes the blue-first layout of a PNG decode.
write_expected("rgb_page.tif", 5, 3, bgr(rows))
im = Image.new("L", (6, 4))
im.putdata([v for r in grey for v in r])
im.save("grey8.tif", compression="tiff_lzw")
write_expected("grey8.tif", 6, 4, indexed(grey))

for tmp in ("src_rgb_3x2.png", "src_rgb16.png", "src_pal4.png"):
    os.remove(tmp)
