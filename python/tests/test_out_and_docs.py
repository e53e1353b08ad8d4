"""out= on every function whose result has its input's shape, and the docstring of every function."""
import inspect
import re

import numpy as np
import pytest

import lumen

RNG = np.random.default_rng(7)
U8 = RNG.integers(0, 256, (12, 14), dtype=np.uint8)
U8B = RNG.integers(0, 256, (12, 14), dtype=np.uint8)
U16 = RNG.integers(0, 65536, (12, 14), dtype=np.uint16)
F64 = RNG.uniform(1, 200, (12, 14))
F64B = RNG.uniform(1, 200, (12, 14))
MASK = (RNG.random((12, 14)) < 0.4).astype(np.uint8) * 255
MASK3 = (RNG.random((4, 12, 14)) < 0.4).astype(np.uint8) * 255
LABELS = RNG.integers(0, 4, (12, 14), dtype=np.int32)
CX = F64 + 1j * F64B
RGB = RNG.integers(0, 256, (12, 14, 3), dtype=np.uint8)
VALUES = RNG.uniform(0, 255, 30)

# name -> the call's positional and keyword arguments (without out).
CALLS = {
    "box_mean": ((U8, (1, 2)), {}),
    "dilate": ((U8, (3, 5)), {}),
    "erode": ((U16, 3), {}),
    "opening": ((F64, 3), {}),
    "closing": ((MASK.astype(bool), 3), {}),
    "integral_image": ((U8,), {}),
    "dilate_tiles": ((U8, 2), {}),
    "erode_tiles": ((F64, (1, 2)), {}),
    "pseudo_dilate": ((U8,), {}),
    "pseudo_erode": ((U8,), {}),
    "pseudo_close": ((U8,), {}),
    "pseudo_open": ((U8,), {}),
    "invert": ((U8,), {}),
    "contour": ((MASK,), {}),
    "label_contour": ((LABELS,), {}),
    "contour_periodic": ((MASK3,), {}),
    "contour4": ((MASK,), {}),
    "frontier": ((MASK3,), {}),
    "frontier_out": ((MASK,), {}),
    "adaptive_smooth": ((F64, 1, 2), {}),
    "motion_blur": ((U8, (1, 2), 2), {}),
    "zoom_blur": ((U8, (5, 6), 1.3, 2), {}),
    "to_uint8": ((F64,), {}),
    "convert": ((U8, np.float32), {}),
    "real": ((CX,), {}),
    "imag": ((CX,), {}),
    "modulus": ((CX,), {}),
    "stretch_uint16": ((F64.astype(np.float32),), {}),
    "blend": ((U8, U8B, 30), {}),
    "overlay": ((F64, F64B), {}),
    "draw_frame": ((U8, (1, 2), (4, 5)), {}),
    "write_label": ((U8, "Ab"), {"position": (1, 1)}),
    "parallax": ((U8,), {"cols": (0, 14, 2, 12)}),
    "apply_colour_table": ((RGB, "jet"), {}),
    "rgb_to_lab": ((RGB,), {}),
    "rgb_to_hsv": ((RGB,), {}),
    "grey_factors_to_rgb": (lumen.rgb_to_grey_factors(RGB), {}),
    "lip_add": ((F64, F64B), {}),
    "lip_sub": ((U8, U8B), {}),
    "shade": ((F64,), {}),
    "threshold": ((MASK3, [100]), {}),
    "sliding_min": ((VALUES, 4), {}),
    "sort_levels": ((VALUES,), {}),
}
if hasattr(lumen, "denoise_bm3d"):
    CALLS["denoise_bm3d"] = ((U8, 20.0), {"profile": "fast"})

# Functions whose out is a canvas drawn into, not a copy of the result.
CANVAS = {"scale", "scale_quality"}


def public_functions():
    return sorted(name for name, f in inspect.getmembers(lumen, callable)
                  if not name.startswith("_") and not inspect.isclass(f))


def takes_out(name):
    # pybind11's first docstring line is the signature.
    return re.search(r"\bout: ", getattr(lumen, name).__doc__.splitlines()[0]) is not None


def other_dtype(dtype):
    return np.dtype(np.float32) if dtype != np.float32 else np.dtype(np.float64)


def test_every_function_with_out_is_in_the_table():
    with_out = {name for name in public_functions() if takes_out(name)}
    assert with_out - CANVAS == set(CALLS)


@pytest.mark.parametrize("name", sorted(CALLS))
def test_out_receives_the_result_and_is_returned(name):
    f = getattr(lumen, name)
    args, kwargs = CALLS[name]
    want = f(*args, **kwargs)
    # Filled with something no result has everywhere, so that an unwritten out shows.
    out = np.full_like(want, 3 if want.dtype != bool else True)
    got = f(*args, **kwargs, out=out)
    assert got is out
    np.testing.assert_array_equal(out, want)
    # Any layout: a Fortran-ordered out receives the same values.
    if out.ndim >= 2 and name not in ("draw_frame", "write_label"):
        fortran = np.asfortranarray(np.zeros_like(want))
        assert f(*args, **kwargs, out=fortran) is fortran
        np.testing.assert_array_equal(fortran, want)


@pytest.mark.parametrize("name", sorted(CALLS))
def test_out_of_another_dtype_or_shape_is_refused(name):
    f = getattr(lumen, name)
    args, kwargs = CALLS[name]
    want = f(*args, **kwargs)
    wrong_shape = (want.shape[0] + 1,) + want.shape[1:]
    for bad in (np.zeros(want.shape, other_dtype(want.dtype)), np.zeros(wrong_shape, want.dtype),
                np.zeros(want.shape[:-1], want.dtype)):
        with pytest.raises(ValueError, match=r"\bout\b"):
            f(*args, **kwargs, out=bad)
    locked = np.zeros_like(want)
    locked.flags.writeable = False
    with pytest.raises(ValueError, match=r"\bout\b"):
        f(*args, **kwargs, out=locked)
    assert not locked.any()


def test_out_keeps_uint16_and_bool():
    out = np.zeros_like(U16)
    assert lumen.dilate(U16, 3, out=out) is out
    np.testing.assert_array_equal(out, lumen.dilate(U16, 3))
    mask = MASK.astype(bool)
    out = np.zeros_like(mask)
    assert lumen.invert(mask, out=out) is out
    np.testing.assert_array_equal(out, ~mask)


@pytest.mark.parametrize("name", public_functions())
def test_docstring_has_parameters_and_returns(name):
    doc = getattr(lumen, name).__doc__
    assert doc, name
    for section in ("Parameters", "Returns"):
        assert re.search(rf"^{section}\n-{{{len(section)}}}\n\S", doc, re.M), f"{name}: no {section} section"
    if takes_out(name):
        assert re.search(r"^out : ndarray, optional$", doc, re.M), f"{name}: out is not documented"


def test_version_is_that_of_the_program():
    import os
    import subprocess
    program = os.environ.get("LUMEN_PROGRAM")
    if not program:
        pytest.skip("LUMEN_PROGRAM is not set (the ctest run sets it)")
    shown = subprocess.run([program, "--version"], capture_output=True, text=True, check=True).stdout.split()
    assert shown == ["lumen", lumen.__version__]
