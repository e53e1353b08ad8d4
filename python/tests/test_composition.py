"""Side by side, mosaic, blend, overlay, frames and labels on small arrays worked out by hand."""
import numpy as np
import pytest

import lumen


def u8(rows):
    return np.array(rows, np.uint8)


@pytest.mark.parametrize("join, stored64", [(lumen.side_by_side, 64), (lumen.duo, 65)])
def test_side_by_side_puts_left_then_right(join, stored64):
    left = u8([[1, 64], [3, 4]])
    right = u8([[5, 6, 7], [64, 8, 9]])
    m = stored64
    np.testing.assert_array_equal(join(left, right), u8([[1, m, 5, 6, 7], [3, 4, m, 8, 9]]))
    with pytest.raises(ValueError, match="same height"):
        join(left, u8([[5, 6, 7]]))
    with pytest.raises(ValueError):
        join(left.astype(np.float64), right)


def test_mosaic_places_each_part_at_its_corner():
    tl, tr = u8([[1, 2], [3, 4]]), u8([[5, 6], [7, 64]])
    bl, br = u8([[9, 10], [11, 12]]), u8([[13, 14], [15, 16]])
    want = u8([[1, 2, 5, 6], [3, 4, 7, 65], [9, 10, 13, 14], [11, 12, 15, 16]])
    np.testing.assert_array_equal(lumen.mosaic(tl, tr, bl, br), want)
    # Uneven parts (H, W): (2, 1), (1, 3), (2, 2), (3, 2). bottom_right starts
    # at row H1 = 1, column W2 = 2; the pixel at row 1, column 1 is in no part.
    got = lumen.mosaic(np.full((2, 1), 10, np.uint8), np.full((1, 3), 20, np.uint8),
                       np.full((2, 2), 30, np.uint8), np.full((3, 2), 40, np.uint8))
    np.testing.assert_array_equal(got, u8([[10, 20, 20, 20], [10, 64, 40, 40], [30, 30, 40, 40], [30, 30, 40, 40]]))


@pytest.mark.parametrize("br_shape", [(2, 3), (3, 2)])  # bottom row too wide, right column too tall
def test_mosaic_refuses_sizes_that_do_not_add_up(br_shape):
    part = np.zeros((2, 2), np.uint8)
    with pytest.raises(ValueError, match="equal sums"):
        lumen.mosaic(part, part, part, np.zeros(br_shape, np.uint8))


@pytest.mark.parametrize("opacity, want", [(0, [3, 200, 0]), (33, [3, 167, 84]), (50, [3, 150, 127]),
                                           (100, [4, 100, 255])])
def test_blend_weighs_b_by_opacity_and_truncates(opacity, want):
    np.testing.assert_array_equal(lumen.blend(u8([[3, 200, 0]]), u8([[4, 100, 255]]), opacity), u8([want]))


def test_blend_of_different_sizes_and_bad_opacity():
    # (1, 2) and (2, 1): blended at (0, 0), one image's value where only it
    # has a pixel, 0 where neither has.
    np.testing.assert_array_equal(lumen.blend(u8([[10, 20]]), u8([[30], [40]]), 50), u8([[20, 20], [40, 0]]))
    for opacity in (-1, 101):
        with pytest.raises(ValueError, match="opacity"):
            lumen.blend(u8([[1]]), u8([[2]]), opacity)


def test_overlay_maps_each_image_over_its_own_range():
    a = np.array([[0.0, 1.0], [2.0, 3.0]])  # levels 0, 85, 170, 255
    b = np.array([[35.0, 25.0], [15.0, 5.0]])  # levels 255, 170, 85, 0
    # 255 - (255 - B / 2) * (255 - A)
    want = [[255 - 127.5 * 255, 255 - 170.0 * 170], [255 - 212.5 * 85, 255.0]]
    got = lumen.overlay(a, b)
    assert got.dtype == np.float64
    np.testing.assert_array_equal(got, want)
    with pytest.raises(ValueError, match="same shape"):
        lumen.overlay(a, b[:, :1].copy())
    with pytest.raises(ValueError):
        lumen.overlay(a.astype(np.uint8), b.astype(np.uint8))


def outline(r0, c0, r1, c1, shape=(5, 6), background=7):
    """The frame with corners (r0, c0) and (r1, c1), both included."""
    want = np.full(shape, background, np.uint8)
    want[[r0, r1], c0:c1 + 1] = 255
    want[r0:r1 + 1, [c0, c1]] = 255
    return want


