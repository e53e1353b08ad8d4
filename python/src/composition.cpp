// Images built out of several images, frames and text labels.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "lumen/geometry/composition.hpp"
#include "lumen/display/labels.hpp"
#include "docs.hpp"
#include "ndarray_records.hpp"

using namespace lumenpy;

namespace {

// Runs CheckShape for 2-D and RequireDtype for uchar, then hands the array back unchanged so the
// call can sit inline in a Borrowed2D constructor.
py::array U8(const char* what, const py::array& a)
{
    CheckShape(what, a, 2);
    RequireDtype<uchar>(what, a);
    return a;
}

// The float64 counterpart of U8, used only by Overlay.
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
    // Each side and the product are checked against the 32-bit maximum; the product is taken in 64
    // bits, so it cannot overflow while both sides stay within 32 bits. For example, 50000 x 50000
    // is 2500000000, above 2147483647, and is refused.
    if (W > std::numeric_limits<std::int32_t>::max() || H > std::numeric_limits<std::int32_t>::max() ||
        W * H > std::numeric_limits<std::int32_t>::max())
        throw py::value_error(std::string(what) + ": the result would hold more than 2^31 - 1 elements");
    // The record takes the width first, then the height.
    F2DTModel<uchar> r(static_cast<int>(W), static_cast<int>(H));
    // Every element starts at `fill`: 0 for side_by_side and duo, 64 for mosaic.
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
    // The image is checked before out, so a bad image is reported first.
    U8(what, image);
    if (out) {
        const py::array& o = *out;
        // All checks on out run before any drawing, so a bad out leaves both arrays untouched.
        if (ElemOf(o) != Elem::U8)
            throw py::value_error(std::string(what) + ": out has dtype " + DtypeName(o) + ", the result is uint8");
        if (o.ndim() != 2 || o.shape(0) != image.shape(0) || o.shape(1) != image.shape(1))
            throw py::value_error(std::string(what) + ": out must have the image's shape");
        // The final memcpy writes W * H bytes in row order, which needs a C-contiguous, writable
        // buffer.
        if (!(o.flags() & py::array::c_style) || !o.writeable())
            throw py::value_error(std::string(what) + ": out must be C-contiguous and writable");
    }
    // The borrow sits in its own scope, so it ends while the GIL is still held and before op runs.
    F2DTModel<uchar> r;
    {
        Borrowed2D<uchar> in(image);
        r = in.rec();
    }
    bool ok;
    {
        // op runs without the GIL, so it must not touch any Python object.
        py::gil_scoped_release nogil;
        ok = op(r);
    }
    // A false from op becomes a ValueError carrying `refused`; out has not been written yet at
    // this point.
    if (!ok) throw py::value_error(std::string(what) + ": " + refused);
    // Without out, the drawn record itself becomes the new array.
    if (!out) return ToNumpy(std::move(r));
    py::array o = *out;
    // The byte count is computed in size_t so that W * H cannot overflow int. out=image works
    // because r is separate storage.
    std::memcpy(o.mutable_data(), r.data, static_cast<std::size_t>(r.W) * static_cast<std::size_t>(r.H));
    return o;
}

// Scaled selects both the toolkit call and the function name used in error messages.
template <bool Scaled>
py::array SideBySide(const py::array& left, const py::array& right)
{
    const char* what = Scaled ? "duo" : "side_by_side";
    Borrowed2D<uchar> a(U8(what, left)), b(U8(what, right));
    // The height comes from the left image, and the widths are summed in 64 bits before Canvas
    // checks them, so two widths of 2000000000 give 4000000000 and are refused instead of
    // wrapping. The right image's height is checked by the toolkit call.
    F2DTModel<uchar> r = Canvas(what, a.rec().H, static_cast<std::int64_t>(a.rec().W) + b.rec().W, 0);
    bool ok;
    {
        py::gil_scoped_release nogil;
        ok = Scaled ? lumen::Duo(a.rec(), b.rec(), r) : lumen::CoteACote(a.rec(), b.rec(), r);
    }
    // The toolkit call's only refusal here is a height mismatch, so that is the message.
    if (!ok) throw py::value_error(std::string(what) + ": the two images must have the same height");
    return ToNumpy(std::move(r));
}

