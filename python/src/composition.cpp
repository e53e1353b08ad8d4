// Images built out of several images, frames and text labels.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "lumen/geometry/composition.hpp"
#include "lumen/display/labels.hpp"
#include "ndarray_records.hpp"

using namespace lumenpy;

namespace {

py::array U8(const char* what, const py::array& a)
{
    CheckShape(what, a, 2);
    RequireDtype<uchar>(what, a);
    return a;
}

py::array F64(const char* what, const py::array& a)
{
    CheckShape(what, a, 2);
    RequireDtype<double>(what, a);
    return a;
}

// A new H x W result filled with `fill`, refused when it would not fit the
// toolkit's 2-D records.
F2DTModel<uchar> Canvas(const char* what, std::int64_t H, std::int64_t W, uchar fill)
{
    if (W > std::numeric_limits<std::int32_t>::max() || H > std::numeric_limits<std::int32_t>::max() ||
        W * H > std::numeric_limits<std::int32_t>::max())
        throw py::value_error(std::string(what) + ": the result would hold more than 2^31 - 1 elements");
    F2DTModel<uchar> r(static_cast<int>(W), static_cast<int>(H));
    std::fill_n(r.data, W * H, fill);
    return r;
}

// Draws into a copy of `image` with op(record) and returns the copy as a new
// array, or copies it into `out` (uint8, the image's shape, C-contiguous and
// writable; out=image draws in place) and returns out. Working on a copy
// leaves the caller's arrays untouched when op refuses its arguments (raised
// as ValueError with `refused`), and lets op replace the record's storage.
template <class Op>
py::array DrawInto(const char* what, const py::array& image, const std::optional<py::array>& out,
                   const char* refused, Op op)
{
    U8(what, image);
    if (out) {
        const py::array& o = *out;
        RequireDtype<uchar>(what, o);
        if (o.ndim() != 2 || o.shape(0) != image.shape(0) || o.shape(1) != image.shape(1))
            throw py::value_error(std::string(what) + ": out must have the image's shape");
        if (!(o.flags() & py::array::c_style) || !o.writeable())
            throw py::value_error(std::string(what) + ": out must be C-contiguous and writable");
    }
    F2DTModel<uchar> r;
    {
        Borrowed2D<uchar> in(image);
        r = in.rec();
    }
    bool ok;
    {
        py::gil_scoped_release nogil;
        ok = op(r);
    }
    if (!ok) throw py::value_error(std::string(what) + ": " + refused);
    if (!out) return ToNumpy(std::move(r));
    py::array o = *out;
    std::memcpy(o.mutable_data(), r.data, static_cast<std::size_t>(r.W) * static_cast<std::size_t>(r.H));
    return o;
}

template <bool Scaled>
py::array SideBySide(const py::array& left, const py::array& right)
{
    const char* what = Scaled ? "duo" : "side_by_side";
    Borrowed2D<uchar> a(U8(what, left)), b(U8(what, right));
    F2DTModel<uchar> r = Canvas(what, a.rec().H, static_cast<std::int64_t>(a.rec().W) + b.rec().W, 0);
    bool ok;
    {
        py::gil_scoped_release nogil;
        ok = Scaled ? lumen::Duo(a.rec(), b.rec(), r) : lumen::CoteACote(a.rec(), b.rec(), r);
    }
    if (!ok) throw py::value_error(std::string(what) + ": the two images must have the same height");
    return ToNumpy(std::move(r));
}

py::array Mosaic(const py::array& p0, const py::array& p1, const py::array& p2, const py::array& p3)
{
    const char* what = "mosaic";
    Borrowed2D<uchar> a(U8(what, p0)), b(U8(what, p1)), c(U8(what, p2)), d(U8(what, p3));
    // Sized by the top row and the left column; Quatro checks the others.
    // A pixel in no part's rectangle (parts of uneven sizes) keeps the
    // background level, which no copied pixel has.
    F2DTModel<uchar> r = Canvas(what, static_cast<std::int64_t>(a.rec().H) + c.rec().H,
                                static_cast<std::int64_t>(a.rec().W) + b.rec().W, 64);
    bool ok;
    {
        py::gil_scoped_release nogil;
        ok = lumen::Quatro(a.rec(), b.rec(), c.rec(), d.rec(), r);
    }
    if (!ok)
        throw py::value_error("mosaic: the widths of both rows and the heights of both columns must have equal sums");
    return ToNumpy(std::move(r));
}

py::array Blend(const py::array& a0, const py::array& b0, int opacity)
{
    const char* what = "blend";
    Borrowed2D<uchar> a(U8(what, a0)), b(U8(what, b0));
    F2DTModel<uchar> r;
    bool ok;
    {
        py::gil_scoped_release nogil;
        ok = lumen::Mix(a.rec(), b.rec(), r, opacity);
    }
    if (!ok) throw py::value_error("blend: opacity must lie in 0 ... 100");
    return ToNumpy(std::move(r));
}

py::array Overlay(const py::array& a0, const py::array& b0)
{
    const char* what = "overlay";
    Borrowed2D<double> a(F64(what, a0)), b(F64(what, b0));
    F2DTModel<double> r;
    bool ok;
    {
        py::gil_scoped_release nogil;
        ok = lumen::Incrustation(a.rec(), b.rec(), r);
    }
    if (!ok) throw py::value_error("overlay: the two images must have the same shape");
    return ToNumpy(std::move(r));
}

py::array DrawFrame(const py::array& image, int x, int y, int dw, int dh, bool correct,
                    const std::optional<py::array>& out)
{
    const char* what = "draw_frame";
    U8(what, image);
    // A negative extent, or a start past the far edge, would leave a partial
    // outline rather than a frame.
    if (dw < 0 || dh < 0) throw py::value_error("draw_frame: dw and dh must be >= 0");
    if (x >= image.shape(1) || y >= image.shape(0))
        throw py::value_error("draw_frame: the rectangle starts past the image's last column or row");
    return DrawInto(what, image, out, "the rectangle does not fit the image (see correct)",
                    [&](F2DTModel<uchar>& r) { return lumen::DrawFrame(r, x, y, dw, dh, correct); });
}

py::array WriteLabel(const py::array& image, const std::string& text, int x, int y,
                     const std::optional<py::array>& out)
{
    return DrawInto("write_label", image, out, "refused",
                    [&](F2DTModel<uchar>& r) { return lumen::WriteTextInsideImage(r, x, y, text); });
}

py::tuple LabelSize(const std::string& text)
{
    lumen::TextSize s;
    {
        py::gil_scoped_release nogil;
        lumen::Bitmap scratch(1, 1, lumen::PixelFormat::Bgr24);
        s = lumen::Graphics(scratch).MeasureString(text, lumen::LabelFont());
    }
    return py::make_tuple(s.Height, s.Width);
}

} // namespace

