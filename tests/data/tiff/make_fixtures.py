#!/usr/bin/python3
"""Makes the TIFF fixtures of the TIFF tests, once, with tifffile and
ImageMagick (convert). Run from this folder: /usr/bin/python3 make_fixtures.py

Each file X gets X.expected: a line "W H Z S" (width, height, pages, samples
per pixel as stored) and then every sample as stored in the file, page after
page, row after row, pixel after pixel, sample after sample, one page per
line. Floats are written with repr, so they read back exactly."""
import subprocess

import numpy as np
import tifffile

CONVERT = "/usr/bin/convert-im6.q16"


def expected(name, arr, spp):
    arr = np.asarray(arr)
    if arr.ndim == 2 or (arr.ndim == 3 and spp > 1 and arr.shape[-1] == spp):
        arr = arr[np.newaxis]
    z, h, w = arr.shape[0], arr.shape[1], arr.shape[2]
    with open(name + ".expected", "w") as f:
        f.write(f"{w} {h} {z} {spp}\n")
        for page in arr:
            f.write(" ".join(repr(float(v)) if arr.dtype.kind == "f" else str(int(v)) for v in page.ravel()) + "\n")


def save(name, data, spp=1, **kw):
    tifffile.imwrite(name, data, **kw)
    expected(name, data, spp)


y, x = np.mgrid[0:4, 0:6]

# One page each: 8-bit grey, 16-bit grey spanning 1000 .. 3000, float.
save("grey8.tif", ((x * 40 + y * 7) % 256).astype(np.uint8), photometric="minisblack")
g16 = np.linspace(1000, 3000, 24).astype(np.uint16).reshape(4, 6)
save("grey16.tif", g16, photometric="minisblack")
f1 = np.array([[0.5, 1.5, -1.5, 2.7], [-2.7, 100.25, -3.5, 0.0]], dtype=np.float32)
save("float1.tif", f1, photometric="minisblack")

# Stacks: three 8-bit pages, two float pages, five 16-bit pages.
stack8 = np.stack([((x * 40 + y * 7 + 50 * k) % 256).astype(np.uint8) for k in range(3)])
save("grey8_3pages.tif", stack8, photometric="minisblack")
fstack = np.stack([f1, f1 * 2 + 0.25])
save("float_2pages.tif", fstack, photometric="minisblack")
s16 = np.stack([(x * 1000 + y * 10 + k * 7).astype(np.uint16) for k in range(5)])
save("grey16_5pages.tif", s16, photometric="minisblack")

# Colour: 8-bit palette, RGB, RGBA, 16-bit RGBA, planar RGB.
idx = ((x + 2 * y) % 5).astype(np.uint8)
cmap = np.zeros((3, 256), dtype=np.uint16)
cmap[:, :5] = np.array([[65535, 0, 0, 64000, 2313], [0, 65535, 0, 51400, 25443], [0, 0, 65535, 2570, 51143]])
save("palette.tif", idx, photometric="palette", colormap=cmap)
rgb = np.stack([(x * 53 + y * 17) % 256, (x * 29 + y * 91 + 40) % 256, (x * 7 + y * 131 + 200) % 256], -1).astype(np.uint8)
save("rgb.tif", rgb, spp=3, photometric="rgb")
rgba = np.concatenate([rgb, np.full((4, 6, 1), 200, np.uint8)], -1)
save("rgba.tif", rgba, spp=4, photometric="rgb", extrasamples=["unassalpha"])
rgba16 = np.zeros((2, 3, 4), np.uint16)
rgba16[..., 0], rgba16[..., 1], rgba16[..., 2], rgba16[..., 3] = 60000, 30000, 0, 65535
rgba16[1, 2] = (1, 2, 4, 65535)
save("rgba16.tif", rgba16, spp=4, photometric="rgb", extrasamples=["unassalpha"])
tifffile.imwrite("rgb_planar.tif", np.moveaxis(rgb, -1, 0), photometric="rgb", planarconfig="separate")
expected("rgb_planar.tif", rgb, 3)
# Two RGB pages.
save("rgb_2pages.tif", np.stack([rgb, rgb[::-1]]), spp=3, photometric="rgb")

# Layout: tiles (40 x 20 image in 16 x 16 tiles), big-endian, BigTIFF, deflate.
ty, tx = np.mgrid[0:20, 0:40]
tiled = (tx * 1500 + ty * 3).astype(np.uint16)
save("tiled16.tif", tiled, photometric="minisblack", tile=(16, 16))
save("bigendian16.tif", g16, photometric="minisblack", byteorder=">")
save("bigtiff8.tif", stack8, photometric="minisblack", bigtiff=True)
save("deflate16.tif", s16, photometric="minisblack", compression="zlib", predictor=2)

# A two-page stack in a layout the readers do not take (16-bit RGB pages).
tifffile.imwrite("rgb48_2pages.tif", np.stack([rgba16[..., :3], rgba16[..., :3]]), photometric="rgb")

# ImageMagick: LZW-compressed grey, and JPEG-compressed YCbCr colour.
subprocess.run([CONVERT, "grey8.tif", "-compress", "LZW", "grey8_lzw.tif"], check=True)
expected("grey8_lzw.tif", tifffile.imread("grey8.tif"), 1)
subprocess.run([CONVERT, "-size", "16x16", "gradient:red-blue", "-compress", "JPEG", "-quality", "95",
                "jpeg_rgb.tif"], check=True)
