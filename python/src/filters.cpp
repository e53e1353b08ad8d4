// Box filters, box morphology and contours.
#include <array>
#include <optional>

#include "lumen/filters/box_filter.hpp"
#include "lumen/filters/box_morphology.hpp"
#include "lumen/filters/contours.hpp"
#include "lumen/filters/rank_morphology.hpp"
#include "docs.hpp"
#include "ndarray_records.hpp"

using namespace lumenpy;

namespace {

// Half-sizes of a box, (rows, columns): an int r for (r, r) or a pair (rh, rw).
std::pair<int, int> Radius(const char* what, const py::object& radius)
{
    // An int r gives (r, r); any other object must convert to a sequence of ints. For example,
    // radius=3 gives (3, 3) and radius=(2, 5) gives rows 2 and columns 5.
    int rh, rw;
    if (py::isinstance<py::int_>(radius)) {
        rh = rw = radius.cast<int>();
    } else {
        std::vector<int> v;
        try {
            // A value that cannot convert to a list of ints raises a pybind11 cast_error. That
            // error is caught here and reported with the same wording as a pair of the wrong
            // length, so the caller sees one message for either mistake.
            v = radius.cast<std::vector<int>>();
        } catch (const py::cast_error&) {
            Refuse(what, "radius", "is an int r or a pair (rows, columns) of ints");
        }
        // A sequence such as (1, 2, 3) or (4,) converts without error but has the wrong length, so
        // it is rejected here.
        if (v.size() != 2) Refuse(what, "radius", "is an int r or a pair (rows, columns) of ints");
        rh = v[0];
        rw = v[1];
    }
    // Both half-sizes are checked only after parsing, so a negative int r and a pair holding one
    // negative entry fail at the same point. Zero passes; the values are widened to int64 for the
    // shared check.
    CheckNonNegative(what, "radius", std::int64_t{rh});
    CheckNonNegative(what, "radius", std::int64_t{rw});
    return {rh, rw};
}

// The image's shape is checked before the radius is parsed, so a wrong-rank image is reported even
// when the radius is also bad.
py::object BoxMean(const py::array& a, const py::object& radius, std::optional<py::array> out)
{
    CheckShape("box_mean", a, 2);
    const auto [rh, rw] = Radius("box_mean", radius);
    // The toolkit takes the column half-size first, so (rh, rw) is passed as (rw, rh). For
    // example, radius=(1, 2) calls BoxFilter(i, r, 2, 1).
    return DispatchSame<true, true, true, true, false>("box_mean", a, out, [&]<class T>() {
        return Run2D<T, T>("box_mean", a, [&](const auto& i, auto& r) { return lumen::BoxFilter<T>(i, r, rw, rh); });
    });
}

// The rectangle of the sliding extremes: an int n (n x n) or (height, width).
std::pair<int, int> RectSize(const char* what, const py::object& size)
{
    // Unlike Radius, this parser has no try/catch. An argument that is neither an int nor a
    // sequence of ints leaves as pybind11's own cast error, not as the ValueError raised below.
    int h, w;
    if (py::isinstance<py::int_>(size)) {
        h = w = size.cast<int>();
    } else {
        const auto v = size.cast<std::vector<int>>();
        if (v.size() != 2) throw py::value_error(std::string(what) + ": size is n or (height, width)");
        h = v[0];
        w = v[1];
    }
    // Sizes start at 1, while Radius accepts 0. For example, size=0 or (3, 0) is rejected here,
    // and size=4 gives (4, 4).
    if (h < 1 || w < 1) throw py::value_error(std::string(what) + ": size must be positive");
    return {h, w};
}

// Sliding extremes: uint8, uint16, int32, float32, float64 natively; int16 as
// int32 and bool as uint8, given back in their own dtype.
template <int Op>
py::object Rank(const py::array& a, const py::object& size, std::optional<py::array> out)
{
    // The array is indexed by Op, so its order must match the if-constexpr chain below and the
    // Rank<0> to Rank<3> bindings: 0 dilate, 1 erode, 2 opening, 3 closing.
    static const char* names[] = {"dilate", "erode", "opening", "closing"};
    const char* what = names[Op];
    CheckShape(what, a, 2);
    const auto [h, w] = RectSize(what, size);
    auto run = [&]<class T>() {
        return Run2D<T, T>(what, a, [&](const auto& i, auto& r) {
            // As in BoxMean, width is passed before height, so size=(2, 5) reaches the toolkit as
            // w=5, h=2.
            if constexpr (Op == 0) return lumen::MaxFilter<T>(i, r, w, h);
            else if constexpr (Op == 1) return lumen::MinFilter<T>(i, r, w, h);
            else if constexpr (Op == 2) return lumen::OpeningFilter<T>(i, r, w, h);
            else return lumen::ClosingFilter<T>(i, r, w, h);
        });
    };
    // uint16 takes an explicit native instantiation here, and its result goes straight to IntoOut
    // instead of through DispatchSame. The other element types follow the dispatch on the next
    // line.
    if (ElemOf(a) == Elem::U16) return IntoOut(what, run.template operator()<std::uint16_t>(), out);
    return DispatchSame<true, true, true, true, false>(what, a, out, run);
}

// The docstring of a sliding-extreme filter.
std::string RankDoc(const char* summary)
{
    // The image and size entries are shared by all four sliding-extreme bindings; DocOut appends
    // the out= parameter and its ValueError.
    return DocOut(summary, R"(image : (H, W) ndarray of uint8, uint16, int16, int32, float32, float64 or bool
size : int or (int, int)
    The rectangle, n x n or (height, width); even sizes reach one pixel more
    before the centre than after it.
)",
                  R"(ndarray
    The filtered image, of the image's shape and dtype. Only the pixels inside
    the image count at the borders; NaN samples are skipped.
)");
}

