"""Filters, morphology, contours, histograms, thresholds, coordinates and 1-D statistics
against independent NumPy computations."""
import itertools

import numpy as np
import pytest
from conftest import box_mean_reference

import lumen


@pytest.mark.parametrize("dtype", [np.uint8, np.int32, np.float32, np.float64])
@pytest.mark.parametrize("tw,th", [(1, 1), (3, 0), (2, 5), (40, 40)])
def test_box_mean_matches_cumulative_sum_box_mean(rng, dtype, tw, th):
    image = rng.integers(0, 250, (23, 31)).astype(dtype)
    got = lumen.box_mean(image, (th, tw))
    assert got.dtype == dtype and got.shape == image.shape
    # Half-sizes beyond the image are cut to size - 1, which covers the same pixels.
    want = box_mean_reference(image, min(tw, 30), min(th, 22))
    if np.issubdtype(dtype, np.integer):
        np.testing.assert_array_equal(got, want)
    else:
        np.testing.assert_allclose(got, want, rtol=1e-6 if dtype == np.float32 else 1e-12)


def test_integral_image_is_the_double_cumulative_sum(rng):
    image = rng.integers(0, 1000, (17, 13)).astype(np.int32)
    np.testing.assert_array_equal(lumen.integral_image(image), image.astype(np.float64).cumsum(0).cumsum(1))


@pytest.mark.parametrize("fn,reduce", [(lumen.dilate_tiles, np.max), (lumen.erode_tiles, np.min)])
def test_tile_extremes_match_block_reductions(rng, fn, reduce):
    image = rng.normal(size=(19, 22))
    got = fn(image, (3, 2))  # tiles 6 high, 4 wide
    want = np.empty_like(image)
    for y0 in range(0, 19, 6):
        for x0 in range(0, 22, 4):
            want[y0:y0 + 6, x0:x0 + 4] = reduce(image[y0:y0 + 6, x0:x0 + 4])
    np.testing.assert_array_equal(got, want)


def test_pseudo_erosion_follows_the_power_mean(rng):
    image = rng.integers(0, 256, (20, 20), dtype=np.uint8)
    p = 6.0
    mean = box_mean_reference(image.astype(np.float64) ** p, 2, 2)
    want = np.floor(mean ** (1 / p))
    got = lumen.pseudo_erode(image, power=p, radius=2).astype(np.float64)
    assert np.abs(got - want).max() <= 1  # truncation after an inexact root may lose one level
    # It lies between the box mean and the box maximum; the pseudo-dilatation below the mean.
    assert (got >= box_mean_reference(image, 2, 2) - 1).all()
    dil = lumen.pseudo_dilate(image, power=p, radius=(2, 2))
    assert (dil <= got).all()


def contour_reference(mask):
    """Object pixels with a background pixel among the linear-index 8 neighbours."""
    h, w = mask.shape
    flat = (mask != 0).ravel()
    n = flat.size
    out = np.zeros(n, bool)
    for i in np.flatnonzero(flat):
        for o in (-w - 1, -w, -w + 1, -1, 1, w - 1, w, w + 1):
            if 0 <= i + o < n and not flat[i + o]:
                out[i] = True
                break
    return np.where(out, 255, 0).astype(np.uint8).reshape(h, w)


def test_contours_and_frontiers_match_neighbourhood_rules(rng):
    mask = np.where(rng.random((15, 18)) < 0.6, 255, 0).astype(np.uint8)
    np.testing.assert_array_equal(lumen.contour(mask), contour_reference(mask))
    padded = np.pad(mask, 1, constant_values=1)  # the edge never counts as background
    neigh0 = np.zeros(mask.shape, bool)
    neigh255 = np.zeros(mask.shape, bool)
    for dy, dx in itertools.product((-1, 0, 1), repeat=2):
        if dy or dx:
            shifted = padded[1 + dy:16 + dy, 1 + dx:19 + dx]
            neigh0 |= shifted == 0
            neigh255 |= shifted == 255
    np.testing.assert_array_equal(lumen.frontier(mask), np.where((mask == 255) & neigh0, 255, 0))
    np.testing.assert_array_equal(lumen.frontier_out(mask), np.where((mask == 0) & neigh255, 255, 0))
    np.testing.assert_array_equal(lumen.invert(mask), 255 - mask)


def test_histograms_count_levels(rng):
    image = rng.integers(0, 256, (4, 30, 40), dtype=np.uint8)
    np.testing.assert_array_equal(lumen.histogram(image), np.bincount(image.ravel(), minlength=256))
    np.testing.assert_array_equal(lumen.histogram(image[1]), np.bincount(image[1].ravel(), minlength=256))
    wide = rng.integers(-100, 70000, (30, 30)).astype(np.int32)
    inside = wide[(wide >= 0) & (wide <= 65535)]
    np.testing.assert_array_equal(lumen.histogram16(wide), np.bincount(inside, minlength=65536))
    h = lumen.histogram(image)
    cum = np.cumsum(h) / h.sum()
    assert lumen.histogram_lower_cut(h, 0.5) == int(np.searchsorted(cum, 0.5))


