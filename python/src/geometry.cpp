// Scaling, cropping, quadrilateral extraction, planes, mirrors and parallax.
#include <array>
#include <optional>

#include "lumen/geometry/planes.hpp"
#include "lumen/geometry/scaling.hpp"
#include "ndarray_records.hpp"

using namespace lumenpy;

namespace {

// The destination of a placing operation: the caller's `out` array, drawn
// into in place (it must be C-contiguous, writable and of the source's
// dtype), or a new zero-filled array of `shape`.
py::array Destination(const char* what, const py::array& src, const std::optional<py::array>& out,
                      const std::optional<std::array<py::ssize_t, 2>>& shape)
{
    if (out) {
        const py::array& o = *out;
        if (!o.dtype().equal(src.dtype())) throw py::value_error(std::string(what) + ": out must have the source's dtype");
        CheckShape(what, o, 2);
        if (!(o.flags() & py::array::c_style) || !o.writeable())
            throw py::value_error(std::string(what) + ": out must be C-contiguous and writable");
        return o;
    }
    if (!shape) throw py::value_error(std::string(what) + ": give out or shape");
    if ((*shape)[0] < 1 || (*shape)[1] < 1) throw py::value_error(std::string(what) + ": shape must be positive");
    py::array o(src.dtype(), std::vector<py::ssize_t>{(*shape)[0], (*shape)[1]});
    CheckShape(what, o, 2);
    std::memset(o.mutable_data(), 0, static_cast<std::size_t>(o.nbytes()));
    return o;
}

struct Placement {
    int x, y, wn, hn, w0, w1, h0, h1;
};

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
    const bool narrow = from == Elem::U16 || from == Elem::I16;
    std::optional<py::array> canvas = out;
    if (narrow && out && ElemOf(*out) == from)
        canvas = py::array::ensure(out->attr("astype")(Numpy().attr("int32")), py::array::c_style);
    py::array r = ScaleWide<Quality>(what, a, canvas, shape, position, size, window, background);
    if (!narrow) return r;
    if (out && canvas && !canvas->is(*out)) {
        Numpy().attr("copyto")(*out, r, py::arg("casting") = "unsafe");
        return *out;
    }
    return Narrow(r, from);
}

template <bool Quality>
py::array ScaleWide(const char* what, const py::array& a, std::optional<py::array> out,
                    std::optional<std::array<py::ssize_t, 2>> shape, std::array<int, 2> position,
                    std::array<int, 2> size, std::array<int, 4> window, double background)
{
    return Dispatch<true, true, true, true, false>(what, a, [&]<class T>() {
        py::array dst = Destination(what, a, out, shape);
        Borrowed2D<T> in(a);
        Borrowed2D<T> o(dst);
        // (row, column), (height, width) and (rows, columns) from Python; x, y, w, h for the toolkit.
        const Placement p{position[1], position[0], size[1], size[0], window[2], window[3], window[0], window[1]};
        const T val0 = static_cast<T>(background);
        {
            py::gil_scoped_release nogil;
            if constexpr (Quality)
                lumen::MiseAEchelleSuperQualityReduction<T>(in.rec(), o.mutable_rec(), p.x, p.y, p.wn, p.hn, p.w0,
                                                            p.w1, p.h0, p.h1, val0);
            else
                lumen::MiseAEchelle<T>(in.rec(), o.mutable_rec(), p.x, p.y, p.wn, p.hn, p.w0, p.w1, p.h0, p.h1, val0);
        }
        return dst;
    });
}