void BindComposition(py::module_& m)
{
    m.def("side_by_side", &SideBySide<false>, py::arg("left"), py::arg("right"),
          R"(Two uint8 images of the same height H side by side (C++: lumen::CoteACote).

Returns a new (H, W0 + W1) uint8 array: left in columns 0 ... W0 - 1, right in
the W1 columns after it, values copied unchanged. Different heights raise
ValueError.)");
    m.def("duo", &SideBySide<true>, py::arg("left"), py::arg("right"),
          R"(As side_by_side, each image drawn through the scaler at its own size (C++: lumen::Duo).

Returns a new (H, W0 + W1) uint8 array in which a pixel of 64, the display
background level, is stored as 65, as scale and mosaic store it. Different
heights raise ValueError.)");
    m.def("mosaic", &Mosaic, py::arg("top_left"), py::arg("top_right"), py::arg("bottom_left"),
          py::arg("bottom_right"),
          R"(Four uint8 images in a 2 x 2 mosaic, each at its own size (C++: lumen::Quatro).

With part k of shape (Hk, Wk), returns a new (H0 + H2, W0 + W1) uint8 array:
top_left at row 0, column 0; top_right at row 0, column W0; bottom_left at
row H0, column 0; bottom_right at row H1, column W2. The sums W0 + W1 and
W2 + W3, and H0 + H2 and H1 + H3, must be equal (ValueError otherwise). A
copied 64 is stored as 65; with parts of uneven sizes a later part covers an
earlier one where they overlap, and a pixel in no part is 64.)");
    m.def("blend", &Blend, py::arg("a"), py::arg("b"), py::arg("opacity"),
          R"(Blend of two uint8 images, b weighing opacity percent (C++: lumen::Mix).

Returns a new (max(Ha, Hb), max(Wa, Wb)) uint8 array: (a * (100 - opacity) +
b * opacity) // 100 where both images have a pixel, the one image's value
where only one has, 0 elsewhere. An opacity outside 0 ... 100 raises
ValueError.)");
    m.def("overlay", &Overlay, py::arg("a"), py::arg("b"),
          R"(Multiplicative overlay of two float64 images of the same shape (C++: lumen::Incrustation).

Each image is first mapped to 0 ... 255 over its own minimum ... maximum
(truncated, as to_uint8 does), giving A and B; returns the new (H, W) float64
array 255 - (255 - B / 2) * (255 - A), which lies in 255 - 255 * 255 ... 255
and is meant to be mapped to 8 bits again. Different shapes raise
ValueError.)");
    m.def("draw_frame", &DrawFrame, py::arg("image"), py::arg("x"), py::arg("y"), py::arg("dw"), py::arg("dh"),
          py::arg("correct") = false, py::arg("out") = py::none(),
          R"(Outline, in level 255, of a rectangle in a uint8 image (C++: lumen::DrawFrame).

The rectangle has the corners (x, y) and (x + dw, y + dh), both included: its
edges are dw + 1 columns wide and dh + 1 rows high. A rectangle that does not
fit the image raises ValueError, unless correct is true: a start before the
image is then moved to 0 (dw and dh kept) and a far edge at or past the last
column or row is moved onto it. dw or dh below 0, or a start at or past the
last column or row, raise ValueError. Returns a new (H, W) array, the image
with the frame; with out (a C-contiguous, writable uint8 array of the
image's shape; out=image draws in place) the result is written into out,
which is returned. Nothing is written when an error is raised.)");
    m.def("write_label", &WriteLabel, py::arg("image"), py::arg("text"), py::arg("x") = 2, py::arg("y") = 2,
          py::arg("out") = py::none(),
          R"(Writes a text label, white with a one-pixel black rim, into a uint8 image (C++: lumen::WriteTextInsideImage).

The top-left corner of the text's layout box is at (x, y); the font is Arial
Narrow bold 9.75 points, 13 pixels, or the closest font installed; a line
feed starts a new line. The text is cut at the image's edges and pixels it
does not touch keep their values. Returns a new (H, W) array, the image with
the label; with out (a C-contiguous, writable uint8 array of the image's
shape; out=image writes in place) the result is written into out, which is
returned. label_size gives the size of the layout box.)");
    m.def("label_size", &LabelSize, py::arg("text"),
          R"(The (height, width) in pixels of the layout box of a text in the font of write_label (C++: lumen::Graphics::MeasureString with lumen::LabelFont).

The width is that of the widest line, the height the number of lines times
the line height. A label written at (x, y) covers this box from (x, y), grown
by its one-pixel rim.)");
}
