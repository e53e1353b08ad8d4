"""Array exchange: zero-copy input, owning output, dtype and shape errors."""
import tracemalloc

import numpy as np
import pytest

import lumen


def traced_peak(fn):
    tracemalloc.start()
    try:
        fn()
        return tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()


def test_contiguous_input_is_not_copied_and_strided_input_is_copied_once():
    big = np.zeros((4000, 4000), np.uint8)  # 16 MB
    big[::7, ::3] = 200
    # NumPy reports its buffers to tracemalloc: a copy of the input would show.
    peak_in_place = traced_peak(lambda: lumen.histogram(big))
    assert peak_in_place < big.nbytes // 20
    strided = big[:, ::2]
    peak_copy = traced_peak(lambda: lumen.histogram(strided))
    assert peak_copy >= strided.size
    # Both read the same data.
    np.testing.assert_array_equal(lumen.histogram(strided), np.bincount(strided.ravel(), minlength=256))


def test_results_own_the_records_storage_without_a_numpy_copy():
    image = np.arange(2000 * 2000, dtype=np.float64).reshape(2000, 2000)
    holder = {}
    peak = traced_peak(lambda: holder.setdefault("r", lumen.box_mean(image, 1)))
    result = holder["r"]
    # The result's storage was not allocated by NumPy (no traced copy) ...
    assert peak < image.nbytes // 20
    # ... it is held by a capsule, writable, C-contiguous, and outlives the call.
    assert type(result.base).__name__ == "PyCapsule"
    assert result.flags.c_contiguous and result.flags.writeable
    assert not np.shares_memory(result, image)
    result[0, 0] = -1.0
    assert image[0, 0] == 0.0


@pytest.mark.parametrize(
    "call",
    [
        lambda: lumen.box_mean(np.zeros((4, 4), np.uint32), 1),
        lambda: lumen.box_mean(np.zeros((4, 4), np.complex128), 1),
        lambda: lumen.histogram(np.zeros((4, 4), np.float32)),
        lambda: lumen.invert(np.zeros((4, 4), np.int32)),
        lambda: lumen.multi_threshold(np.zeros((4, 4), np.float64)),
        lambda: lumen.real(np.zeros((4, 4), np.float64)),
        lambda: lumen.to_uint8(np.zeros((4, 4), np.complex128)),
        lambda: lumen.convert(np.zeros((4, 4), np.int32), np.complex128),
    ],
)
def test_unsupported_dtypes_raise_value_error(call):
    with pytest.raises(ValueError):
        call()


@pytest.mark.parametrize(
    "call",
    [
        lambda: lumen.box_mean(np.zeros(16, np.uint8), 1),
        lambda: lumen.box_mean(np.zeros((2, 2, 2), np.uint8), 1),
        lambda: lumen.box_mean(np.zeros((0, 5), np.uint8), 1),
        lambda: lumen.histogram(np.zeros((2, 2, 2, 2), np.uint8)),
        lambda: lumen.rgb_to_hsv(np.zeros((4, 4, 4), np.uint8)),
        lambda: lumen.multi_threshold(np.zeros((4, 4), np.uint8), classes=6),
        lambda: lumen.dilate_tiles(np.zeros((4, 4), np.uint8), 0),
        lambda: lumen.pseudo_erode(np.zeros((4, 4), np.uint8), power=0.0),
        lambda: lumen.threshold(np.zeros((4, 4), np.uint8), [300]),
        lambda: lumen.lip_add(np.zeros((4, 4)), np.zeros((4, 5))),
        lambda: lumen.write("x.png", np.zeros((4, 4, 2, 2, 2), np.uint8)),
    ],
)
def test_bad_shapes_and_arguments_raise_value_error(call):
    with pytest.raises(ValueError):
        call()


def test_calls_from_threads_agree_with_serial_calls(rng):
    from concurrent.futures import ThreadPoolExecutor

    images = [rng.integers(0, 256, (300, 300), dtype=np.uint8) for _ in range(4)]
    serial = [lumen.box_mean(im, 5) for im in images]
    with ThreadPoolExecutor(4) as pool:
        threaded = list(pool.map(lambda im: lumen.box_mean(im, 5), images))
    for a, b in zip(serial, threaded):
        np.testing.assert_array_equal(a, b)
