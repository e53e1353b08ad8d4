// Mapping to 8 bits and element-type conversions.
#include <optional>
#include <utility>

#include "lumen/arrays/conversions.hpp"
#include "lumen/arrays/display_mapping.hpp"
#include "docs.hpp"
#include "ndarray_records.hpp"

using namespace lumenpy;

namespace {

// window is an optional (vmin, vmax) pair and exclude an optional level; each is turned into a
// flag plus a value below.
py::object ToUint8(const py::array& a, std::optional<std::pair<double, double>> window, std::optional<double> exclude,
                   double clip_low, double clip_high, const std::optional<py::array>& out)
{
    // The 2-D check runs before dispatch, so every element type sees the same shape error.
    CheckShape("to_uint8", a, 2);
    // The lambda is templated on the element type, and Dispatch supplies T for the input array.
    return IntoOut("to_uint8", Dispatch<true, true, true, true, false>("to_uint8", a, [&]<class T>() {
        Borrowed2D<T> in(a);
        F2DTModel<uchar> r;
        {
            py::gil_scoped_release nogil;
            // With no window, the flag !window is true and 0.0, 0.0 are passed as the bounds.
            // exclude likewise becomes a presence flag plus its value, 0.0 when absent.
            lumen::F2DTtoF2UC<T>(in.rec(), r, !window, window ? window->first : 0.0, window ? window->second : 0.0,
                                 exclude.has_value(), exclude.value_or(0.0), clip_low, clip_high);
        }
        return ToNumpy(std::move(r));
    }), out);
}

// One conversion of a 2-D or 3-D record of element type S into element type D.
template <class S, class D, class Rec, class F>
py::array Convert(const py::array& a, F f)
{
    // if constexpr picks the 2-D or the 3-D path at compile time from Rec, so only the branch for
    // that record kind is compiled.
    if constexpr (std::is_same_v<Rec, F2DTModel<S>>) {
        Borrowed2D<S> in(a);
        F2DTModel<D> r;
        {
            py::gil_scoped_release nogil;
            // f fills r without the GIL, so it must not touch Python objects.
            f(in.rec(), r);
        }
        return ToNumpy(std::move(r));
    } else {
        Borrowed3D<S> in(a);
        F3DTModel<D> r;
        {
            py::gil_scoped_release nogil;
            f(in.rec(), r);
        }
        return ToNumpy(std::move(r));
    }
}

// Each use expands into one if that returns on a match, tested against the src, dst and a that
// ConvertArray has in scope. Pasting turns U8 into the constant U8_ and the type U8_t.
#define LUMEN_CONV2(S, D, fn)                                                                   \
    if (src == S##_ && dst == D##_)                                                 \
        return Convert<S##_t, D##_t, F2DTModel<S##_t>>(a, [](const auto& i, auto& r) { lumen::fn(i, r); });
#define LUMEN_CONV3(S, D, fn)                                                                   \
    if (src == S##_ && dst == D##_)                                                 \
        return Convert<S##_t, D##_t, F3DTModel<S##_t>>(a, [](const auto& i, auto& r) { lumen::fn(i, r); });

using U8_t = uchar;
using I32_t = int;
using F32_t = float;
using F64_t = double;
using CX_t = CompX;
// These names exist only for the token pasting done by the two macros.
constexpr Elem U8_ = Elem::U8, I32_ = Elem::I32, F32_ = Elem::F32, F64_ = Elem::F64, CX_ = Elem::CX;

// Declared ahead so that ConvertTo can be defined first.
py::array ConvertArray(const py::array& a, const py::object& dtype);

py::object ConvertTo(const py::array& a, const py::object& dtype, const std::optional<py::array>& out)
{
    return IntoOut("convert", ConvertArray(a, dtype), out);
}

py::array ConvertArray(const py::array& a, const py::object& dtype)
{
    // from_args accepts any dtype-like object, such as "float32" or numpy.float32.
    const py::dtype want = py::dtype::from_args(dtype);
    const Elem src = ElemOf(a);
    // The target's Elem is read from an empty array of that dtype, so the single ElemOf mapping
    // serves both source and target.
    const Elem dst = ElemOf(py::array(want, std::vector<py::ssize_t>{0}));
    // Only the source is refused here; an unsupported target matches no table entry and reaches
    // the error at the end.
    if (src == Elem::Other) BadDtype("convert", a, "uint8, int32, float32, float64 or complex128");
    if (a.ndim() == 2) {
        CheckShape("convert", a, 2);
        // The same type gives a copy, so the result never shares memory with the input.
        if (src == dst) return EnsureArray(a).attr("copy")();
        // Only the listed pairs exist for 2-D arrays; float64 to uint8, for example, matches
        // nothing and falls through to the final error.
        LUMEN_CONV2(U8, I32, F2UCToF2I)
        LUMEN_CONV2(U8, F32, F2UCtoF2F)
        LUMEN_CONV2(U8, F64, F2UCToF2D)
        LUMEN_CONV2(U8, CX, F2UCToF2CX)
        LUMEN_CONV2(I32, F32, F2ItoF2F)
        LUMEN_CONV2(I32, F64, F2ItoF2D)
        LUMEN_CONV2(F32, F64, F2FtoF2D)
        LUMEN_CONV2(F32, I32, F2FtoF2I)
        LUMEN_CONV2(F64, CX, F2DToF2CX)
        LUMEN_CONV2(F64, F32, F2DtoF2F)
        LUMEN_CONV2(F64, I32, F2DtoF2I)
    } else if (a.ndim() == 3) {
        CheckShape("convert", a, 3);
        if (src == dst) return EnsureArray(a).attr("copy")();
        // The 3-D table also holds conversions to uint8 from int32, float32 and float64.
        LUMEN_CONV3(U8, I32, F3UCToF3I)
        LUMEN_CONV3(U8, F32, F3UCtoF3F)
        LUMEN_CONV3(U8, F64, F3UCToF3D)
        LUMEN_CONV3(U8, CX, F3UCToF3CX)
        LUMEN_CONV3(I32, U8, F3ItoF3UC)
        LUMEN_CONV3(I32, F32, F3ItoF3F)
        LUMEN_CONV3(I32, F64, F3ItoF3D)
        LUMEN_CONV3(F32, U8, F3FtoF3UC)
        LUMEN_CONV3(F32, I32, F3FtoF3I)
        LUMEN_CONV3(F32, F64, F3FtoF3D)
        LUMEN_CONV3(F64, U8, F3DtoF3UC)
        LUMEN_CONV3(F64, I32, F3DtoF3I)
        LUMEN_CONV3(F64, F32, F3DtoF3F)
    } else {
        // ndim is checked before the final error, so a 1-D or 4-D array gets this message rather
        // than a "no conversion" one.
        throw py::value_error("convert: expected a 2-D or 3-D array");
    }
    // The message names both element types and the dimension; complex128 to float64, for example,
    // ends here.
    throw py::value_error("convert: no conversion from " + DtypeName(a) + " to " + DtypeText(want) +
                          " for " + std::to_string(a.ndim()) + "-D arrays");
}

// Real part, imaginary part or modulus of a complex image or volume.
template <int Which>
py::array ComplexPartOf(const py::array& a)
{
    // Only complex128 is accepted, for 2-D and 3-D arrays alike.
    RequireDtype<CompX>("complex part", a);
    // One generic lambda serves both record kinds, and Which picks the toolkit call at compile
    // time.
    auto f = [](const auto& i, auto& r) {
        if constexpr (Which == 0) lumen::GetRe(i, r);
        else if constexpr (Which == 1) lumen::GetIm(i, r);
        else lumen::GetMod(i, r);
    };
    // A 3-D array takes the volume path; every other array is treated as 2-D, and CheckShape with
    // 2 refuses any other dimension.
    if (a.ndim() == 3) {
        CheckShape("complex part", a, 3);
        return Convert<CompX, double, F3DTModel<CompX>>(a, f);
    }
    CheckShape("complex part", a, 2);
    return Convert<CompX, double, F2DTModel<CompX>>(a, f);
}

template <int Which>
py::object ComplexPart(const py::array& a, const std::optional<py::array>& out)
{
    // The function name passed to IntoOut is chosen by Which.
    return IntoOut(Which == 0 ? "real" : Which == 1 ? "imag" : "modulus", ComplexPartOf<Which>(a), out);
}

} // namespace

void BindConversions(py::module_& m)
{
    // window and exclude default to None and so arrive as empty optionals; both clip fractions
    // default to 0.
    m.def("to_uint8", &ToUint8, py::arg("image"), py::arg("window") = py::none(), py::arg("exclude") = py::none(),
          py::arg("clip_low") = 0.0, py::arg("clip_high") = 0.0, py::arg("out") = py::none(),
          DocOut("Maps a 2-D image to 8 bits over a window of levels (C++: lumen::F2DTtoF2UC).",
                 R"(image : (H, W) ndarray of uint8, bool, uint16, int16, int32, float32 or float64
window : (float, float), optional
    (vmin, vmax); None uses the data's own minimum and maximum.
exclude : float, optional
    Elements equal to it are left out of the window and keep a level apart.
clip_low, clip_high : float
    Fractions of the elements clipped at each end.
)",
                 R"(ndarray
    (H, W) uint8: level = trunc((v - vmin) * (255 / (vmax - vmin))), saturated.
)")
              .c_str());
    m.def("convert", &ConvertTo, py::arg("array"), py::arg("dtype"), py::arg("out") = py::none(),
          DocOut("Converts a 2-D or 3-D array to another element type (C++: lumen::F2UCToF2I, F2DtoF2I, F3FtoF3UC, ...).",
                 R"(array : (H, W) or (Z, H, W) ndarray of uint8, int32, float32, float64 or complex128
dtype : dtype
    The element type of the result.
)",
                 R"(ndarray
    The array's shape in dtype: integer targets truncate toward zero and
    saturate; a float64 -> float32 conversion saturates at the largest float;
    a 3-D conversion to uint8 stretches min ... max over 0 ... 255.
)",
                 "ValueError\n    For pairs of element types the toolkit has no conversion for.\n")
              .c_str());
    // Shared by real, imag and modulus, which take the same argument.
    const char* complex_params = "array : (H, W) or (Z, H, W) complex128 ndarray\n";
    m.def("real", &ComplexPart<0>, py::arg("array"), py::arg("out") = py::none(),
          DocOut("Real part of a complex128 image or volume (C++: lumen::GetRe).", complex_params,
                 "ndarray\n    float64, of the array's shape.\n")
              .c_str());
    m.def("imag", &ComplexPart<1>, py::arg("array"), py::arg("out") = py::none(),
          DocOut("Imaginary part of a complex128 image or volume (C++: lumen::GetIm).", complex_params,
                 "ndarray\n    float64, of the array's shape.\n")
              .c_str());
    m.def("modulus", &ComplexPart<2>, py::arg("array"), py::arg("out") = py::none(),
          DocOut("Modulus of a complex128 image or volume (C++: lumen::GetMod).", complex_params,
                 "ndarray\n    float64 sqrt(re*re + im*im), not rescaled, of the array's shape.\n")
              .c_str());
    m.def(
        "stretch_uint16",
        [](const py::array& a, const std::optional<py::array>& out) {
            CheckShape("stretch_uint16", a, 2);
            RequireDtype<float>("stretch_uint16", a);
            // The input must be 2-D float32; the record is converted to int32 by F2FtoF2I_2
            // without the GIL and then goes through IntoOut.
            return IntoOut("stretch_uint16", Convert<float, int, F2DTModel<float>>(a, [](const auto& i, auto& r) {
                               lumen::F2FtoF2I_2(i, r);
                           }), out);
        },
        py::arg("image"), py::arg("out") = py::none(),
        DocOut("Stretches a float32 image's minimum ... maximum onto 0 ... 65535 (C++: lumen::F2FtoF2I_2).",
               "image : (H, W) float32 ndarray\n", "ndarray\n    (H, W) int32.\n")
            .c_str());
}
