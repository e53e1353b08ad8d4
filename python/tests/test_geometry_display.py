"""Scaling, crop, planes, mirrors, conversions, colour and display against NumPy."""
import colorsys

import numpy as np
import pytest

import lumen


def test_scale_doubles_by_nearest_neighbour_and_keeps_background_apart(rng):
    image = rng.integers(0, 256, (5, 7), dtype=np.uint8)
    image[0, 0] = 64  # the background level is stored one above
    out = lumen.scale(image, shape=(12, 16), size=(10, 14))
    want = np.full((12, 16), 64, np.uint8)
    want[:10, :14] = np.repeat(np.repeat(image, 2, 0), 2, 1)
    want[:10, :14][want[:10, :14] == 64] = 65
    np.testing.assert_array_equal(out, want)
    # Drawing into a caller's array touches only the window.
    canvas = np.full((12, 16), 7, np.uint8)
    back = lumen.scale(image, out=canvas, size=(10, 14), window=(0, 3, 0, 4))
    assert back is canvas or np.shares_memory(back, canvas)
    np.testing.assert_array_equal(canvas[:3, :4], want[:3, :4])
    assert (canvas[3:, :] == 7).all() and (canvas[:, 4:] == 7).all()


def test_crop_planes_and_mirrors_match_slicing(rng):
    image = rng.integers(0, 256, (9, 11), dtype=np.uint8)
    got = lumen.crop(image, (4, 5), (6, 8))
    want = np.zeros((4, 5), np.uint8)
    want[:3, :3] = image[6:9, 8:11]
    np.testing.assert_array_equal(got, want)
    np.testing.assert_array_equal(lumen.flip90(image), image.T)
    np.testing.assert_array_equal(lumen.flipm90(image), image[::-1, ::-1].T)
    vol = rng.integers(0, 256, (4, 6, 5), dtype=np.uint8)
    np.testing.assert_array_equal(lumen.z_plane(vol, 2), vol[2])
    np.testing.assert_array_equal(lumen.y_plane(vol, 3), vol[:, 3, :])
    np.testing.assert_array_equal(lumen.x_plane(vol, 1), vol[:, :, 1].T)
    fvol = rng.normal(size=(4, 6, 5))
    np.testing.assert_array_equal(lumen.place_plane(fvol, "z", 3, (6, 5)), fvol[3])
    np.testing.assert_array_equal(lumen.resample_volume(vol, (8, 12, 10)),
                                  vol.repeat(2, 0).repeat(2, 1).repeat(2, 2))


def test_conversions_truncate_and_saturate():
    d = np.array([[1.9, -1.9, 3e10], [-3e10, np.nan, 255.5]])
    np.testing.assert_array_equal(lumen.convert(d, np.int32), [[1, -1, 2147483647], [-2147483648, 0, 255]])
    np.testing.assert_array_equal(lumen.convert(d, np.float32), d.astype(np.float32))
    u = np.arange(12, dtype=np.uint8).reshape(3, 4)
    np.testing.assert_array_equal(lumen.convert(u, np.complex128), u.astype(np.complex128))
    z = np.array([[3 + 4j, -1 - 2j]])
    np.testing.assert_array_equal(lumen.real(z), z.real)
    np.testing.assert_array_equal(lumen.imag(z), z.imag)
    np.testing.assert_array_equal(lumen.modulus(z), np.abs(z))
    vol = np.array([[[0.0, 1.0], [2.0, 3.0]]])
    np.testing.assert_array_equal(lumen.convert(vol, np.uint8), np.trunc(vol * (255 / 3)).astype(np.uint8))


def test_to_uint8_window_formula(rng):
    image = rng.normal(100, 30, (20, 25))
    lo, hi = image.min(), image.max()
    want = np.clip(np.trunc((image - lo) * (255 / (hi - lo))), 0, 255).astype(np.uint8)
    np.testing.assert_array_equal(lumen.to_uint8(image), want)
    want = np.clip(np.trunc((image - 80) * (255 / 40)), 0, 255).astype(np.uint8)
    np.testing.assert_array_equal(lumen.to_uint8(image, window=(80, 120)), want)


def test_colour_tables_recolour_by_lookup(rng):
    table = lumen.colour_table("jet")
    assert table.shape == (256, 3) and table[64, 0] == table[64, 1] == table[64, 2]
    np.testing.assert_array_equal(lumen.colour_table("grey")[:, 0], np.arange(256))
    image = rng.integers(0, 256, (10, 12), dtype=np.uint8)
    np.testing.assert_array_equal(lumen.apply_colour_table(image, "jet"), table[image])
    with pytest.raises(ValueError):
        lumen.colour_table("plasma")


