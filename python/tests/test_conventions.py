"""The conventions of NumPy, tifffile, scikit-image and OpenCV users: dtypes
kept, RGB order, (H, W, 3) pages and stacks, true grey morphology, TIFF
files other readers open with their calibration."""
import subprocess
from pathlib import Path

import numpy as np
import pytest

import lumen

tifffile = pytest.importorskip("tifffile")
BUILD = Path(lumen.__file__).resolve().parents[2]


# ------------------------------------------------------------------ dtypes

@pytest.mark.parametrize("dtype", [np.uint16, np.int16])
def test_16_bit_images_are_accepted_and_kept(rng, dtype):
    info = np.iinfo(dtype)
    image = rng.integers(info.min, info.max, (23, 31), endpoint=True).astype(dtype)
    mean = lumen.box_mean(image, 2)
    assert mean.dtype == dtype
    wide = image.astype(np.int64)
    np.testing.assert_array_equal(mean, lumen.box_mean(wide.astype(np.int32), 2))
    out = np.zeros_like(image)
    assert lumen.box_mean(image, 2, out=out) is out
    np.testing.assert_array_equal(out, mean)
    tiles = lumen.dilate_tiles(image, 2)
    assert tiles.dtype == dtype and tiles.max() == image.max()


def test_out_must_match_the_result(rng):
    image = rng.integers(0, 255, (8, 9), dtype=np.uint8)
    for bad in (np.zeros((8, 9), np.uint16), np.zeros((9, 8), np.uint8)):
        with pytest.raises(ValueError):
            lumen.dilate(image, 3, out=bad)


def test_bool_masks_come_back_as_bool(rng):
    mask = rng.random((20, 25)) > 0.7
    grown = lumen.dilate(mask, 3)
    assert grown.dtype == np.bool_
    np.testing.assert_array_equal(grown, sliding(mask.astype(np.uint8), 3, 3, np.max).astype(bool))
    edge = lumen.contour(mask)
    assert edge.dtype == np.bool_
    np.testing.assert_array_equal(edge, lumen.contour(mask.astype(np.uint8) * 255) == 255)
    np.testing.assert_array_equal(lumen.invert(mask), ~mask)