// The table is float64 whatever the input's element type, because of Run2D<T, double>. The result
// therefore comes from Dispatch and is then handed to IntoOut, rather than going through
// DispatchSame as the same-dtype filters above do.
py::object Integral(const py::array& a, std::optional<py::array> out)
{
    CheckShape("integral_image", a, 2);
    return IntoOut("integral_image", Dispatch<true, true, true, true, false>("integral_image", a, [&]<class T>() {
        return Run2D<T, double>("integral_image", a, [](const auto& i, auto& r) { return lumen::IntegralImage<T>(i, r); });
    }), out);
}

// Max selects dilate_tiles (tile maximum) or erode_tiles (tile minimum), and sets the name used in
// every message.
template <bool Max>
py::object Tiles(const py::array& a, const py::object& radius, std::optional<py::array> out)
{
    const char* what = Max ? "dilate_tiles" : "erode_tiles";
    CheckShape(what, a, 2);
    const auto [ty, tx] = Radius(what, radius);
    // A column half-size of 0 is refused here, while a row half-size of 0 passes on to the
    // toolkit. For example, radius=0 and (3, 0) fail, and (0, 3) is accepted.
    if (tx < 1) Refuse(what, "radius", "must give tiles at least 2 columns wide");
    return DispatchSame<true, true, true, true, false>(what, a, out, [&]<class T>() {
        return Run2D<T, T>(what, a, [&](const auto& i, auto& r) {
            // Max is a compile-time constant, but the plain ternary still instantiates both
            // toolkit calls for each T. Columns (tx) go before rows (ty).
            return Max ? lumen::DilationBox<T>(i, r, tx, ty) : lumen::ErosionBox<T>(i, r, tx, ty);
        });
    });
}

using PowerOp = bool (*)(const F2DTModel<uchar>&, F2DTModel<uchar>&, double, int, int);

// Registers one of the four power-mean bindings, whose toolkit functions share the PowerOp
// signature. The lambda captures name and op by value, so each registered function keeps its own
// operation and message prefix.
void DefPower(py::module_& m, const char* name, PowerOp op, const char* summary)
{
    const std::string doc = DocOut(summary, R"(image : (H, W) ndarray of uint8 or bool
power : float
    Exponent of the power mean, above 0; the larger, the closer to the box
    extreme.
radius : int or (int, int)
    Half-sizes (rows, columns), 0 or more: the box spans 2 * rh + 1 rows and
    2 * rw + 1 columns (a column half-size of 0 counts as 1, a row half-size
    of 0 as the column one).
)",
                                   R"(ndarray
    The filtered image, of the image's shape and dtype.
)");
    m.def(
        name,
        [name, op](const py::array& a, double power, const py::object& radius, std::optional<py::array> out) {
            CheckShape(name, a, 2);
            // The input's element kind is read before the uint8 requirement is applied, so that
            // Narrow can give the result back in the caller's dtype, for example a bool mask in
            // and a bool mask out.
            const Elem from = ElemOf(a);
            RequireDtype<uchar>(name, a);
            // power must be strictly above 0; the default is 6.0. radius is parsed after it, so a
            // bad power is reported first.
            CheckPositive(name, "power", power);
            const auto [tvh, tvw] = Radius(name, radius);
            return IntoOut(name, Narrow(Run2D<uchar, uchar>(name, a, [&](const auto& i, auto& r) {
                                            // op receives the column half-size before the row one,
                                            // matching the PowerOp parameter order (power, then
                                            // two ints).
                                            return op(i, r, power, tvw, tvh);
                                        }), from),
                           out);
        },
        py::arg("image"), py::arg("power") = 6.0, py::arg("radius") = 1,
        py::arg("out") = py::none(), doc.c_str());
}