def test_colour_spaces_against_colorsys(rng):
    rgb = rng.integers(0, 256, (6, 7, 3), dtype=np.uint8)
    rgb[0, 0] = (200, 200, 10)  # a tie for the maximum
    hsv = lumen.rgb_to_hsv(rgb)
    for y in range(6):
        for x in range(7):
            h, s, v = colorsys.rgb_to_hsv(*(rgb[y, x] / 255.0))
            assert hsv[y, x, 0] == pytest.approx((h * 360) % 360, abs=1e-9)
            assert hsv[y, x, 1:] == pytest.approx([s, v], abs=1e-9)
    lab = lumen.rgb_to_lab(rgb)
    np.testing.assert_allclose(lab[..., 0], rgb.astype(np.float64).mean(axis=2))
    grey, factors = lumen.rgb_to_grey_factors(rgb)
    np.testing.assert_array_equal(grey, rgb.astype(np.int32).sum(axis=2) // 3)
    m = rgb.astype(np.float64).sum(axis=2, keepdims=True) / 3.0
    want = np.maximum((rgb * 256.0 - m * m) / (m * 256 - m * m), 0.0)
    np.testing.assert_allclose(factors, want, rtol=1e-12)
    # A grey pixel rebuilds exactly.
    g = np.full((2, 2, 3), 77, np.uint8)
    np.testing.assert_array_equal(lumen.grey_factors_to_rgb(*lumen.rgb_to_grey_factors(g)), g)


def test_lip_arithmetic_formulas(rng):
    a = rng.uniform(0, 200, (5, 6))
    b = rng.uniform(0, 200, (5, 6))
    np.testing.assert_allclose(lumen.lip_add(a, b), (a + b) - a * b / 255.0, rtol=1e-12)


def test_shading_of_a_flat_map_is_uniform_after_the_first_rows():
    flat = np.full((10, 12), 5.0)
    d = lumen.shade(flat)
    assert (d.ravel()[:2 * 12 + 2] == 0).all()
    rest = d.ravel()[2 * 12 + 2:]
    assert np.all(rest == rest[0])
    d2, mask = lumen.shade_with_mask(flat)
    assert mask.dtype == np.uint8 and set(np.unique(mask)) <= {0, 255}


def test_render_places_the_image_on_the_grey_background(rng):
    image = rng.integers(0, 256, (20, 30), dtype=np.uint8)
    buf = lumen.render(image, (40, 50), offset=(5, 10))
    assert buf.shape == (40, 50, 3)
    shown = np.where(image == 64, 65, image)
    for c in range(3):
        np.testing.assert_array_equal(buf[5:25, 10:40, c], shown)
    inside = np.zeros((40, 50), bool)
    inside[5:25, 10:40] = True
    assert (buf[~inside] == 64).all()


def test_quadrilaterals_and_parallax_bands_take_rows_before_columns(rng):
    image = rng.integers(0, 256, (20, 30), dtype=np.uint8)
    # An axis-aligned quadrilateral, corners (row, col): the slice it spans.
    quad = lumen.extract_quad(image, (6, 10), [(3, 5), (3, 15), (9, 5), (9, 15)])
    np.testing.assert_array_equal(quad, image[3:9, 5:15])
    # A band half as wide (cols) or half as high (rows) shows every second column or row.
    np.testing.assert_array_equal(lumen.parallax(image, cols=(0, 15, 0, 15))[:, :15], image[:, ::2])
    np.testing.assert_array_equal(lumen.parallax(image, rows=(0, 10, 0, 10))[:10], image[::2])
    np.testing.assert_array_equal(lumen.parallax(image, rows=(0, 20, 0, 20), cols=(0, 30, 0, 30)), image)


def test_blur_centre_and_shift_are_row_then_column(rng):
    image = rng.integers(0, 256, (16, 16), dtype=np.uint8)
    # The blurs treat rows and columns alike, so that transposing the image
    # and swapping the two numbers gives the transposed result.
    got = lumen.zoom_blur(image, (2, 12), 1.5, 3)
    np.testing.assert_array_equal(got, lumen.zoom_blur(image.T.copy(), (12, 2), 1.5, 3).T)
    assert (got != lumen.zoom_blur(image, (12, 2), 1.5, 3)).any()
    got = lumen.motion_blur(image, (3, 1), 2)
    np.testing.assert_array_equal(got, lumen.motion_blur(image.T.copy(), (1, 3), 2).T)
    assert (got != lumen.motion_blur(image, (1, 3), 2)).any()