def brute_force_otsu(image, classes):
    """Thresholds (first level of the upper class) maximising the between-class variance."""
    p = np.bincount(image.ravel(), minlength=256) / image.size
    levels = np.arange(256)
    mu = (p * levels).sum()
    cw = np.concatenate([[0], np.cumsum(p)])
    cm = np.concatenate([[0], np.cumsum(p * levels)])
    best, arg = -1.0, None
    for ts in itertools.combinations(range(1, 256), classes - 1):
        edges = (0,) + ts + (256,)
        crit = 0.0
        for a, b in zip(edges[:-1], edges[1:]):
            w = cw[b] - cw[a]
            if w > 0:
                crit += w * ((cm[b] - cm[a]) / w - mu) ** 2
        if crit > best + 1e-12:
            best, arg = crit, ts
    return np.array(arg), best


def test_multi_threshold_maximises_the_between_class_variance(rng):
    # Three grey populations.
    image = np.concatenate([rng.normal(m, 12, 4000) for m in (50, 120, 200)])
    image = np.clip(image, 0, 255).astype(np.uint8).reshape(120, 100)
    for classes in (2, 3):
        got = lumen.multi_threshold(image, classes=classes)
        want, best = brute_force_otsu(image, classes)
        assert got.shape == (classes - 1,)
        freq = np.bincount(image.ravel(), minlength=256) / image.size
        assert lumen.threshold_criterion(freq, got) == pytest.approx(best, rel=1e-9)
        np.testing.assert_array_equal(got, want)
    skimage_filters = pytest.importorskip("skimage.filters")
    sk = skimage_filters.threshold_multiotsu(image, classes=3)
    # scikit-image keeps its threshold in the lower class: the same split is sk + 1.
    freq = np.bincount(image.ravel(), minlength=256) / image.size
    assert lumen.threshold_criterion(freq, lumen.multi_threshold(image, 3)) == pytest.approx(
        lumen.threshold_criterion(freq, (sk + 1).astype(np.int32)), rel=1e-9)


def test_threshold_classes_take_their_most_frequent_value(rng):
    image = rng.integers(0, 256, (40, 50), dtype=np.uint8)
    t = [60, 180]
    got = lumen.threshold(image, t, mode=2)
    cls = np.digitize(image, t)
    for k in range(3):
        values = image[cls == k]
        mode = np.bincount(values, minlength=256).argmax()  # smallest on ties
        assert (got[cls == k] == mode).all()


def test_coordinates_list_nonzero_pixels_in_storage_order(rng):
    mask = (rng.random((9, 3, 11)) < 0.3).astype(np.uint8)
    index, *where = lumen.coordinates(mask)
    for got, want in zip(where, np.nonzero(mask), strict=True):  # planes, rows, columns
        np.testing.assert_array_equal(got, want)
    want = np.full(mask.shape, -1)
    want[mask != 0] = np.arange(np.count_nonzero(mask))
    np.testing.assert_array_equal(index, want)
    flat = mask[4]
    index2, rows, cols = lumen.coordinates(flat)
    np.testing.assert_array_equal(np.stack([rows, cols]), np.nonzero(flat))
    index3, rows3, cols3 = lumen.coordinates(np.zeros((3, 4), np.uint8))
    assert len(rows3) == 0 and len(cols3) == 0 and (index3 == -1).all()


def test_one_dimensional_statistics(rng):
    values = rng.uniform(-300, 600, 101)
    reduced = np.sort(np.mod(np.trunc(values), 256))
    np.testing.assert_array_equal(lumen.sort_levels(values), reduced)
    assert lumen.median_level(values) == reduced[len(values) // 2]
    signal = rng.normal(size=50)
    w = 5
    got = lumen.sliding_min(signal, w)
    want = signal.copy()
    want[:50 - w + 1] = [signal[k:k + w].min() for k in range(50 - w + 1)]
    np.testing.assert_array_equal(got, want)
    ref = rng.integers(0, 256, 64, dtype=np.uint8)
    shifted = np.roll(ref, 3)
    aligned, score = lumen.align_l1(ref, shifted)
    np.testing.assert_array_equal(aligned[1:58], ref[1:58])
    assert score == 0.0


def test_adaptive_smoothing_follows_the_variance_weighted_pass(rng):
    x = rng.uniform(0, 255, (16, 21))
    tv = 2
    box = lambda v: box_mean_reference(v, tv, tv)  # noqa: E731
    want = x.copy()
    for _ in range(2):
        m = box(want)
        g = 1.0 / ((box(want * want) - m * m) + 1)
        want = box(m * g) / box(g)
    np.testing.assert_allclose(lumen.adaptive_smooth(x, tv, 2), want, rtol=1e-9, atol=1e-9)
    np.testing.assert_array_equal(lumen.adaptive_smooth(x, 0, 2), x)  # refused: the copy comes back
    # An edge survives better than under the plain box mean.
    step = np.where(np.arange(30) < 15, 20.0, 220.0)[None, :].repeat(10, 0)
    smooth = lumen.adaptive_smooth(step, 2, 3)
    assert abs(smooth[5, 14] - 20) < abs(lumen.box_mean(step, 2)[5, 14] - 20)


def test_motion_blur_leaves_the_input_and_blends_shifted_copies(rng):
    image = rng.integers(0, 256, (8, 10), dtype=np.uint8)
    keep = image.copy()
    got = lumen.motion_blur(image, (0, 1), 1)  # one column to the left
    np.testing.assert_array_equal(image, keep)
    shifted = np.full_like(image, 64)
    shifted[:, :-1] = image[:, 1:]
    shifted[shifted == 64] = 65
    shifted[:, -1] = 64
    np.testing.assert_array_equal(got, ((image.astype(int) + shifted) // 2).astype(np.uint8))