// 8-bit masks in 2-D and 3-D.
template <class F2, class F3>
py::object Mask(const char* what, const py::array& a, const std::optional<py::array>& out, F2 f2, F3 f3)
{
    // As in the power filters, the original element kind is kept for Narrow before the uint8
    // requirement.
    const Elem from = ElemOf(a);
    RequireDtype<uchar>(what, a);
    // Only a 3-D array takes the volume path. Every other rank, such as 1-D or 4-D, falls to the
    // 2-D path and is refused by its shape check.
    if (a.ndim() == 3) {
        CheckShape(what, a, 3);
        // f2 and f3 are separate callables so that each can be instantiated for its own record
        // dimension, even when both call the same overloaded toolkit name.
        return IntoOut(what, Narrow(Run3D<uchar, uchar>(what, a, f3), from), out);
    }
    CheckShape(what, a, 2);
    return IntoOut(what, Narrow(Run2D<uchar, uchar>(what, a, f2), from), out);
}

// The docstring of a mask operation on 2-D and 3-D masks.
std::string MaskDoc(const char* summary, const char* mask = "(H, W) or (Z, H, W) ndarray of uint8 or bool")
{
    // The mask description can be overridden for operations that accept only 2-D or only 3-D
    // masks, as contour4 and contour_periodic do.
    return DocOut(summary, std::string("mask : ") + mask + "\n    0 is background, any other value the object.\n",
                  "ndarray\n    A 255 / 0 mask of the mask's shape (a bool mask for a bool input).\n");
}

} // namespace