py::array Mosaic(const py::array& p0, const py::array& p1, const py::array& p2, const py::array& p3)
{
    const char* what = "mosaic";
    // Each part is checked as 2-D uint8 before any canvas is built.
    Borrowed2D<uchar> a(U8(what, p0)), b(U8(what, p1)), c(U8(what, p2)), d(U8(what, p3));
    // Sized by the top row and the left column; Quatro checks the others.
    // A pixel in no part's rectangle (parts of uneven sizes) keeps the
    // background level, which no copied pixel has.
    F2DTModel<uchar> r = Canvas(what, static_cast<std::int64_t>(a.rec().H) + c.rec().H,
                                static_cast<std::int64_t>(a.rec().W) + b.rec().W, 64);
    bool ok;
    {
        py::gil_scoped_release nogil;
        // Quatro checks the row width sums and column height sums and fills the canvas.
        ok = lumen::Quatro(a.rec(), b.rec(), c.rec(), d.rec(), r);
    }
    // For example, tops of widths 3 and 4 need bottoms whose widths also add up to 7.
    if (!ok)
        throw py::value_error("mosaic: the widths of both rows and the heights of both columns must have equal sums");
    return ToNumpy(std::move(r));
}

py::object Blend(const py::array& a0, const py::array& b0, int opacity, const std::optional<py::array>& out)
{
    const char* what = "blend";
    // The inputs need not share a shape; r starts empty and Mix gives it its size.
    Borrowed2D<uchar> a(U8(what, a0)), b(U8(what, b0));
    F2DTModel<uchar> r;
    bool ok;
    {
        py::gil_scoped_release nogil;
        ok = lumen::Mix(a.rec(), b.rec(), r, opacity);
    }
    // A false from Mix is reported as an opacity error, the only refusal the docstring documents.
    if (!ok) throw py::value_error("blend: opacity must lie in 0 ... 100");
    // Unlike DrawInto, the new array is built first and is then handed to IntoOut together with
    // out.
    return IntoOut(what, ToNumpy(std::move(r)), out);
}

py::object Overlay(const py::array& a0, const py::array& b0, const std::optional<py::array>& out)
{
    const char* what = "overlay";
    // Both inputs must be 2-D float64; Incrustation refuses a shape mismatch.
    Borrowed2D<double> a(F64(what, a0)), b(F64(what, b0));
    F2DTModel<double> r;
    bool ok;
    {
        py::gil_scoped_release nogil;
        ok = lumen::Incrustation(a.rec(), b.rec(), r);
    }
    if (!ok) throw py::value_error("overlay: the two images must have the same shape");
    // The float64 result goes through IntoOut just as blend's does.
    return IntoOut(what, ToNumpy(std::move(r)), out);
}

// The frame covers rows start[0] ... start[0] + extent[0] - 1 and columns
// start[1] ... start[1] + extent[1] - 1; the toolkit takes its top-left corner
// (x, y) and the distances dw, dh to the opposite corner.
py::array DrawFrame(const py::array& image, std::array<int, 2> start, std::array<int, 2> extent, bool correct,
                    const std::optional<py::array>& out)
{
    const char* what = "draw_frame";
    U8(what, image);
    // An empty extent, or a start past the far edge, would leave a partial
    // outline rather than a frame.
    if (extent[0] < 1 || extent[1] < 1) Refuse(what, "extent", "must be 1 or more in both directions");
    // Converts (row, column) and (height, width) into the toolkit's corner and distances. For
    // example, start (3, 5) and extent (4, 10) give x 5, y 3, dw 9, dh 3, covering columns 5 ...
    // 14 and rows 3 ... 6.
    const int x = start[1], y = start[0], dw = extent[1] - 1, dh = extent[0] - 1;
    // A start past the far edge is refused even with correct set. A negative start goes on to the
    // toolkit, where correct may move it to 0.
    if (x >= image.shape(1) || y >= image.shape(0))
        throw py::value_error("draw_frame: the rectangle starts past the image's last column or row");
    // The lambda captures by reference, which holds because DrawInto calls it before returning.
    return DrawInto(what, image, out, "the rectangle does not fit the image (see correct)",
                    [&](F2DTModel<uchar>& r) { return lumen::DrawFrame(r, x, y, dw, dh, correct); });
}

