// Scaling, cropping, quadrilateral extraction, planes, mirrors and parallax.
#include <array>
#include <optional>

#include "lumen/geometry/planes.hpp"
#include "lumen/geometry/scaling.hpp"
#include "docs.hpp"
#include "ndarray_records.hpp"

using namespace lumenpy;

namespace {

// The destination of a placing operation: the caller's `out` array, drawn
// into in place (it must be C-contiguous, writable and of the source's
// dtype), or a new zero-filled array of `shape`.
py::array Destination(const char* what, const py::array& src, const std::optional<py::array>& out,
                      const std::optional<std::array<py::ssize_t, 2>>& shape)
{
    // With out given, the dtype is compared first, then the rank, then the layout. The same array
    // object is returned, so the toolkit writes straight into the caller's buffer.
    if (out) {
        const py::array& o = *out;
        if (!o.dtype().equal(src.dtype())) throw py::value_error(std::string(what) + ": out must have the source's dtype");
        CheckShape(what, o, 2);
        // C-contiguity is required because the destination is later borrowed as a record that the
        // toolkit writes through.
        if (!(o.flags() & py::array::c_style) || !o.writeable())
            throw py::value_error(std::string(what) + ": out must be C-contiguous and writable");
        return o;
    }
    // shape is needed only when out is absent, and both of its entries must be at least 1.
    if (!shape) throw py::value_error(std::string(what) + ": give out or shape");
    if ((*shape)[0] < 1 || (*shape)[1] < 1) throw py::value_error(std::string(what) + ": shape must be positive");
    // The new array takes the source's dtype. pybind11's array constructor leaves the buffer
    // uninitialised, so the memset below gives the documented zero-filled destination.
    py::array o(src.dtype(), std::vector<py::ssize_t>{(*shape)[0], (*shape)[1]});
    CheckShape(what, o, 2);
    std::memset(o.mutable_data(), 0, static_cast<std::size_t>(o.nbytes()));
    return o;
}

// Holds a placement in toolkit order. x and y are the destination column and row; wn and hn are
// the target width and height; w0 and w1 are the first and last window columns; h0 and h1 are the
// first and last window rows.
struct Placement {
    int x, y, wn, hn, w0, w1, h0, h1;
};

// Declared ahead because Scale calls it before its definition below.
template <bool Quality>
py::array ScaleWide(const char* what, const py::array& a, std::optional<py::array> out,
                    std::optional<std::array<py::ssize_t, 2>> shape, std::array<int, 2> position,
                    std::array<int, 2> size, std::array<int, 4> window, double background);

template <bool Quality>
py::array Scale(const py::array& a, std::optional<py::array> out, std::optional<std::array<py::ssize_t, 2>> shape,
                std::array<int, 2> position, std::array<int, 2> size, std::array<int, 4> window, double background)
{
    const char* what = Quality ? "scale_quality" : "scale";
    CheckShape(what, a, 2);
    // uint16 and int16 run as int32: a caller's canvas of that dtype is drawn
    // through an int32 copy and filled from it.
    const Elem from = ElemOf(a);
    // Only uint16 and int16 take the int32 detour; every other dtype returns ScaleWide's result
    // unchanged.
    const bool narrow = from == Elem::U16 || from == Elem::I16;
    std::optional<py::array> canvas = out;
    // The detour applies only when out has the image's own dtype. An int32 C-contiguous copy of
    // out then becomes the canvas. An out of any other dtype stays the canvas and is refused by
    // Destination.
    if (narrow && out && ElemOf(*out) == from)
        canvas = py::array::ensure(out->attr("astype")(Numpy().attr("int32")), py::array::c_style);
    py::array r = ScaleWide<Quality>(what, a, canvas, shape, position, size, window, background);
    if (!narrow) return r;
    // The drawing went into the int32 copy, so it is cast back into the caller's out with unsafe
    // casting, and out itself is returned.
    if (out && canvas && !canvas->is(*out)) {
        Numpy().attr("copyto")(*out, r, py::arg("casting") = "unsafe");
        return *out;
    }
    // Without out, the new int32 destination is narrowed back to the image's dtype. For example, a
    // uint16 image with shape=(10, 10) returns a uint16 (10, 10) array.
    return Narrow(r, from);
}

template <bool Quality>
py::array ScaleWide(const char* what, const py::array& a, std::optional<py::array> out,
                    std::optional<std::array<py::ssize_t, 2>> shape, std::array<int, 2> position,
                    std::array<int, 2> size, std::array<int, 4> window, double background)
{
    return Dispatch<true, true, true, true, false>(what, a, [&]<class T>() {
        // The destination is created inside the dispatch lambda, so each branch borrows it with
        // the element type T it was chosen for.
        py::array dst = Destination(what, a, out, shape);
        Borrowed2D<T> in(a);
        Borrowed2D<T> o(dst);
        // (row, column), (height, width) and (rows, columns) from Python; x, y, w, h for the toolkit.
        const Placement p{position[1], position[0], size[1], size[0], window[2], window[3], window[0], window[1]};
        // background is converted with static_cast, so an integer T drops its fraction. The
        // default 64.0 becomes 64 for every type listed.
        const T val0 = static_cast<T>(background);
        {
            // Both records borrow the buffers of a and dst, which stay referenced by this frame
            // while the GIL is released.
            py::gil_scoped_release nogil;
            if constexpr (Quality)
                lumen::MiseAEchelleSuperQualityReduction<T>(in.rec(), o.mutable_rec(), p.x, p.y, p.wn, p.hn, p.w0,
                                                            p.w1, p.h0, p.h1, val0);
            else
                lumen::MiseAEchelle<T>(in.rec(), o.mutable_rec(), p.x, p.y, p.wn, p.hn, p.w0, p.w1, p.h0, p.h1, val0);
        }
        // When out was given, this is the caller's own array, drawn into in place.
        return dst;
    });
}

// Axis selects the slice: 0 is a z plane, 1 a y plane, 2 an x plane. z_plane, y_plane and x_plane
// bind them in that order.
template <int Axis>
py::array NaturalPlane(const py::array& v, int index)
{
    CheckShape("plane", v, 3);
    RequireDtype<uchar>("plane", v);
    Borrowed3D<uchar> in(v);
    F2DTModel<uchar> r;
    {
        py::gil_scoped_release nogil;
        // The toolkit returns the plane as a new record, assigned to r while the GIL is released;
        // index is passed to it without a bounds check here.
        if constexpr (Axis == 0) r = lumen::GetZPlane(in.rec(), index);
        else if constexpr (Axis == 1) r = lumen::GetYPlane(in.rec(), index);
        else r = lumen::GetXPlane(in.rec(), index);
    }
    return ToNumpy(std::move(r));
}

py::array PlacePlane(const py::array& v, char axis, int index, std::array<py::ssize_t, 2> shape,
                     std::array<int, 2> size, std::array<int, 2> position)
{
    CheckShape("place_plane", v, 3);
    // pybind11 converts a one-character str to char. Any other letter, including an upper-case
    // one, is refused.
    if (axis != 'z' && axis != 'y' && axis != 'x') throw py::value_error("place_plane: axis is 'z', 'y' or 'x'");
    // The cap exists because the result record is sized with int dimensions. For example, 50000 x
    // 50000 = 2.5e9 exceeds 2147483647 and is refused.
    if (shape[0] < 1 || shape[1] < 1 || shape[0] * shape[1] > std::numeric_limits<std::int32_t>::max())
        throw py::value_error("place_plane: bad output shape");
    return Dispatch<true, true, true, true, true>("place_plane", v, [&]<class T>() {
        Borrowed3D<T> in(v);
        // The record takes width before height, so shape (h, w) becomes (w, h).
        F2DTModel<T> r(static_cast<int>(shape[1]), static_cast<int>(shape[0]));
        {
            py::gil_scoped_release nogil;
            // (height, width) and (row, column) from Python.
            if (axis == 'z') lumen::GetZPlane<T>(in.rec(), r, index, size[1], size[0], position[1], position[0]);
            else if (axis == 'y') lumen::GetYPlane<T>(in.rec(), r, index, size[1], size[0], position[1], position[0]);
            else lumen::GetXPlane<T>(in.rec(), r, index, size[1], size[0], position[1], position[0]);
        }
        return ToNumpy(std::move(r));
    });
}

// Validates the array and returns it unchanged, so a call can be nested directly inside a
// Borrowed2D constructor.
py::array U8(const char* what, const py::array& a)
{
    CheckShape(what, a, 2);
    RequireDtype<uchar>(what, a);
    return a;
}

F2DTModel<uchar> Sized(const char* what, std::array<py::ssize_t, 2> shape)
{
    // Same int32 cap as in place_plane, because the record's dimensions are int.
    if (shape[0] < 1 || shape[1] < 1 || shape[0] * shape[1] > std::numeric_limits<std::int32_t>::max())
        throw py::value_error(std::string(what) + ": bad output shape");
    F2DTModel<uchar> r(static_cast<int>(shape[1]), static_cast<int>(shape[0]));
    // The fill makes any pixel the toolkit call does not write read as 0. The product is taken in
    // int64, and the cap above keeps it within that range.
    std::fill_n(r.data, static_cast<std::int64_t>(r.W) * r.H, uchar(0));
    return r;
}

} // namespace