// Binds the box, rank, tile, power-mean, inversion and contour functions. Every docstring is
// assembled with Doc or DocOut, so the out= entry and its ValueError come from the shared text.
void BindFilters(py::module_& m)
{
    // radius has no default here, while the rank filters default size to 3.
    m.def("box_mean", &BoxMean, py::arg("image"), py::arg("radius"), py::arg("out") = py::none(),
          DocOut(R"(Mean over the box of half-sizes radius centred on each pixel (C++: lumen::BoxFilter).

The box is cut at the image edges and divided by the pixels it covers.)",
                 R"(image : (H, W) ndarray of uint8, uint16, int16, int32, float32 or float64
radius : int or (int, int)
    Half-sizes (rows, columns), 0 or more: the box spans 2 * rh + 1 rows and
    2 * rw + 1 columns; an int r is (r, r).
)",
                 R"(ndarray
    The means in the image's shape and dtype; integer means are truncated
    toward zero.
)").c_str());
    // The four rank bindings differ only in Op, which must agree with the names table inside Rank.
    m.def("dilate", &Rank<0>, py::arg("image"), py::arg("size") = 3, py::arg("out") = py::none(),
          RankDoc(R"(Grey dilation: the maximum over a sliding rectangle (C++: lumen::MaxFilter).

As scipy.ndimage.maximum_filter / skimage.morphology.dilation with a
rectangle / cv2.dilate.)").c_str());
    m.def("erode", &Rank<1>, py::arg("image"), py::arg("size") = 3, py::arg("out") = py::none(),
          RankDoc(R"(Grey erosion: the minimum over a sliding rectangle (C++: lumen::MinFilter).

As scipy.ndimage.minimum_filter / skimage.morphology.erosion with a
rectangle / cv2.erode.)").c_str());
    m.def("opening", &Rank<2>, py::arg("image"), py::arg("size") = 3, py::arg("out") = py::none(),
          RankDoc(R"(Grey opening: erosion then dilation by the same rectangle (C++: lumen::OpeningFilter).

Removes bright details smaller than the rectangle; never brightens a pixel.
As skimage.morphology.opening / cv2.morphologyEx(MORPH_OPEN).)").c_str());
    m.def("closing", &Rank<3>, py::arg("image"), py::arg("size") = 3, py::arg("out") = py::none(),
          RankDoc(R"(Grey closing: dilation then erosion by the same rectangle (C++: lumen::ClosingFilter).

Fills dark details smaller than the rectangle; never darkens a pixel.
As skimage.morphology.closing / cv2.morphologyEx(MORPH_CLOSE).)").c_str());
    m.def("integral_image", &Integral, py::arg("image"), py::arg("out") = py::none(),
          DocOut("Inclusive summed-area table in float64, of the image's own size (C++: lumen::IntegralImage).",
                 "image : (H, W) ndarray of uint8, uint16, int16, int32, float32 or float64\n",
                 "ndarray\n    (H, W) float64: entry (r, c) is the sum of image[:r + 1, :c + 1].\n")
              .c_str());
    // Shared by dilate_tiles and erode_tiles so that their radius rules are described once.
    const char* tiles_params = R"(image : (H, W) ndarray of uint8, uint16, int16, int32, float32 or float64
radius : int or (int, int)
    Half-sizes (rows, columns) of the tiles, which are 2 * rh x 2 * rw; the
    columns' 1 or more, the rows' 0 or more (0 takes the columns').
)";
    m.def("dilate_tiles", &Tiles<true>, py::arg("image"), py::arg("radius"),
          py::arg("out") = py::none(),
          DocOut(R"(Tile maximum over 2*rh x 2*rw tiles laid from the top-left corner (C++: lumen::DilationBox).

A block reduction, not a sliding filter (see dilate for that).)",
                 tiles_params, "ndarray\n    Each pixel set to its tile's maximum, in the image's shape and dtype.\n")
              .c_str());
    m.def("erode_tiles", &Tiles<false>, py::arg("image"), py::arg("radius"),
          py::arg("out") = py::none(),
          DocOut("Tile minimum over 2*rh x 2*rw tiles laid from the top-left corner (C++: lumen::ErosionBox).", tiles_params,
                 "ndarray\n    Each pixel set to its tile's minimum, in the image's shape and dtype.\n")
              .c_str());
    // All four power-mean bindings register through DefPower, which supplies the parameter text
    // and the defaults power=6.0 and radius=1.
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

    // As in DefPower, the element kind is captured before RequireDtype so that a bool input comes
    // back as bool through Narrow.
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
        DocOut("255 - image for a uint8 image, or the complement of a bool mask (C++: lumen::Inv).",
               "image : (H, W) ndarray of uint8 or bool\n",
               "ndarray\n    The inverted image, of the image's shape and dtype.\n")
            .c_str());
    m.def(
        "contour",
        [](const py::array& a, std::optional<py::array> out) {
            // The same lumen::Contour name appears in both lambdas. Overload resolution picks the
            // 2-D or 3-D version from the record type that Mask passes to each.
            return Mask(
                "contour", a, out, [](const auto& i, auto& r) { return lumen::Contour(i, r); },
                [](const auto& i, auto& r) { return lumen::Contour(i, r); });
        },
        py::arg("mask"), py::arg("out") = py::none(),
        MaskDoc(R"(Object pixels (non-zero) with a background neighbour, as a 255/0 mask (C++: lumen::Contour).

2-D masks use the 8 neighbours by linear index (wrapping across row ends);
3-D masks the 26 neighbours inside the volume.)")
            .c_str());
    m.def(
        "label_contour",
        [](const py::array& a, bool fat, std::optional<py::array> out) {
            // The dtype is checked before the rank branch, so a wrong dtype is reported regardless
            // of dimension. The output is uint8 (Run2D/Run3D<int, uchar>) and is not narrowed back
            // to the input type.
            RequireDtype<int>("label_contour", a);
            if (a.ndim() == 3) {
                CheckShape("label_contour", a, 3);
                // fat is captured by value and passed to the toolkit as its third argument.
                return IntoOut("label_contour", Run3D<int, uchar>("label_contour", a, [fat](const auto& i, auto& r) {
                                   return lumen::Contour(i, r, fat);
                               }), out);
            }
            CheckShape("label_contour", a, 2);
            return IntoOut("label_contour", Run2D<int, uchar>("label_contour", a, [fat](const auto& i, auto& r) {
                               return lumen::Contour(i, r, fat);
                           }), out);
        },
        py::arg("labels"), py::arg("fat") = true, py::arg("out") = py::none(),
        DocOut("Borders between labels of an int32 label image or volume (C++: lumen::Contour).",
               R"(labels : (H, W) or (Z, H, W) ndarray of int32, uint16 or int16
fat : bool
    True marks the pixels on both sides of a border, False one side only.
)",
               "ndarray\n    A uint8 255 / 0 mask of the labels' shape.\n")
            .c_str());
    m.def(
        "contour_periodic",
        [](const py::array& a, std::optional<py::array> out) {
            // Only volumes are accepted, and the rank is checked before the dtype.
            CheckShape("contour_periodic", a, 3);
            RequireDtype<uchar>("contour_periodic", a);
            return IntoOut("contour_periodic", Run3D<uchar, uchar>("contour_periodic", a, [](const auto& i, auto& r) {
                               return lumen::ContourPerioXY(i, r);
                           }), out);
        },
        py::arg("mask"), py::arg("out") = py::none(),
        MaskDoc("3-D contour over the linear-index 26-neighbourhood (C++: lumen::ContourPerioXY).",
                "(Z, H, W) ndarray of uint8 or bool")
            .c_str());
    m.def(
        "contour4",
        [](const py::array& a, std::optional<py::array> out) {
            // A 2-D-only contour, which is why MaskDoc receives a 2-D mask description.
            CheckShape("contour4", a, 2);
            RequireDtype<uchar>("contour4", a);
            return IntoOut("contour4", Run2D<uchar, uchar>("contour4", a, [](const auto& i, auto& r) {
                               return lumen::GetContour(i, r);
                           }), out);
        },
        py::arg("mask"), py::arg("out") = py::none(),
        MaskDoc("Object pixels with a background pixel among the 4 linear-index neighbours, rows 1 .. H-2 (C++: "
                "lumen::GetContour).",
                "(H, W) ndarray of uint8 or bool")
            .c_str());
    m.def(
        "frontier",
        [](const py::array& a, std::optional<py::array> out) {
            // frontier and frontier_out use Mask just as contour does, so each accepts 2-D and 3-D
            // masks.
            return Mask(
                "frontier", a, out, [](const auto& i, auto& r) { return lumen::GetFrontier(i, r); },
                [](const auto& i, auto& r) { return lumen::GetFrontier(i, r); });
        },
        py::arg("mask"), py::arg("out") = py::none(),
        MaskDoc("Pixels of value 255 with a neighbour of value 0 (C++: lumen::GetFrontier).").c_str());
    m.def(
        "frontier_out",
        [](const py::array& a, std::optional<py::array> out) {
            return Mask(
                "frontier_out", a, out, [](const auto& i, auto& r) { return lumen::GetFrontierOut(i, r); },
                [](const auto& i, auto& r) { return lumen::GetFrontierOut(i, r); });
        },
        py::arg("mask"), py::arg("out") = py::none(),
        MaskDoc("Pixels of value 0 with a neighbour of value 255 (C++: lumen::GetFrontierOut).").c_str());
}

