// Box filters, box morphology and contours.
#include <optional>

#include "lumen/filters/box_filter.hpp"
#include "lumen/filters/box_morphology.hpp"
#include "lumen/filters/contours.hpp"
#include "lumen/filters/rank_morphology.hpp"
#include "ndarray_records.hpp"

using namespace lumenpy;

namespace {

py::object BoxMean(const py::array& a, int half_width, std::optional<int> half_height, std::optional<py::array> out)
{
    CheckShape("box_mean", a, 2);
    const int tvh = half_height.value_or(half_width);
    CheckNonNegative("box_mean", "half_width", std::int64_t{half_width});
    CheckNonNegative("box_mean", "half_height", std::int64_t{tvh});
    return DispatchSame<true, true, true, true, false>("box_mean", a, out, [&]<class T>() {
        return Run2D<T, T>("box_mean", a, [&](const auto& i, auto& r) { return lumen::BoxFilter<T>(i, r, half_width, tvh); });
    });
}

// The rectangle of the sliding extremes: an int n (n x n) or (height, width).
std::pair<int, int> RectSize(const char* what, const py::object& size)
{
    int h, w;
    if (py::isinstance<py::int_>(size)) {
        h = w = size.cast<int>();
    } else {
        const auto v = size.cast<std::vector<int>>();
        if (v.size() != 2) throw py::value_error(std::string(what) + ": size is n or (height, width)");
        h = v[0];
        w = v[1];
    }
    if (h < 1 || w < 1) throw py::value_error(std::string(what) + ": size must be positive");
    return {h, w};
}

// Sliding extremes: uint8, uint16, int32, float32, float64 natively; int16 as
// int32 and bool as uint8, given back in their own dtype.
template <int Op>
py::object Rank(const py::array& a, const py::object& size, std::optional<py::array> out)
{
    static const char* names[] = {"dilate", "erode", "opening", "closing"};
    const char* what = names[Op];
    CheckShape(what, a, 2);
    const auto [h, w] = RectSize(what, size);
    auto run = [&]<class T>() {
        return Run2D<T, T>(what, a, [&](const auto& i, auto& r) {
            if constexpr (Op == 0) return lumen::MaxFilter<T>(i, r, w, h);
            else if constexpr (Op == 1) return lumen::MinFilter<T>(i, r, w, h);
            else if constexpr (Op == 2) return lumen::OpeningFilter<T>(i, r, w, h);
            else return lumen::ClosingFilter<T>(i, r, w, h);
        });
    };
    if (ElemOf(a) == Elem::U16) return IntoOut(what, run.template operator()<std::uint16_t>(), out);
    return DispatchSame<true, true, true, true, false>(what, a, out, run);
}

const char* kRankDoc[] = {
    R"(Grey dilation: the maximum over a sliding rectangle (C++: lumen::MaxFilter).

As scipy.ndimage.maximum_filter / skimage.morphology.dilation with a
rectangle / cv2.dilate, with only the pixels inside the image counted at the
borders.

Parameters
----------
image : (H, W) ndarray of uint8, uint16, int16, int32, float32, float64 or bool
size : int or (int, int)
    The rectangle, n x n or (height, width); even sizes reach one pixel more
    before the centre than after it.
out : ndarray, optional
    Array of the image's shape and dtype to receive the result.

Returns
-------
ndarray
    The filtered image, of the image's shape and dtype. NaN samples are skipped.)",
    R"(Grey erosion: the minimum over a sliding rectangle (C++: lumen::MinFilter).

As scipy.ndimage.minimum_filter / skimage.morphology.erosion with a
rectangle / cv2.erode, with only the pixels inside the image counted.

Parameters
----------
image : (H, W) ndarray of uint8, uint16, int16, int32, float32, float64 or bool
size : int or (int, int)
    The rectangle, n x n or (height, width).
out : ndarray, optional
    Array of the image's shape and dtype to receive the result.

Returns
-------
ndarray
    The filtered image, of the image's shape and dtype.)",
    R"(Grey opening: erosion then dilation by the same rectangle (C++: lumen::OpeningFilter).

Removes bright details smaller than the rectangle; never brightens a pixel.

Parameters
----------
image : (H, W) ndarray of uint8, uint16, int16, int32, float32, float64 or bool
size : int or (int, int)
    The rectangle, n x n or (height, width).
out : ndarray, optional
    Array of the image's shape and dtype to receive the result.

Returns
-------
ndarray
    The opened image, of the image's shape and dtype.)",
    R"(Grey closing: dilation then erosion by the same rectangle (C++: lumen::ClosingFilter).

Fills dark details smaller than the rectangle; never darkens a pixel.

Parameters
----------
image : (H, W) ndarray of uint8, uint16, int16, int32, float32, float64 or bool
size : int or (int, int)
    The rectangle, n x n or (height, width).
out : ndarray, optional
    Array of the image's shape and dtype to receive the result.

Returns
-------
ndarray
    The closed image, of the image's shape and dtype.)"};

py::array Integral(const py::array& a)
{
    CheckShape("integral_image", a, 2);
    return Dispatch<true, true, true, true, false>("integral_image", a, [&]<class T>() {
        return Run2D<T, double>("integral_image", a, [](const auto& i, auto& r) { return lumen::IntegralImage<T>(i, r); });
    });
}

template <bool Max>
py::object Tiles(const py::array& a, int tx, int ty, std::optional<py::array> out)
{
    const char* what = Max ? "dilate_tiles" : "erode_tiles";
    CheckShape(what, a, 2);
    CheckPositive(what, "half_width", std::int64_t{tx});
    CheckNonNegative(what, "half_height", std::int64_t{ty});
    return DispatchSame<true, true, true, true, false>(what, a, out, [&]<class T>() {
        return Run2D<T, T>(what, a, [&](const auto& i, auto& r) {
            return Max ? lumen::DilationBox<T>(i, r, tx, ty) : lumen::ErosionBox<T>(i, r, tx, ty);
        });
    });
}

using PowerOp = bool (*)(const F2DTModel<uchar>&, F2DTModel<uchar>&, double, int, int);

void DefPower(py::module_& m, const char* name, PowerOp op, const char* doc)
{
    m.def(
        name,
        [name, op](const py::array& a, double power, int tvw, int tvh, std::optional<py::array> out) {
            CheckShape(name, a, 2);
            const Elem from = ElemOf(a);
            RequireDtype<uchar>(name, a);
            CheckPositive(name, "power", power);
            CheckNonNegative(name, "half_width", std::int64_t{tvw});
            CheckNonNegative(name, "half_height", std::int64_t{tvh});
            return IntoOut(name, Narrow(Run2D<uchar, uchar>(name, a, [&](const auto& i, auto& r) {
                                            return op(i, r, power, tvw, tvh);
                                        }), from),
                           out);
        },
        py::arg("image"), py::arg("power") = 6.0, py::arg("half_width") = 1, py::arg("half_height") = 0,
        py::arg("out") = py::none(), doc);
}

// 8-bit masks in 2-D and 3-D.
template <class F2, class F3>
py::array Mask(const char* what, const py::array& a, F2 f2, F3 f3)
{
    const Elem from = ElemOf(a);
    RequireDtype<uchar>(what, a);
    if (a.ndim() == 3) {
        CheckShape(what, a, 3);
        return Narrow(Run3D<uchar, uchar>(what, a, f3), from);
    }
    CheckShape(what, a, 2);
    return Narrow(Run2D<uchar, uchar>(what, a, f2), from);
}

} // namespace

void BindFilters(py::module_& m)
{
    m.def("box_mean", &BoxMean, py::arg("image"), py::arg("half_width"), py::arg("half_height") = py::none(),
          py::arg("out") = py::none(),
          R"(Mean over the (2*half_width+1) x (2*half_height+1) box centred on each pixel (C++: lumen::BoxFilter).

The box is cut at the image edges and divided by the pixels it covers.

Parameters
----------
image : (H, W) ndarray of uint8, uint16, int16, int32, float32 or float64
half_width : int
half_height : int, optional
    Defaults to half_width.
out : ndarray, optional
    Array of the image's shape and dtype to receive the result.

Returns
-------
ndarray
    The means in the image's dtype; integer means are truncated toward zero.)");
    m.def("dilate", &Rank<0>, py::arg("image"), py::arg("size") = 3, py::arg("out") = py::none(), kRankDoc[0]);
    m.def("erode", &Rank<1>, py::arg("image"), py::arg("size") = 3, py::arg("out") = py::none(), kRankDoc[1]);
    m.def("opening", &Rank<2>, py::arg("image"), py::arg("size") = 3, py::arg("out") = py::none(), kRankDoc[2]);
    m.def("closing", &Rank<3>, py::arg("image"), py::arg("size") = 3, py::arg("out") = py::none(), kRankDoc[3]);
    m.def("integral_image", &Integral, py::arg("image"),
          "Inclusive summed-area table in float64, of the image's own size (C++: lumen::IntegralImage).");
    m.def("dilate_tiles", &Tiles<true>, py::arg("image"), py::arg("half_width"), py::arg("half_height") = 0,
          py::arg("out") = py::none(),
          R"(Tile maximum over 2*half_width x 2*half_height tiles from the top-left corner (C++: lumen::DilationBox).

A block reduction, not a sliding filter (see dilate for that).

Parameters
----------
image : (H, W) ndarray of uint8, uint16, int16, int32, float32 or float64
half_width : int
half_height : int, optional
    0 takes half_width.
out : ndarray, optional
    Array of the image's shape and dtype to receive the result.

Returns
-------
ndarray
    The tile maxima, in the image's dtype.)");
    m.def("erode_tiles", &Tiles<false>, py::arg("image"), py::arg("half_width"), py::arg("half_height") = 0,
          py::arg("out") = py::none(),
          R"(Tile minimum over 2*half_width x 2*half_height tiles (C++: lumen::ErosionBox).

Parameters
----------
image : (H, W) ndarray of uint8, uint16, int16, int32, float32 or float64
half_width : int
half_height : int, optional
    0 takes half_width.
out : ndarray, optional
    Array of the image's shape and dtype to receive the result.

Returns
-------
ndarray
    The tile minima, in the image's dtype.)");
    DefPower(m, "pseudo_dilate", &lumen::PseudoDilatationBoxFilter,
             "Power-mean pseudo-dilatation of a uint8 image, tending to the box minimum (C++: "
             "lumen::PseudoDilatationBoxFilter).");
    DefPower(m, "pseudo_erode", &lumen::PseudoErosionBoxFilter,
             "Power-mean pseudo-erosion of a uint8 image, tending to the box maximum (C++: "
             "lumen::PseudoErosionBoxFilter).");
    DefPower(m, "pseudo_close", &lumen::PseudoFermetureBoxFilter,
             "Pseudo-dilatation then pseudo-erosion (C++: lumen::PseudoFermetureBoxFilter).");
    DefPower(m, "pseudo_open", &lumen::PseudoOuvertureBoxFilter,
             "Pseudo-erosion then pseudo-dilatation (C++: lumen::PseudoOuvertureBoxFilter).");

    m.def(
        "invert",
        [](const py::array& a, std::optional<py::array> out) {
            CheckShape("invert", a, 2);
            const Elem from = ElemOf(a);
            RequireDtype<uchar>("invert", a);
            return IntoOut("invert", Narrow(Run2D<uchar, uchar>("invert", a, [](const auto& i, auto& r) {
                                                return lumen::Inv(i, r);
                                            }), from),
                           out);
        },
        py::arg("image"), py::arg("out") = py::none(),
        "255 - image for a uint8 image, or the complement of a bool mask (C++: lumen::Inv); out= receives the result.");
    m.def(
        "contour",
        [](const py::array& a) {
            return Mask(
                "contour", a, [](const auto& i, auto& r) { return lumen::Contour(i, r); },
                [](const auto& i, auto& r) { return lumen::Contour(i, r); });
        },
        py::arg("mask"),
        R"(Object pixels (non-zero) with a background neighbour, as a 255/0 mask (C++: lumen::Contour).

2-D masks use the 8 neighbours by linear index (wrapping across row ends);
3-D masks the 26 neighbours inside the volume.)");
    m.def(
        "label_contour",
        [](const py::array& a, bool fat) {
            RequireDtype<int>("label_contour", a);
            if (a.ndim() == 3) {
                CheckShape("label_contour", a, 3);
                return Run3D<int, uchar>("label_contour", a,
                                         [fat](const auto& i, auto& r) { return lumen::Contour(i, r, fat); });
            }
            CheckShape("label_contour", a, 2);
            return Run2D<int, uchar>("label_contour", a,
                                     [fat](const auto& i, auto& r) { return lumen::Contour(i, r, fat); });
        },
        py::arg("labels"), py::arg("fat") = true,
        "Borders between labels of an int32 label image or volume (C++: lumen::Contour).");
    m.def(
        "contour_periodic",
        [](const py::array& a) {
            CheckShape("contour_periodic", a, 3);
            RequireDtype<uchar>("contour_periodic", a);
            return Run3D<uchar, uchar>("contour_periodic", a,
                                       [](const auto& i, auto& r) { return lumen::ContourPerioXY(i, r); });
        },
        py::arg("mask"), "3-D contour over the linear-index 26-neighbourhood (C++: lumen::ContourPerioXY).");
    m.def(
        "contour4",
        [](const py::array& a) {
            CheckShape("contour4", a, 2);
            RequireDtype<uchar>("contour4", a);
            return Run2D<uchar, uchar>("contour4", a, [](const auto& i, auto& r) { return lumen::GetContour(i, r); });
        },
        py::arg("mask"),
        "Object pixels with a background pixel among the 4 linear-index neighbours, rows 1 .. H-2 (C++: "
        "lumen::GetContour).");
    m.def(
        "frontier",
        [](const py::array& a) {
            return Mask(
                "frontier", a, [](const auto& i, auto& r) { return lumen::GetFrontier(i, r); },
                [](const auto& i, auto& r) { return lumen::GetFrontier(i, r); });
        },
        py::arg("mask"), "Pixels of value 255 with a neighbour of value 0 (C++: lumen::GetFrontier).");
    m.def(
        "frontier_out",
        [](const py::array& a) {
            return Mask(
                "frontier_out", a, [](const auto& i, auto& r) { return lumen::GetFrontierOut(i, r); },
                [](const auto& i, auto& r) { return lumen::GetFrontierOut(i, r); });
        },
        py::arg("mask"), "Pixels of value 0 with a neighbour of value 255 (C++: lumen::GetFrontierOut).");
}

// ---------------------------------------------------------------- smoothing

#include "lumen/filters/smoothing.hpp"
#include "lumen/geometry/blurs.hpp"

namespace {

py::array AdaptiveSmooth(const py::array& a, int half_size, int passes)
{
    CheckShape("adaptive_smooth", a, 2);
    CheckNonNegative("adaptive_smooth", "half_size", std::int64_t{half_size});
    CheckNonNegative("adaptive_smooth", "passes", std::int64_t{passes});
    return Dispatch<true, false, false, true, false>("adaptive_smooth", a, [&]<class T>() {
        return Run2D<T, T>("adaptive_smooth", a, [&](const auto& i, auto& r) {
            if constexpr (std::is_same_v<T, double>) {
                lumen::AutoAdaptativeSmoothFilter(i, r, passes, half_size);  // a refusal leaves the copy
                return true;
            } else {
                return lumen::AutoAdaptativeSmoothFilter(i, r, half_size, passes);
            }
        });
    });
}

// The in-place blurs work on a copy, so the caller's array is left as it was.
template <class Op>
py::array BlurCopy(const char* what, const py::array& a, Op op)
{
    CheckShape(what, a, 2);
    RequireDtype<uchar>(what, a);
    Borrowed2D<uchar> in(a);
    F2DTModel<uchar> r(in.rec());
    {
        py::gil_scoped_release nogil;
        op(r);
    }
    return ToNumpy(std::move(r));
}

} // namespace

void BindSmoothing(py::module_& m)
{
    m.def("adaptive_smooth", &AdaptiveSmooth, py::arg("image"), py::arg("half_size") = 1, py::arg("passes") = 1,
          R"(Edge-preserving smoothing of a uint8 or float64 image (C++: lumen::AutoAdaptativeSmoothFilter).

Each pass weights the box means by the inverse of the local variance:
M = box(X), G = 1 / ((box(X*X) - M*M) + 1), X = box(M*G) / box(G). uint8
results are truncated and clamped; passes 0 or half_size 0 return the
float64 input unchanged, negative values raise ValueError.)");
    m.def(
        "motion_blur",
        [](const py::array& a, int vx, int vy, int steps) {
            CheckPositive("motion_blur", "steps", std::int64_t{steps});
            return BlurCopy("motion_blur", a, [&](F2DTModel<uchar>& r) { lumen::MotionBlur(r, vx, vy, steps); });
        },
        py::arg("image"), py::arg("vx"), py::arg("vy"), py::arg("steps"),
        "Blends a uint8 image with copies shifted along (vx, vy), returning a new image (C++: lumen::MotionBlur).");
    m.def(
        "zoom_blur",
        [](const py::array& a, int x, int y, double scale, int steps) {
            CheckPositive("zoom_blur", "scale", scale);
            CheckPositive("zoom_blur", "steps", std::int64_t{steps});
            return BlurCopy("zoom_blur", a, [&](F2DTModel<uchar>& r) { lumen::ZoomBlur(r, x, y, scale, steps); });
        },
        py::arg("image"), py::arg("x"), py::arg("y"), py::arg("scale"), py::arg("steps"),
        "Blends a uint8 image with copies magnified about (x, y), returning a new image (C++: lumen::ZoomBlur).");
}
