"""lumen: an image and signal toolkit, on NumPy arrays.

Arrays go in as NumPy arrays of dtype uint8, int32, float32, float64 or
complex128 (each function says which it takes); uint16 and int16 are taken
wherever int32 is, and bool wherever uint8 is (as 0 / 255), converted once,
and image results come back in the input's dtype where the values fit. A
C-contiguous array is read in place, without a copy; any other layout is
copied once into a contiguous array first. Results are new NumPy arrays that
own the toolkit's result storage directly (no copy). Every function whose
result has its input's shape also takes out=, as NumPy's ufuncs do: an array
of the result's shape and dtype that receives the result and is returned
(another shape or dtype raises ValueError naming out); scale and
scale_quality take out= as a canvas to draw into.

Conventions, as in NumPy and scikit-image: shapes and sizes are (H, W), and
positions (row, column), for arguments and results alike. An image is (H, W), a colour image (H, W, 3) in R, G,
B order (every colour result is RGB), a stack (Z, H, W) and a colour stack
(Z, H, W, 3).

The C++ code runs with the GIL released, so threads calling lumen run in
parallel. Bad dtypes, shapes and arguments raise ValueError; files that
cannot be read or written raise OSError.

Example::

    import lumen
    image, info = lumen.read("page.tif")
    lumen.write("mask.png", lumen.threshold(image, lumen.multi_threshold(image, classes=2)))

Each function's docstring has NumPy's Parameters and Returns sections and
gives the C++ function it calls.
"""

from ._version import __version__  # noqa: F401
from ._lumen import (  # noqa: F401
    ImageInfo,
    adaptive_smooth,
    motion_blur,
    zoom_blur,
    align_l1,
    apply_colour_table,
    blend,
    box_mean,
    colour_table,
    contour,
    contour4,
    contour_periodic,
    convert,
    coordinates,
    closing,
    crop,
    dilate,
    dilate_tiles,
    draw_frame,
    duo,
    erode,
    erode_tiles,
    extract_quad,
    fit_aspect,
    flip90,
    flipm90,
    frontier,
    frontier_out,
    grey_factors_to_rgb,
    histogram,
    histogram16,
    histogram_lower_cut,
    histogram_upper_cut,
    imag,
    integral_image,
    invert,
    label_contour,
    label_size,
    lip_add,
    lip_sub,
    median_level,
    modulus,
    mosaic,
    multi_threshold,
    opening,
    overlay,
    parallax,
    place_plane,
    pseudo_close,
    pseudo_dilate,
    pseudo_erode,
    pseudo_open,
    read,
    read_info,
    read_stack,
    real,
    render,
    resample_volume,
    rgb_to_grey_factors,
    rgb_to_hsv,
    rgb_to_lab,
    scale,
    scale_quality,
    shade,
    shade_with_mask,
    side_by_side,
    sliding_min,
    sort_levels,
    stretch_uint16,
    threshold,
    threshold_criterion,
    to_uint8,
    write,
    write_label,
    x_plane,
    y_plane,
    z_plane,
)

try:  # present when the library was built with its denoiser
    from ._lumen import denoise_bm3d, estimate_poisson_gaussian, estimate_sigma  # noqa: F401
except ImportError:
    pass

__all__ = [name for name in dir() if not name.startswith("_")]