// ---------------------------------------------------------------- smoothing

#include "lumen/filters/smoothing.hpp"
#include "lumen/geometry/blurs.hpp"

namespace {

// half_size and passes may be 0, and only negative values are refused, before any dispatch.
py::object AdaptiveSmooth(const py::array& a, int half_size, int passes, std::optional<py::array> out)
{
    CheckShape("adaptive_smooth", a, 2);
    CheckNonNegative("adaptive_smooth", "half_size", std::int64_t{half_size});
    CheckNonNegative("adaptive_smooth", "passes", std::int64_t{passes});
    return IntoOut("adaptive_smooth", Dispatch<true, false, false, true, false>("adaptive_smooth", a, [&]<class T>() {
        return Run2D<T, T>("adaptive_smooth", a, [&](const auto& i, auto& r) {
            // The float64 call passes passes before half_size, while the other branch passes
            // half_size before passes. The float64 branch discards the call's return value and
            // reports success.
            if constexpr (std::is_same_v<T, double>) {
                lumen::AutoAdaptativeSmoothFilter(i, r, passes, half_size);  // a refusal leaves the copy
                return true;
            } else {
                return lumen::AutoAdaptativeSmoothFilter(i, r, half_size, passes);
            }
        });
    }), out);
}

// The in-place blurs work on a copy, so the caller's array is left as it was.
template <class Op>
py::object BlurCopy(const char* what, const py::array& a, const std::optional<py::array>& out, Op op)
{
    // The shape is checked before the dtype; both checks run before any copy is made.
    CheckShape(what, a, 2);
    RequireDtype<uchar>(what, a);
    Borrowed2D<uchar> in(a);
    // r is built from the borrowed record and op changes only r. That is what keeps the caller's
    // array, in, unchanged.
    F2DTModel<uchar> r(in.rec());
    {
        // The GIL is released just for op, which touches only the C++ record r. Python objects are
        // used again only after the scope ends.
        py::gil_scoped_release nogil;
        op(r);
    }
    // The modified copy is turned into an array and then placed into out when one is given.
    return IntoOut(what, ToNumpy(std::move(r)), out);
}

} // namespace