# (start (row, col), extent (height, width), correct) and the corners
# (row, col, row, col) of the frame drawn in a 5 x 6 image.
FRAMES = [
    (((1, 1), (3, 4), False), (1, 1, 3, 4)),
    (((1, 2), (2, 4), False), (1, 2, 2, 5)),  # height and width told apart
    (((3, 2), (1, 1), False), (3, 2, 3, 2)),
    (((0, 0), (5, 6), False), (0, 0, 4, 5)),  # far corner on the last row and column
    (((-1, -2), (3, 11), True), (0, 0, 2, 5)),  # start moved to 0, far edge onto the last column
    (((2, 3), (10, 10), True), (2, 3, 4, 5)),
]


@pytest.mark.parametrize("args, corners", FRAMES)
def test_draw_frame_outlines_the_corrected_rectangle(args, corners):
    image = np.full((5, 6), 7, np.uint8)
    np.testing.assert_array_equal(lumen.draw_frame(image, *args), outline(*corners))
    assert (image == 7).all()
    canvas = image.copy()
    assert lumen.draw_frame(canvas, *args, out=canvas) is canvas
    np.testing.assert_array_equal(canvas, outline(*corners))


@pytest.mark.parametrize("args", [
    ((0, -1), (3, 3), False),  # starts before the image
    ((-1, 0), (3, 3), False),
    ((0, 1), (3, 6), False),  # far edge one past the last column
    ((1, 0), (5, 3), False),  # far edge one past the last row
    ((0, 0), (3, 0), True),  # empty extent
    ((0, 0), (0, 3), True),
    ((0, 6), (2, 2), True),  # starts past the last column
    ((5, 0), (2, 2), True),
])
def test_draw_frame_refusals_write_nothing(args):
    canvas = np.full((5, 6), 7, np.uint8)
    with pytest.raises(ValueError):
        lumen.draw_frame(canvas, *args, out=canvas)
    assert (canvas == 7).all()


def test_draw_frame_takes_no_x_y_order():
    # The x, y, dw, dh form is gone: positional numbers in its place are refused.
    with pytest.raises(TypeError):
        lumen.draw_frame(np.zeros((5, 6), np.uint8), 1, 1, 2, 2)


def test_draw_frame_out_must_match_and_be_writable():
    image = np.zeros((5, 6), np.uint8)
    with pytest.raises(ValueError, match="out.*shape"):
        lumen.draw_frame(image, (1, 1), (3, 3), out=np.zeros((5, 7), np.uint8))
    with pytest.raises(ValueError, match="out.*dtype"):
        lumen.draw_frame(image, (1, 1), (3, 3), out=np.zeros((5, 6), np.int32))
    locked = image.copy()
    locked.flags.writeable = False
    with pytest.raises(ValueError, match="writable"):
        lumen.draw_frame(image, (1, 1), (3, 3), out=locked)


TEXT = "Label 42"


def test_label_is_white_on_a_black_rim_inside_its_box(rng):
    image = rng.integers(1, 255, (40, 120), dtype=np.uint8)  # no 0 or 255 before the label
    before = image.copy()
    h, w = lumen.label_size(TEXT)
    got = lumen.write_label(image, TEXT, position=(8, 10))
    np.testing.assert_array_equal(image, before)
    rows, cols = np.nonzero(got != image)
    assert (got == 255).any() and (got == 0).any()
    # Only the layout box from (10, 8), grown by the one-pixel rim, changes,
    # and the text reaches across it.
    assert rows.min() >= 7 and rows.max() <= 8 + h
    assert cols.min() >= 9 and cols.max() <= 10 + w
    assert cols.max() >= 10 + w - 4
    # Written in place into the caller's array, the same pixels.
    canvas = image.copy()
    assert lumen.write_label(canvas, TEXT, (8, 10), out=canvas) is canvas
    np.testing.assert_array_equal(canvas, got)


@pytest.mark.parametrize("row, col", [(34, 112), (-4, -5)])
def test_label_is_cut_at_the_image_edges(rng, row, col):
    # The image set 30 columns and 20 rows into a larger one: the label keeps
    # the pixels it has there.
    image = rng.integers(1, 255, (40, 120), dtype=np.uint8)
    big = rng.integers(1, 255, (80, 180), dtype=np.uint8)
    big[20:60, 30:150] = image
    got = lumen.write_label(image, TEXT, (row, col))
    assert (got != image).any()
    np.testing.assert_array_equal(got, lumen.write_label(big, TEXT, (row + 20, col + 30))[20:60, 30:150])


def test_label_outside_the_image_changes_nothing_and_lines_stack(rng):
    image = rng.integers(0, 256, (20, 30), dtype=np.uint8)
    np.testing.assert_array_equal(lumen.write_label(image, TEXT, position=(0, 32)), image)
    h, w = lumen.label_size("x")
    assert lumen.label_size("x\nx") == (2 * h, w)
    with pytest.raises(ValueError):
        lumen.write_label(image.astype(np.float64), TEXT)