void BindGeometry(py::module_& m)
{
    // Starts with two new lines so that, appended to a one-line summary, it forms a separate
    // paragraph of the docstring.
    const char* place_summary = R"(

Nearest-neighbour sampling. Uncovered pixels of the window get background;
a copied value equal to it is stored one above.)";
    const char* place_params = R"(image : (H, W) ndarray of uint8, bool, uint16, int16, int32, float32 or float64
out : ndarray, optional
    The destination, drawn into in place: C-contiguous, writable, of the
    image's dtype.
shape : (int, int), optional
    Without out, the (height, width) of a new zero-filled destination.
position : (int, int)
    (row, column) of the destination where the source's top-left corner lands.
size : (int, int)
    (height, width) the source is scaled to; 0: the destination's; -k: the
    source's divided by k.
window : (int, int, int, int)
    (first row, last row, first column, last column) of the destination that
    is written; (0, -1, 0, -1): all of it.
background : float
    Level of the uncovered pixels of the window.
)";
    const char* place_returns = "ndarray\n    out, or the new array of shape.\n";
    const char* place_raises = "ValueError\n    When neither out nor shape is given, or out does not fit.\n";
    // The defaults are position (0, 0), size (0, 0), the whole window and background 64.0, so
    // scale(image, shape=s) scales the image over the whole new array.
    m.def("scale", &Scale<false>, py::arg("image"), py::arg("out") = py::none(), py::arg("shape") = py::none(),
          py::arg("position") = std::array<int, 2>{0, 0}, py::arg("size") = std::array<int, 2>{0, 0},
          py::arg("window") = std::array<int, 4>{0, -1, 0, -1}, py::arg("background") = 64.0,
          Doc(std::string("Scales a 2-D image into a window of another (C++: lumen::MiseAEchelle).") + place_summary,
              place_params, place_returns, place_raises)
              .c_str());
    m.def("scale_quality", &Scale<true>, py::arg("image"), py::arg("out") = py::none(), py::arg("shape") = py::none(),
          py::arg("position") = std::array<int, 2>{0, 0}, py::arg("size") = std::array<int, 2>{0, 0},
          py::arg("window") = std::array<int, 4>{0, -1, 0, -1}, py::arg("background") = 64.0,
          Doc(std::string("As scale, keeping thin details when reducing (C++: "
                          "lumen::MiseAEchelleSuperQualityReduction).") +
                  place_summary,
              place_params, place_returns, place_raises)
              .c_str());
    m.def(
        "fit_aspect",
        [](const py::array& a, std::array<py::ssize_t, 2> shape) {
            // U8 runs before Sized, so a wrong image is reported before a bad shape.
            Borrowed2D<uchar> in(U8("fit_aspect", a));
            F2DTModel<uchar> r = Sized("fit_aspect", shape);
            {
                py::gil_scoped_release nogil;
                lumen::MiseAEchelleAspectRatio(in.rec(), r);
            }
            return ToNumpy(std::move(r));
        },
        py::arg("image"), py::arg("shape"),
        Doc("Fits a uint8 image into a new image keeping its orientation (C++: lumen::MiseAEchelleAspectRatio).",
            "image : (H, W) ndarray of uint8 or bool\nshape : (int, int)\n    (height, width) of the result.\n",
            "ndarray\n    A new uint8 array of shape.\n")
            .c_str());
    m.def(
        "resample_volume",
        [](const py::array& v, std::array<py::ssize_t, 3> shape) {
            CheckShape("resample_volume", v, 3);
            RequireDtype<uchar>("resample_volume", v);
            if (shape[0] < 1 || shape[1] < 1 || shape[2] < 1) throw py::value_error("resample_volume: bad shape");
            Borrowed3D<uchar> in(v);
            F3DTModel<uchar> r;
            // The result is sized before the GIL is released, with the (Z, H, W) shape passed as
            // (W, H, Z).
            lumen::Resize(r, shape[2], shape[1], shape[0]);
            {
                py::gil_scoped_release nogil;
                lumen::MiseAEchelle(in.rec(), r);
            }
            return ToNumpy(std::move(r));
        },
        py::arg("volume"), py::arg("shape"),
        Doc("Nearest-neighbour resampling of a uint8 volume (C++: lumen::MiseAEchelle).",
            "volume : (Z, H, W) ndarray of uint8 or bool\nshape : (int, int, int)\n    (Z, H, W) of the result.\n",
            "ndarray\n    A new uint8 array of shape.\n")
            .c_str());
    m.def(
        "crop",
        [](const py::array& a, std::array<py::ssize_t, 2> shape, std::array<int, 2> start) {
            Borrowed2D<uchar> in(U8("crop", a));
            F2DTModel<uchar> r = Sized("crop", shape);
            {
                py::gil_scoped_release nogil;
                // start (row, column) is passed as (column, row); a negative start is passed to
                // the toolkit as it is.
                lumen::Crop(in.rec(), r, start[1], start[0]);
            }
            return ToNumpy(std::move(r));
        },
        py::arg("image"), py::arg("shape"), py::arg("start"),
        Doc("The part of a uint8 image of a given shape from a given corner (C++: lumen::Crop).",
            R"(image : (H, W) ndarray of uint8 or bool
shape : (int, int)
    (height, width) of the part.
start : (int, int)
    (row, column) of its top-left corner in the image; may be negative.
)",
            "ndarray\n    A new uint8 array of shape: image[r:r + h, c:c + w], 0 outside the image.\n")
            .c_str());
    m.def(
        "extract_quad",
        [](const py::array& a, std::array<py::ssize_t, 2> shape, std::array<std::array<int, 2>, 4> c) {
            Borrowed2D<uchar> in(U8("extract_quad", a));
            F2DTModel<uchar> r = Sized("extract_quad", shape);
            {
                py::gil_scoped_release nogil;
                // (row, column) corners from Python; (x, y) for the toolkit.
                lumen::Extract(in.rec(), r, c[0][1], c[0][0], c[1][1], c[1][0], c[2][1], c[2][0], c[3][1], c[3][0]);
            }
            return ToNumpy(std::move(r));
        },
        py::arg("image"), py::arg("shape"), py::arg("corners"),
        Doc("Resamples a quadrilateral of a uint8 image onto a new image (C++: lumen::Extract).",
            R"(image : (H, W) ndarray of uint8 or bool
shape : (int, int)
    (height, width) of the result.
corners : four (int, int)
    (row, column) of the top-left, top-right, bottom-left and bottom-right
    corners.
)",
            "ndarray\n    A new uint8 array of shape; 0 where the quadrilateral leaves the image.\n")
            .c_str());
    const char* plane_params = "volume : (Z, H, W) ndarray of uint8 or bool\n";
    m.def("z_plane", &NaturalPlane<0>, py::arg("volume"), py::arg("z"),
          Doc("Plane z of a uint8 volume (C++: lumen::GetZPlane).",
              std::string(plane_params) + "z : int\n", "ndarray\n    (H, W) uint8: volume[z].\n")
              .c_str());
    m.def("y_plane", &NaturalPlane<1>, py::arg("volume"), py::arg("y"),
          Doc("Plane y (a row of every page) of a uint8 volume (C++: lumen::GetYPlane).",
              std::string(plane_params) + "y : int\n", "ndarray\n    (Z, W) uint8: volume[:, y, :].\n")
              .c_str());
    m.def("x_plane", &NaturalPlane<2>, py::arg("volume"), py::arg("x"),
          Doc("Plane x (a column of every page) of a uint8 volume (C++: lumen::GetXPlane).",
              std::string(plane_params) + "x : int\n", "ndarray\n    (H, Z) uint8: volume[:, :, x].T.\n")
              .c_str());
    // The default size of (-1, -1) asks the toolkit to draw the plane at the result's own size.
    m.def("place_plane", &PlacePlane, py::arg("volume"), py::arg("axis"), py::arg("index"), py::arg("shape"),
          py::arg("size") = std::array<int, 2>{-1, -1}, py::arg("position") = std::array<int, 2>{0, 0},
          Doc("Draws one plane of a volume of any element type into a new image (C++: lumen::GetZPlane, GetYPlane, "
              "GetXPlane).",
              R"(volume : (Z, H, W) ndarray of uint8, uint16, int16, int32, float32, float64 or complex128
axis : str
    'z' shows x across and y down, 'y' shows z across and x down, 'x' shows y
    across and z down.
index : int
    The plane along axis.
shape : (int, int)
    (height, width) of the result.
size : (int, int)
    (height, width) the plane is drawn at; <= 0 means the result's own.
position : (int, int)
    (row, column) of the plane's top-left corner in the result.
)",
              "ndarray\n    A new array of shape in the volume's dtype; 0 outside the plane.\n")
              .c_str());
    const char* mirror_params = "image : (H, W) ndarray of uint8 or bool\n";
    m.def(
        "flip90",
        [](const py::array& a) {
            return Run2D<uchar, uchar>("flip90", U8("flip90", a), [](const auto& i, auto& r) {
                // Flip90's return value is not used; the lambda always reports success to Run2D.
                lumen::Flip90(i, r);
                return true;
            });
        },
        py::arg("image"),
        Doc("Mirror of a uint8 image about its main diagonal (C++: lumen::Flip90).", mirror_params,
            "ndarray\n    (W, H) uint8: image.T.\n")
            .c_str());
    m.def(
        "flipm90",
        [](const py::array& a) {
            return Run2D<uchar, uchar>("flipm90", U8("flipm90", a), [](const auto& i, auto& r) {
                // As with flip90, the toolkit's return value is ignored and success is reported.
                lumen::Flipm90(i, r);
                return true;
            });
        },
        py::arg("image"),
        Doc("Mirror of a uint8 image about its other diagonal (C++: lumen::Flipm90).", mirror_params,
            "ndarray\n    (W, H) uint8: image[::-1, ::-1].T.\n")
            .c_str());
    m.def(
        "parallax",
        [](const py::array& a, std::optional<std::array<int, 4>> rows, std::optional<std::array<int, 4>> cols,
           const std::optional<py::array>& out) {
            // Only the check matters here; the returned array is discarded and a itself goes to
            // Run2D.
            U8("parallax", a);
            // At least one of rows and cols must be given, and this is checked before any work is
            // done.
            if (!rows && !cols) throw py::value_error("parallax: give rows, cols or both");
            return IntoOut("parallax", Run2D<uchar, uchar>("parallax", a, [&](const auto& i, auto& r) {
                               // With both given, cols goes before rows in the combined call. With
                               // one given, only that band is passed to its single-axis warp.
                               if (rows && cols)
                                   return lumen::ParalaxeXY(i, r, (*cols)[0], (*cols)[1], (*cols)[2], (*cols)[3],
                                                            (*rows)[0], (*rows)[1], (*rows)[2], (*rows)[3]);
                               if (cols) return lumen::ParalaxeX(i, r, (*cols)[0], (*cols)[1], (*cols)[2], (*cols)[3]);
                               return lumen::ParalaxeY(i, r, (*rows)[0], (*rows)[1], (*rows)[2], (*rows)[3]);
                           }), out);
        },
        py::arg("image"), py::arg("rows") = py::none(), py::arg("cols") = py::none(), py::arg("out") = py::none(),
        DocOut("Parallax warp of a uint8 image by bands of rows and/or columns (C++: lumen::ParalaxeX, ParalaxeY, "
               "ParalaxeXY).",
               R"(image : (H, W) ndarray of uint8 or bool
rows : (int, int, int, int), optional
    (r0, r1, r2, r3): each column j shows the image stretched over the rows
    [r0, r1) in column 0, moving linearly to [r2, r3) at column W.
cols : (int, int, int, int), optional
    (c0, c1, c2, c3): each row i shows the image stretched over the columns
    [c0, c1) in row 0, moving linearly to [c2, c3) at row H.
)",
               "ndarray\n    (H, W) uint8; 0 outside the image.\n",
               "ValueError\n    When neither rows nor cols is given.\n")
            .c_str());
}