// Binds adaptive_smooth and the two blurs; the blurs share blur_returns and both go through
// BlurCopy.
void BindSmoothing(py::module_& m)
{
    m.def("adaptive_smooth", &AdaptiveSmooth, py::arg("image"), py::arg("half_size") = 1, py::arg("passes") = 1,
          py::arg("out") = py::none(),
          DocOut(R"(Edge-preserving smoothing of a uint8 or float64 image (C++: lumen::AutoAdaptativeSmoothFilter).

Each pass weights the box means by the inverse of the local variance:
M = box(X), G = 1 / ((box(X*X) - M*M) + 1), X = box(M*G) / box(G).)",
                 R"(image : (H, W) ndarray of uint8, bool or float64
half_size : int
    Half-size of the boxes, 0 or more.
passes : int
    Number of passes, 0 or more.
)",
                 R"(ndarray
    The smoothed image, uint8 (also for bool) or float64: uint8 results are
    truncated and clamped; passes 0 or half_size 0 return a float64 input
    unchanged.
)",
                 "ValueError\n    For a negative half_size or passes.\n")
              .c_str());
    const char* blur_returns = "ndarray\n    A new uint8 (H, W) image (a bool input is taken as 0 / 255); the input is left as it was.\n";
    m.def(
        "motion_blur",
        [](const py::array& a, std::array<int, 2> shift, int steps, std::optional<py::array> out) {
            // steps is checked before BlurCopy looks at the image, so steps=0 is reported even for
            // an image of the wrong type.
            CheckPositive("motion_blur", "steps", std::int64_t{steps});
            return BlurCopy("motion_blur", a, out,
                            [&](F2DTModel<uchar>& r) { lumen::MotionBlur(r, shift[1], shift[0], steps); });
        },
        py::arg("image"), py::arg("shift"), py::arg("steps"), py::arg("out") = py::none(),
        DocOut("Blends a uint8 image with copies shifted along a direction (C++: lumen::MotionBlur).",
               R"(image : (H, W) ndarray of uint8 or bool
shift : (int, int)
    The (rows, columns) shift of the last copy.
steps : int
    Number of copies, 1 or more.
)",
               blur_returns)
            .c_str());
    m.def(
        "zoom_blur",
        [](const py::array& a, std::array<int, 2> centre, double scale, int steps, std::optional<py::array> out) {
            // scale and steps must both be above 0, and they are checked in that order.
            CheckPositive("zoom_blur", "scale", scale);
            CheckPositive("zoom_blur", "steps", std::int64_t{steps});
            return BlurCopy("zoom_blur", a, out,
                            [&](F2DTModel<uchar>& r) { lumen::ZoomBlur(r, centre[1], centre[0], scale, steps); });
        },
        py::arg("image"), py::arg("centre"), py::arg("scale"), py::arg("steps"), py::arg("out") = py::none(),
        DocOut("Blends a uint8 image with copies magnified about a centre (C++: lumen::ZoomBlur).",
               R"(image : (H, W) ndarray of uint8 or bool
centre : (int, int)
    The (row, column) the copies are magnified about.
scale : float
    Magnification of the last copy, above 0.
steps : int
    Number of copies, 1 or more.
)",
               blur_returns)
            .c_str());
}