template <int Axis>
py::array NaturalPlane(const py::array& v, int index)
{
    CheckShape("plane", v, 3);
    RequireDtype<uchar>("plane", v);
    Borrowed3D<uchar> in(v);
    F2DTModel<uchar> r;
    {
        py::gil_scoped_release nogil;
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
    if (axis != 'z' && axis != 'y' && axis != 'x') throw py::value_error("place_plane: axis is 'z', 'y' or 'x'");
    if (shape[0] < 1 || shape[1] < 1 || shape[0] * shape[1] > std::numeric_limits<std::int32_t>::max())
        throw py::value_error("place_plane: bad output shape");
    return Dispatch<true, true, true, true, true>("place_plane", v, [&]<class T>() {
        Borrowed3D<T> in(v);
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

py::array U8(const char* what, const py::array& a)
{
    CheckShape(what, a, 2);
    RequireDtype<uchar>(what, a);
    return a;
}

F2DTModel<uchar> Sized(const char* what, std::array<py::ssize_t, 2> shape)
{
    if (shape[0] < 1 || shape[1] < 1 || shape[0] * shape[1] > std::numeric_limits<std::int32_t>::max())
        throw py::value_error(std::string(what) + ": bad output shape");
    F2DTModel<uchar> r(static_cast<int>(shape[1]), static_cast<int>(shape[0]));
    std::fill_n(r.data, static_cast<std::int64_t>(r.W) * r.H, uchar(0));
    return r;
}

} // namespace

void BindGeometry(py::module_& m)
{
    const char* place_doc = R"(

Draws the image into `out` (in place, returned) or into a new zero array of
`shape` (H, W). position (row, column) is where the source's top-left corner
lands, size (height, width) the size it is scaled to (0: the destination's;
-k: source / k), window (first row, last row, first column, last column) the
written part ((0, -1, 0, -1): all of it).
Uncovered pixels of the window get `background`; a copied value equal to it
is stored one above. Nearest-neighbour sampling.)";
    m.def("scale", &Scale<false>, py::arg("image"), py::arg("out") = py::none(), py::arg("shape") = py::none(),
          py::arg("position") = std::array<int, 2>{0, 0}, py::arg("size") = std::array<int, 2>{0, 0},
          py::arg("window") = std::array<int, 4>{0, -1, 0, -1}, py::arg("background") = 64.0,
          (std::string("Scales a 2-D image into a window of another (C++: lumen::MiseAEchelle).") + place_doc).c_str());
    m.def("scale_quality", &Scale<true>, py::arg("image"), py::arg("out") = py::none(), py::arg("shape") = py::none(),
          py::arg("position") = std::array<int, 2>{0, 0}, py::arg("size") = std::array<int, 2>{0, 0},
          py::arg("window") = std::array<int, 4>{0, -1, 0, -1}, py::arg("background") = 64.0,
          (std::string("As scale, keeping thin details when reducing (C++: "
                       "lumen::MiseAEchelleSuperQualityReduction).") +
           place_doc)
              .c_str());
    m.def(
        "fit_aspect",
        [](const py::array& a, std::array<py::ssize_t, 2> shape) {
            Borrowed2D<uchar> in(U8("fit_aspect", a));
            F2DTModel<uchar> r = Sized("fit_aspect", shape);
            {
                py::gil_scoped_release nogil;
                lumen::MiseAEchelleAspectRatio(in.rec(), r);
            }
            return ToNumpy(std::move(r));
        },
        py::arg("image"), py::arg("shape"),
        "Fits a uint8 image into a new (H, W) image keeping its orientation (C++: lumen::MiseAEchelleAspectRatio).");
    m.def(
        "resample_volume",
        [](const py::array& v, std::array<py::ssize_t, 3> shape) {
            CheckShape("resample_volume", v, 3);
            RequireDtype<uchar>("resample_volume", v);
            if (shape[0] < 1 || shape[1] < 1 || shape[2] < 1) throw py::value_error("resample_volume: bad shape");
            Borrowed3D<uchar> in(v);
            F3DTModel<uchar> r;
            lumen::Resize(r, shape[2], shape[1], shape[0]);
            {
                py::gil_scoped_release nogil;
                lumen::MiseAEchelle(in.rec(), r);
            }
            return ToNumpy(std::move(r));
        },
        py::arg("volume"), py::arg("shape"),
        "Nearest-neighbour resampling of a uint8 volume to shape (Z, H, W) (C++: lumen::MiseAEchelle).");
    m.def(
        "crop",
        [](const py::array& a, std::array<py::ssize_t, 2> shape, int x, int y) {
            Borrowed2D<uchar> in(U8("crop", a));
            F2DTModel<uchar> r = Sized("crop", shape);
            {
                py::gil_scoped_release nogil;
                lumen::Crop(in.rec(), r, x, y);
            }
            return ToNumpy(std::move(r));
        },
        py::arg("image"), py::arg("shape"), py::arg("x"), py::arg("y"),
        "The (H, W) part of a uint8 image whose top-left corner is (x, y); 0 outside the image (C++: lumen::Crop).");
    m.def(
        "extract_quad",
        [](const py::array& a, std::array<py::ssize_t, 2> shape, std::array<std::array<int, 2>, 4> c) {
            Borrowed2D<uchar> in(U8("extract_quad", a));
            F2DTModel<uchar> r = Sized("extract_quad", shape);
            {
                py::gil_scoped_release nogil;
                lumen::Extract(in.rec(), r, c[0][0], c[0][1], c[1][0], c[1][1], c[2][0], c[2][1], c[3][0], c[3][1]);
            }
            return ToNumpy(std::move(r));
        },
        py::arg("image"), py::arg("shape"), py::arg("corners"),
        "Resamples the quadrilateral ((x0,y0) top-left, (x1,y1) top-right, (x2,y2) bottom-left, (x3,y3) "
        "bottom-right) of a uint8 image onto a new (H, W) image (C++: lumen::Extract).");
    m.def("z_plane", &NaturalPlane<0>, py::arg("volume"), py::arg("z"),
          "Plane z of a uint8 volume as an (H, W) image (C++: lumen::GetZPlane).");
    m.def("y_plane", &NaturalPlane<1>, py::arg("volume"), py::arg("y"),
          "Plane y of a uint8 volume as a (Z, W) image (C++: lumen::GetYPlane).");
    m.def("x_plane", &NaturalPlane<2>, py::arg("volume"), py::arg("x"),
          "Plane x of a uint8 volume as an (H, Z) image (C++: lumen::GetXPlane).");
    m.def("place_plane", &PlacePlane, py::arg("volume"), py::arg("axis"), py::arg("index"), py::arg("shape"),
          py::arg("size") = std::array<int, 2>{-1, -1}, py::arg("position") = std::array<int, 2>{0, 0},
          R"(Draws one plane of a volume of any element type into a new (H, W) image (C++: lumen::GetZPlane, GetYPlane, GetXPlane).

axis 'z' shows x across and y down, 'y' shows z across and x down, 'x' shows
y across and z down; size (height, width) <= 0 means the output's own, position
(row, column) the plane's top-left corner; 0 outside.)");
    m.def(
        "flip90",
        [](const py::array& a) {
            return Run2D<uchar, uchar>("flip90", U8("flip90", a), [](const auto& i, auto& r) {
                lumen::Flip90(i, r);
                return true;
            });
        },
        py::arg("image"), "Mirror of a uint8 image about its main diagonal (C++: lumen::Flip90).");
    m.def(
        "flipm90",
        [](const py::array& a) {
            return Run2D<uchar, uchar>("flipm90", U8("flipm90", a), [](const auto& i, auto& r) {
                lumen::Flipm90(i, r);
                return true;
            });
        },
        py::arg("image"), "Mirror of a uint8 image about its other diagonal (C++: lumen::Flipm90).");
    m.def(
        "parallax",
        [](const py::array& a, std::optional<std::array<int, 4>> xs, std::optional<std::array<int, 4>> ys) {
            U8("parallax", a);
            if (!xs && !ys) throw py::value_error("parallax: give xs, ys or both");
            return Run2D<uchar, uchar>("parallax", a, [&](const auto& i, auto& r) {
                if (xs && ys)
                    return lumen::ParalaxeXY(i, r, (*xs)[0], (*xs)[1], (*xs)[2], (*xs)[3], (*ys)[0], (*ys)[1],
                                             (*ys)[2], (*ys)[3]);
                if (xs) return lumen::ParalaxeX(i, r, (*xs)[0], (*xs)[1], (*xs)[2], (*xs)[3]);
                return lumen::ParalaxeY(i, r, (*ys)[0], (*ys)[1], (*ys)[2], (*ys)[3]);
            });
        },
        py::arg("image"), py::arg("xs") = py::none(), py::arg("ys") = py::none(),
        "Parallax warp of a uint8 image by bands (x0, x1, x2, x3) and/or (y0, y1, y2, y3) (C++: lumen::ParalaxeX, "
        "ParalaxeY, ParalaxeXY).");
}