def test_denoise_keeps_the_dtype_and_matches_the_program(tmp_path, rng):
    y, x = np.mgrid[:48, :48]
    clean = 30 + 190 * (((x // 12) + (y // 12)) % 2)  # plateaus near both ends of the range
    noisy = np.clip(np.rint(clean + rng.normal(0, 25, clean.shape)), 0, 255).astype(np.uint8)
    out = lumen.denoise_bm3d(noisy, 25)
    assert out.dtype == np.uint8
    src, dst = tmp_path / "noisy.tif", tmp_path / "clean.tif"
    lumen.write(str(src), noisy)
    subprocess.run([str(BUILD / "apps" / "bm3d"), str(src), "25", str(dst)], check=True, capture_output=True)
    np.testing.assert_array_equal(out, tifffile.imread(dst))
    # The program writes the input's calibration again.
    tifffile.imwrite(src, noisy, imagej=True, resolution=(4.0, 4.0), metadata={"unit": "micron", "spacing": 2.0})
    subprocess.run([str(BUILD / "apps" / "bm3d"), str(src), "25", str(dst)], check=True, capture_output=True)
    with tifffile.TiffFile(dst) as t:
        assert t.imagej_metadata["unit"] == "micron" and t.imagej_metadata["spacing"] == 2.0
        assert t.pages[0].tags["XResolution"].value == (4, 1)
    wide = lumen.denoise_bm3d(noisy.astype(np.uint16) * 257, 25 * 257)
    assert wide.dtype == np.uint16


# ------------------------------------------------------------------ morphology

def sliding(image, h, w, reduce, reflect=False):
    """Brute-force extreme over the h x w window, only the pixels inside the image."""
    by, bx = (h - 1 - h // 2, w - 1 - w // 2) if reflect else (h // 2, w // 2)
    H, W = image.shape
    out = np.empty_like(image)
    for yy in range(H):
        for xx in range(W):
            out[yy, xx] = reduce(image[max(0, yy - by):min(H, yy - by + h), max(0, xx - bx):min(W, xx - bx + w)])
    return out


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16, np.int16, np.int32, np.float32, np.float64])
@pytest.mark.parametrize("size", [3, (2, 5), (7, 4), (40, 3)])
def test_morphology_is_the_sliding_extreme(rng, dtype, size):
    image = rng.integers(0, 200, (17, 23)).astype(dtype)
    h, w = (size, size) if isinstance(size, int) else size
    dil, ero = sliding(image, h, w, np.max), sliding(image, h, w, np.min)
    np.testing.assert_array_equal(lumen.dilate(image, size), dil)
    np.testing.assert_array_equal(lumen.erode(image, size), ero)
    np.testing.assert_array_equal(lumen.opening(image, size), sliding(ero, h, w, np.max, reflect=True))
    np.testing.assert_array_equal(lumen.closing(image, size), sliding(dil, h, w, np.min, reflect=True))
    for f in (lumen.dilate, lumen.erode, lumen.opening, lumen.closing):
        assert f(image, size).dtype == dtype


def test_morphology_matches_scikit_image_inside_the_image(rng):
    morphology = pytest.importorskip("skimage.morphology")
    image = rng.integers(0, 255, (40, 50), dtype=np.uint8)
    fp = np.ones((5, 7), bool)
    np.testing.assert_array_equal(lumen.dilate(image, (5, 7)), morphology.dilation(image, fp))
    np.testing.assert_array_equal(lumen.erode(image, (5, 7)), morphology.erosion(image, fp))
    np.testing.assert_array_equal(lumen.opening(image, (5, 7)), morphology.opening(image, fp))
    np.testing.assert_array_equal(lumen.closing(image, (5, 7)), morphology.closing(image, fp))


def test_bright_square_grows_under_dilation_and_shrinks_under_erosion():
    image = np.zeros((30, 30), np.uint8)
    image[10:20, 10:20] = 200
    assert (lumen.dilate(image, 5) == 200).sum() == 14 * 14
    assert (lumen.erode(image, 5) == 200).sum() == 6 * 6


# ------------------------------------------------------------------ colour order

def test_every_colour_result_is_rgb(rng):
    jet = lumen.colour_table("jet")
    assert jet[0, 2] > 100 and jet[0, 0] == 0       # jet starts dark blue
    assert jet[-1, 0] > 100 and jet[-1, 2] == 0     # and ends dark red
    grey = rng.integers(0, 256, (12, 15), dtype=np.uint8)
    np.testing.assert_array_equal(lumen.apply_colour_table(grey, "jet"), jet[grey])
    # A colour image: each channel through its own table.
    rgb = rng.integers(0, 256, (12, 15, 3), dtype=np.uint8)
    got = lumen.apply_colour_table(rgb, "jet")
    for c in range(3):
        np.testing.assert_array_equal(got[..., c], jet[rgb[..., c], c])
    shown = lumen.render(grey, (12, 15), ramp="jet")
    np.testing.assert_array_equal(shown, jet[np.where(grey == 64, 65, grey)])


def test_colour_pages_and_stacks_round_trip_through_tifffile(tmp_path, rng):
    cases = {
        "grey16.tif": rng.integers(0, 65536, (9, 11), dtype=np.uint16),
        "rgb.tif": rng.integers(0, 256, (9, 11, 3), dtype=np.uint8),
        "stack.tif": rng.integers(0, 65536, (4, 9, 11), dtype=np.uint16),
        "rgbstack.tif": rng.integers(0, 256, (3, 9, 11, 3), dtype=np.uint8),
        "float.tif": rng.random((2, 9, 11)).astype(np.float32),
    }
    for name, array in cases.items():
        ours = str(tmp_path / name)
        lumen.write(ours, array)
        np.testing.assert_array_equal(tifffile.imread(ours), array)
        theirs = str(tmp_path / ("t_" + name))
        tifffile.imwrite(theirs, array, photometric="rgb" if array.shape[-1] == 3 else "minisblack")
        got, info = lumen.read_stack(theirs) if array.ndim == 4 or name.startswith(("stack", "float")) \
            else lumen.read(theirs)
        assert got.dtype == array.dtype
        np.testing.assert_array_equal(got, array)


# ------------------------------------------------------------------ calibration

def test_tiff_calibration_is_carried_and_read_by_others(tmp_path, rng):
    stack = rng.integers(0, 4096, (3, 8, 10), dtype=np.uint16)
    src = str(tmp_path / "calibrated.tif")
    tifffile.imwrite(src, stack, imagej=True, resolution=(1 / 0.108, 1 / 0.108),
                     metadata={"spacing": 0.25, "unit": "micron"})
    array, info = lumen.read_stack(src)
    assert info.unit == "micron" and info.spacing == pytest.approx(0.25)
    assert info.resolution == pytest.approx((1 / 0.108, 1 / 0.108), rel=1e-6)
    dst = str(tmp_path / "copy.tif")
    lumen.write(dst, lumen.dilate(array[0], 3)[None].repeat(3, 0), info=info)
    with tifffile.TiffFile(dst) as t:
        assert t.series[0].shape == (3, 8, 10)
        assert t.imagej_metadata["spacing"] == pytest.approx(0.25)
        assert t.imagej_metadata["unit"] == "micron"
        num, den = t.pages[0].tags["XResolution"].value
        assert num / den == pytest.approx(1 / 0.108, rel=1e-6)
        assert t.pages[0].compression == 1  # uncompressed: no codec package needed
    Image = pytest.importorskip("PIL.Image")
    with Image.open(dst) as im:
        assert im.n_frames == 3 and im.mode.startswith("I;16")
        assert np.array_equal(np.array(im), lumen.dilate(array[0], 3))


@pytest.mark.parametrize("compression", ["none", "deflate", "lzw"])
def test_compressions_are_read_back(tmp_path, rng, compression):
    image = rng.integers(0, 256, (16, 16, 3), dtype=np.uint8)
    path = str(tmp_path / "c.tif")
    lumen.write(path, image, compression=compression, dpi=300)
    back, info = lumen.read(path)
    np.testing.assert_array_equal(back, image)
    assert info.x_dpi == pytest.approx(300)
    Image = pytest.importorskip("PIL.Image")
    with Image.open(path) as im:
        assert im.info["dpi"][0] == pytest.approx(300)
        np.testing.assert_array_equal(np.array(im), image)
    with pytest.raises(ValueError):
        lumen.write(path, image, compression="jpeg2000")


# ------------------------------------------------------------------ 16-bit on the command line

def between_class(p, t):
    """Otsu's criterion (sum of w * mean^2 over the classes) of thresholds t on frequencies p."""
    edges = (0,) + tuple(t) + (len(p),)
    levels = np.arange(len(p))
    score = 0.0
    for a, b in zip(edges[:-1], edges[1:]):
        w = p[a:b].sum()
        if w > 0:
            score += (p[a:b] * levels[a:b]).sum() ** 2 / w
    return score


def otsu_reference(hist, classes):
    """The best criterion of an exhaustive search over every threshold tuple."""
    import itertools
    p = hist / hist.sum()
    return max(between_class(p, t) for t in itertools.combinations(range(1, len(p)), classes - 1))


def test_cli_threshold_classes_of_16_bit_data_match_a_brute_force_search(tmp_path, rng):
    cli = str(BUILD / "apps" / "lumen")
    image = np.concatenate([rng.normal(3000, 300, (12, 40)), rng.normal(9000, 700, (12, 40)),
                            rng.normal(30000, 900, (12, 40))]).clip(0, 65535).astype(np.uint16)
    src, dst = tmp_path / "in.tif", tmp_path / "classes.tif"
    tifffile.imwrite(src, image)
    done = subprocess.run([cli, "threshold", str(src), str(dst), "--classes", "3"], check=True,
                          capture_output=True, text=True)
    printed = [float(v) for v in done.stdout.split(":")[1].split()]
    # The search runs on at most 256 bins of whole levels over the data's range.
    lo, hi = int(image.min()), int(image.max())
    nb = min(256, hi - lo + 1)
    width = (hi - lo + 1) / nb
    bins = np.minimum(nb - 1, ((image.astype(np.float64) - lo) / width).astype(int))
    hist = np.bincount(bins.ravel(), minlength=nb).astype(np.float64)
    # The printed thresholds are the first values of bins whose split is optimal
    # (several splits tie across empty bins).
    found = [int(np.floor((v - lo) / width)) for v in printed]
    assert printed == [lo + np.ceil(b * width) for b in found]
    assert between_class(hist / hist.sum(), found) == pytest.approx(otsu_reference(hist, 3), rel=1e-12)
    classes = np.searchsorted(np.array(printed), image, side="right")
    got = tifffile.imread(dst)
    assert got.dtype == np.uint8
    levels = sorted(np.unique(got))
    assert len(levels) == 3 and levels[0] == 0 and levels[-1] == 255
    np.testing.assert_array_equal(got, np.array(levels, np.uint8)[classes])


def test_cli_histogram_and_8_bit_conversion_use_the_data_range(tmp_path, rng):
    cli = str(BUILD / "apps" / "lumen")
    image = rng.integers(20000, 30000, (16, 16), endpoint=True).astype(np.uint16)
    image[0, 0], image[0, 1] = 20000, 30000
    src = tmp_path / "in.tif"
    tifffile.imwrite(src, image)
    out = subprocess.run([cli, "histogram", str(src), "--bins", "4"], check=True, capture_output=True,
                         text=True).stdout.splitlines()[1:]
    counts = [int(line.split()[2]) for line in out]
    assert float(out[0].split()[0]) == 20000 and float(out[-1].split()[1]) == 30000
    edges = [20000, 22501, 25001, 27501, 30001]  # 10001 levels in 4 groups
    assert counts == [int(((image >= a) & (image < b)).sum()) for a, b in zip(edges[:-1], edges[1:])]
    ranged = subprocess.run([cli, "histogram", str(src), "--bins", "1", "--range", "20000,24999"], check=True,
                            capture_output=True, text=True).stdout.splitlines()[1:]
    assert int(ranged[0].split()[2]) == int((image < 25000).sum())
    dst = tmp_path / "eight.tif"
    subprocess.run([cli, "convert", str(src), str(dst), "--bits", "8"], check=True, capture_output=True)
    eight = tifffile.imread(dst)
    assert eight.dtype == np.uint8 and eight[0, 0] == 0 and eight[0, 1] >= 254
    assert np.all(np.diff(eight.ravel()[np.argsort(image.ravel(), kind="stable")].astype(int)) >= 0)
    bad = subprocess.run([cli, "convert", str(src), str(dst), "--window", "5,5"], capture_output=True)
    assert bad.returncode == 1


def test_placing_16_bit_images_keeps_the_dtype(rng):
    image = rng.integers(100, 65535, (5, 7)).astype(np.uint16)
    doubled = np.repeat(np.repeat(image, 2, 0), 2, 1)
    out = lumen.scale(image, shape=(10, 14), size=(10, 14))
    assert out.dtype == np.uint16
    np.testing.assert_array_equal(out, doubled)
    canvas = np.zeros((10, 14), np.uint16)
    assert lumen.scale(image, out=canvas, size=(10, 14)) is canvas
    np.testing.assert_array_equal(canvas, doubled)