py::array WriteLabel(const py::array& image, const std::string& text, std::array<int, 2> position,
                     const std::optional<py::array>& out)
{
    // The toolkit's refusal carries no detail, so the message is just "refused".
    return DrawInto("write_label", image, out, "refused", [&](F2DTModel<uchar>& r) {
        // position is (row, column), and the toolkit takes the column first.
        return lumen::WriteTextInsideImage(r, position[1], position[0], text);
    });
}

py::tuple LabelSize(const std::string& text)
{
    lumen::TextSize s;
    {
        py::gil_scoped_release nogil;
        // The 1 x 1 scratch bitmap only exists so that a Graphics can be made to measure the text
        // with.
        lumen::Bitmap scratch(1, 1, lumen::PixelFormat::Bgr24);
        s = lumen::Graphics(scratch).MeasureString(text, lumen::LabelFont());
    }
    // Returned as (height, width) to match the (row, column) order of write_label's position.
    return py::make_tuple(s.Height, s.Width);
}

} // namespace

void BindComposition(py::module_& m)
{
    // Shared by side_by_side and duo, which take the same two arguments.
    const char* pair_params = R"(left, right : (H, W0) and (H, W1) ndarray of uint8 or bool
    Two images of the same height.
)";
    m.def("side_by_side", &SideBySide<false>, py::arg("left"), py::arg("right"),
          Doc("Two uint8 images of the same height H side by side (C++: lumen::CoteACote).", pair_params,
              R"(ndarray
    A new (H, W0 + W1) uint8 array: left in columns 0 ... W0 - 1, right in the
    W1 columns after it, values copied unchanged.
)",
              "ValueError\n    For images of different heights.\n")
              .c_str());
    // Binds the Scaled instance, which calls Duo instead of CoteACote.
    m.def("duo", &SideBySide<true>, py::arg("left"), py::arg("right"),
          Doc("As side_by_side, each image drawn through the scaler at its own size (C++: lumen::Duo).", pair_params,
              R"(ndarray
    A new (H, W0 + W1) uint8 array in which a pixel of 64, the display
    background level, is stored as 65, as scale and mosaic store it.
)",
              "ValueError\n    For images of different heights.\n")
              .c_str());
    // The argument order is the order in which Mosaic passes the parts to Quatro.
    m.def("mosaic", &Mosaic, py::arg("top_left"), py::arg("top_right"), py::arg("bottom_left"),
          py::arg("bottom_right"),
          Doc("Four uint8 images in a 2 x 2 mosaic, each at its own size (C++: lumen::Quatro).",
              R"(top_left, top_right, bottom_left, bottom_right : ndarray of uint8 or bool
    Part k of shape (Hk, Wk), k = 0 ... 3 in this order.
)",
              R"(ndarray
    A new (H0 + H2, W0 + W1) uint8 array: top_left at row 0, column 0;
    top_right at row 0, column W0; bottom_left at row H0, column 0;
    bottom_right at row H1, column W2. A copied 64 is stored as 65; with parts
    of uneven sizes a later part covers an earlier one where they overlap, and
    a pixel in no part is 64.
)",
              "ValueError\n    Unless W0 + W1 == W2 + W3 and H0 + H2 == H1 + H3.\n")
              .c_str());
    // out defaults to None, which leaves the std::optional empty so that a new array is returned.
    m.def("blend", &Blend, py::arg("a"), py::arg("b"), py::arg("opacity"), py::arg("out") = py::none(),
          DocOut("Blend of two uint8 images, b weighing opacity percent (C++: lumen::Mix).",
                 R"(a, b : (Ha, Wa) and (Hb, Wb) ndarray of uint8 or bool
opacity : int
    Weight of b in percent, 0 ... 100.
)",
                 R"(ndarray
    A new (max(Ha, Hb), max(Wa, Wb)) uint8 array: (a * (100 - opacity) +
    b * opacity) // 100 where both images have a pixel, the one image's value
    where only one has, 0 elsewhere.
)",
                 "ValueError\n    For an opacity outside 0 ... 100.\n")
              .c_str());
    m.def("overlay", &Overlay, py::arg("a"), py::arg("b"), py::arg("out") = py::none(),
          DocOut(R"(Multiplicative overlay of two float64 images of the same shape (C++: lumen::Incrustation).

Each image is first mapped to 0 ... 255 over its own minimum ... maximum
(truncated, as to_uint8 does), giving A and B.)",
                 "a, b : (H, W) float64 ndarray\n",
                 R"(ndarray
    The new (H, W) float64 array 255 - (255 - B / 2) * (255 - A), which lies
    in 255 - 255 * 255 ... 255 and is meant to be mapped to 8 bits again.
)",
                 "ValueError\n    For images of different shapes.\n")
              .c_str());
    // correct defaults to false, so a rectangle that does not fit raises unless the caller asks
    // for correction.
    m.def("draw_frame", &DrawFrame, py::arg("image"), py::arg("start"), py::arg("extent"),
          py::arg("correct") = false, py::arg("out") = py::none(),
          DocOut(R"(Outline, in level 255, of a rectangle in a uint8 image (C++: lumen::DrawFrame).

The rectangle is that of skimage.draw.rectangle(start, extent=extent): rows
start[0] ... start[0] + extent[0] - 1 and columns start[1] ... start[1] +
extent[1] - 1, both ends included.)",
                 R"(image : (H, W) ndarray of uint8 or bool
start : (int, int)
    (row, column) of the top-left corner.
extent : (int, int)
    (height, width) of the rectangle, 1 or more each.
correct : bool
    A rectangle that does not fit the image raises ValueError, unless
    correct is true: a start before the image is then moved to 0 (extent
    kept) and a far edge at or past the last column or row is moved onto it.
)",
                 R"(ndarray
    The image with the frame, a new (H, W) uint8 array, or out (out=image
    draws in place). Nothing is written when an error is raised.
)",
                 "ValueError\n    For an extent below 1, a start at or past the last row or column, or a\n"
                 "    rectangle that does not fit without correct.\n")
              .c_str());
    // The default position (2, 2) places the text's layout box two pixels in from the top-left
    // corner.
    m.def("write_label", &WriteLabel, py::arg("image"), py::arg("text"),
          py::arg("position") = std::array<int, 2>{2, 2}, py::arg("out") = py::none(),
          DocOut(R"(Writes a text label, white with a one-pixel black rim, into a uint8 image (C++: lumen::WriteTextInsideImage).

The font is Arial Narrow bold 9.75 points, 13 pixels, or the closest font
installed; a line feed starts a new line. The text is cut at the image's
edges and pixels it does not touch keep their values.)",
                 R"(image : (H, W) ndarray of uint8 or bool
text : str
position : (int, int)
    (row, column) of the top-left corner of the text's layout box, whose size
    label_size gives.
)",
                 R"(ndarray
    The image with the label, a new (H, W) uint8 array, or out (out=image
    writes in place).
)")
              .c_str());
    // label_size takes no image; it only measures the text.
    m.def("label_size", &LabelSize, py::arg("text"),
          Doc("The size in pixels of the layout box of a text in the font of write_label (C++: "
              "lumen::Graphics::MeasureString with lumen::LabelFont).",
              "text : str\n",
              R"((int, int)
    (height, width): the width is that of the widest line, the height the
    number of lines times the line height. A label written at (row, column)
    covers this box from there, grown by its one-pixel rim.
)")
              .c_str());
}
