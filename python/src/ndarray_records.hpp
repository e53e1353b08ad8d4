// NumPy arrays as the toolkit's array records, and records back as NumPy arrays.
//
// Input: a C-contiguous array of the right dtype is wrapped without a copy.
// The records own their storage, so the wrapper (Borrowed2D / Borrowed3D)
// swaps the record's block for the array's buffer and takes it back out
// before the record is destroyed; operations only read their inputs through
// a const reference, so the buffer is never freed or resized. An array that
// is not C-contiguous is copied once into a contiguous one first.
//
// Output: the result record's block is moved into a capsule that frees it
// when the NumPy array goes, so the data are never copied.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <complex>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arg_checks.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumenpy {

namespace py = pybind11;
using lumen::CompX;
using lumen::F2DTModel;
using lumen::F3DTModel;
using lumen::FDTModel;
using lumen::uchar;

// The NumPy element type of a record element type.
template <class T>
struct NpType {
    using type = T;
};
template <>
struct NpType<CompX> {
    using type = std::complex<double>;
};
static_assert(sizeof(CompX) == sizeof(std::complex<double>), "CompX must be two packed doubles");

template <class T>
py::dtype DtypeOf()
{
    return py::dtype::of<typename NpType<T>::type>();
}

// Element-type tags for dispatch on an array's dtype. U16, I16 and B (bool)
// have no path of their own in the toolkit: they are taken in as int32 and
// uint8 (see Widen).
enum class Elem { U8, I32, F32, F64, CX, U16, I16, B, Other };

inline Elem ElemOf(const py::array& a)
{
    const py::dtype d = a.dtype();
    if (d.is(py::dtype::of<std::uint8_t>())) return Elem::U8;
    if (d.is(py::dtype::of<std::int32_t>())) return Elem::I32;
    if (d.is(py::dtype::of<float>())) return Elem::F32;
    if (d.is(py::dtype::of<double>())) return Elem::F64;
    if (d.is(py::dtype::of<std::complex<double>>())) return Elem::CX;
    // Equal but not identical descriptors (byte order marks, subclasses).
    if (d.equal(py::dtype::of<std::uint8_t>())) return Elem::U8;
    if (d.equal(py::dtype::of<std::int32_t>())) return Elem::I32;
    if (d.equal(py::dtype::of<float>())) return Elem::F32;
    if (d.equal(py::dtype::of<double>())) return Elem::F64;
    if (d.equal(py::dtype::of<std::complex<double>>())) return Elem::CX;
    if (d.equal(py::dtype::of<std::uint16_t>())) return Elem::U16;
    if (d.equal(py::dtype::of<std::int16_t>())) return Elem::I16;
    if (d.equal(py::dtype::of<bool>())) return Elem::B;
    return Elem::Other;
}

// The NumPy module, imported once and kept for the life of the process (never
// released, so that nothing touches it after the interpreter has finished).
inline py::module_& Numpy()
{
    static py::module_* np = new py::module_(py::module_::import("numpy"));
    return *np;
}

// Takes uint16 and int16 arrays in as int32 (when `toInt`) and bool arrays as
// uint8 0 / 255 (when `toU8`): one conversion, after which the argument is
// the converted array for the rest of the call (the caller's object is not
// touched; only the binding's handle is rebound). Returns the original dtype.
inline Elem Widen(const py::array& a, bool toInt, bool toU8)
{
    const Elem e = ElemOf(a);
    auto& arg = const_cast<py::array&>(a);
    if (toInt && (e == Elem::U16 || e == Elem::I16)) {
        arg = py::array::ensure(a.attr("astype")(Numpy().attr("int32")), py::array::c_style);
    } else if (toU8 && e == Elem::B) {
        py::array u = py::array::ensure(a.attr("astype")(Numpy().attr("uint8")), py::array::c_style);
        u = py::array::ensure(u.attr("__mul__")(py::int_(255)).attr("astype")(Numpy().attr("uint8")));
        arg = u;
    }
    return e;
}

// A result of int32 or uint8 given back in the caller's dtype `from` when its
// values fit (uint16, int16), or as bool for a uint8 mask from a bool input.
inline py::array Narrow(const py::array& r, Elem from)
{
    const Elem e = ElemOf(r);
    if (e == Elem::I32 && (from == Elem::U16 || from == Elem::I16)) {
        if (r.size() == 0) return r;
        const auto lo = py::cast<long long>(r.attr("min")()), hi = py::cast<long long>(r.attr("max")());
        const bool fits = from == Elem::U16 ? lo >= 0 && hi <= 65535 : lo >= -32768 && hi <= 32767;
        if (fits) return r.attr("astype")(Numpy().attr(from == Elem::U16 ? "uint16" : "int16"));
        return r;
    }
    if (e == Elem::U8 && from == Elem::B) return r.attr("__ne__")(py::int_(0));
    return r;
}

// Copies a result into the caller's `out` array (same shape and dtype, any
// layout) and returns `out`; without `out`, returns the result.
inline py::object IntoOut(const char* what, const py::array& r, const std::optional<py::array>& out)
{
    if (!out) return r;
    const py::array& o = *out;
    if (o.ndim() != r.ndim()) throw py::value_error(std::string(what) + ": out has the wrong number of dimensions");
    for (py::ssize_t i = 0; i < r.ndim(); ++i)
        if (o.shape(i) != r.shape(i)) throw py::value_error(std::string(what) + ": out has the wrong shape");
    if (!o.dtype().equal(r.dtype()))
        throw py::value_error(std::string(what) + ": out has dtype " + py::str(py::handle(o.dtype())).cast<std::string>() +
                              ", the result is " + py::str(py::handle(r.dtype())).cast<std::string>());
    if (!o.writeable()) throw py::value_error(std::string(what) + ": out is read-only");
    Numpy().attr("copyto")(o, r);
    return o;
}

inline std::string DtypeText(const py::dtype& d) { return py::str(py::handle(d)).cast<std::string>(); }
inline std::string DtypeName(const py::array& a) { return DtypeText(a.dtype()); }

[[noreturn]] inline void BadDtype(const char* what, const py::array& a, const char* allowed)
{
    throw py::value_error(std::string(what) + ": dtype " + DtypeName(a) + " is not supported (expected " + allowed +
                          ")");
}

// Checks the number of dimensions and that no dimension is 0 or beyond 32 bits.
inline void CheckShape(const char* what, const py::array& a, int ndim)
{
    if (a.ndim() != ndim)
        throw py::value_error(std::string(what) + ": expected a " + std::to_string(ndim) + "-D array, got " +
                              std::to_string(a.ndim()) + "-D");
    for (int i = 0; i < ndim; ++i) {
        if (a.shape(i) < 1) throw py::value_error(std::string(what) + ": the array is empty");
        if (a.shape(i) > std::numeric_limits<std::int32_t>::max())
            throw py::value_error(std::string(what) + ": a dimension exceeds 2^31 - 1");
    }
    if (ndim == 2 && a.shape(0) * a.shape(1) > std::numeric_limits<std::int32_t>::max())
        throw py::value_error(std::string(what) + ": the image holds more than 2^31 - 1 elements");
}

// The array itself when C-contiguous and aligned, else one contiguous copy
// (MemoryError when it cannot be allocated).
inline py::array Contiguous(const py::array& a)
{
    if ((a.flags() & py::array::c_style) && (a.flags() & py::detail::npy_api::NPY_ARRAY_ALIGNED_)) return a;
    return EnsureArray(a);
}

// A record that views a NumPy buffer for the lifetime of this object.
template <class T>
class Borrowed2D {
public:
    explicit Borrowed2D(const py::array& a) : keep_(Contiguous(a))
    {
        delete[] rec_.data;
        rec_.data = static_cast<T*>(const_cast<void*>(keep_.data()));
        rec_.H = static_cast<int>(keep_.shape(0));
        rec_.W = static_cast<int>(keep_.shape(1));
        rec_.Wstride = rec_.W * static_cast<int>(sizeof(T));
    }
    Borrowed2D(const Borrowed2D&) = delete;
    Borrowed2D& operator=(const Borrowed2D&) = delete;
    ~Borrowed2D() { rec_.data = nullptr; }
    const F2DTModel<T>& rec() const { return rec_; }
    // Writable view, for operations that draw into a caller's array.
    F2DTModel<T>& mutable_rec() { return rec_; }
    const py::array& array() const { return keep_; }

private:
    py::array keep_;
    F2DTModel<T> rec_;
};

template <class T>
class Borrowed3D {
public:
    explicit Borrowed3D(const py::array& a) : keep_(Contiguous(a))
    {
        delete[] rec_.data;
        rec_.data = static_cast<T*>(const_cast<void*>(keep_.data()));
        rec_.Z = keep_.shape(0);
        rec_.H = keep_.shape(1);
        rec_.W = keep_.shape(2);
        rec_.Wstride = rec_.W * 8;
    }
    Borrowed3D(const Borrowed3D&) = delete;
    Borrowed3D& operator=(const Borrowed3D&) = delete;
    ~Borrowed3D() { rec_.data = nullptr; }
    const F3DTModel<T>& rec() const { return rec_; }
    F3DTModel<T>& mutable_rec() { return rec_; }

private:
    py::array keep_;
    F3DTModel<T> rec_;
};

// A NumPy array that takes over a block allocated with new T[].
template <class T>
py::array AdoptBlock(T* p, std::vector<py::ssize_t> shape)
{
    py::capsule owner(p, [](void* q) { delete[] static_cast<T*>(q); });
    return py::array(DtypeOf<T>(), std::move(shape), {}, p, owner);
}

template <class T>
py::array ToNumpy(F2DTModel<T>&& r)
{
    const py::ssize_t H = r.H, W = r.W;
    return AdoptBlock<T>(std::exchange(r.data, nullptr), {H, W});
}
template <class T>
py::array ToNumpy(F3DTModel<T>&& r)
{
    const py::ssize_t Z = r.Z, H = r.H, W = r.W;
    return AdoptBlock<T>(std::exchange(r.data, nullptr), {Z, H, W});
}
template <class T>
py::array ToNumpy(FDTModel<T>&& r)
{
    const py::ssize_t W = r.W;
    return AdoptBlock<T>(std::exchange(r.data, nullptr), {W});
}

// Calls f.template operator()<T>() for the element type of `a`, among the
// types the operation takes (a ValueError otherwise).
template <bool U8, bool I32, bool F32, bool F64, bool CX, class F>
decltype(auto) Dispatch(const char* what, const py::array& a, F&& f)
{
    Widen(a, I32, U8);
    switch (ElemOf(a)) {
    case Elem::U8:
        if constexpr (U8) return f.template operator()<uchar>();
        break;
    case Elem::I32:
        if constexpr (I32) return f.template operator()<int>();
        break;
    case Elem::F32:
        if constexpr (F32) return f.template operator()<float>();
        break;
    case Elem::F64:
        if constexpr (F64) return f.template operator()<double>();
        break;
    case Elem::CX:
        if constexpr (CX) return f.template operator()<CompX>();
        break;
    default:
        break;
    }
    std::string allowed;
    auto add = [&](bool on, const char* n) {
        if (on) allowed += (allowed.empty() ? "" : ", ") + std::string(n);
    };
    add(U8, "uint8");
    add(U8, "bool");
    add(I32, "int32");
    add(I32, "uint16");
    add(I32, "int16");
    add(F32, "float32");
    add(F64, "float64");
    add(CX, "complex128");
    BadDtype(what, a, allowed.c_str());
}

// As Dispatch, for an image-to-image operation: the result comes back in the
// input's dtype (uint16, int16, bool) where its values fit, into `out` when given.
template <bool U8, bool I32, bool F32, bool F64, bool CX, class F>
py::object DispatchSame(const char* what, const py::array& a, const std::optional<py::array>& out, F&& f)
{
    const Elem from = ElemOf(a);
    const py::array r = Dispatch<U8, I32, F32, F64, CX>(what, a, std::forward<F>(f));
    return IntoOut(what, Narrow(r, from), out);
}

// Requires one exact dtype (uint16 and int16 are taken for int32, bool for uint8).
template <class T>
void RequireDtype(const char* what, const py::array& a)
{
    Widen(a, std::is_same_v<T, int>, std::is_same_v<T, uchar>);
    const Elem want = std::is_same_v<T, uchar>  ? Elem::U8
                      : std::is_same_v<T, int>   ? Elem::I32
                      : std::is_same_v<T, float> ? Elem::F32
                      : std::is_same_v<T, double> ? Elem::F64
                                                  : Elem::CX;
    if (ElemOf(a) != want) BadDtype(what, a, DtypeText(DtypeOf<T>()).c_str());
}

// Splits an (H, W, 3) uint8 array into three planes (one copy; the planes are
// separate records in the toolkit).
struct Planes3 {
    F2DTModel<uchar> p[3];
};
Planes3 SplitRgb(const char* what, const py::array& rgb);
// Interleaves three planes of equal size into a new (H, W, 3) array.
template <class T>
py::array InterleaveRgb(const F2DTModel<T>& a, const F2DTModel<T>& b, const F2DTModel<T>& c)
{
    const py::ssize_t H = a.H, W = a.W;
    py::array_t<typename NpType<T>::type> out({H, W, py::ssize_t(3)});
    auto* o = reinterpret_cast<T*>(out.mutable_data());
    const std::int64_t n = static_cast<std::int64_t>(H) * W;
    for (std::int64_t i = 0; i < n; ++i) {
        o[3 * i] = a.data[i];
        o[3 * i + 1] = b.data[i];
        o[3 * i + 2] = c.data[i];
    }
    return out;
}

// Runs op(input record, output record) on a 2-D array of element type T into
// a fresh record of element type R; `ok` false from op raises ValueError.
template <class T, class R, class Op>
py::array Run2D(const char* what, const py::array& a, Op op)
{
    Borrowed2D<T> in(a);
    F2DTModel<R> r;
    bool ok;
    {
        py::gil_scoped_release nogil;
        ok = op(in.rec(), r);
    }
    if (!ok) throw py::value_error(std::string(what) + ": arguments refused");
    return ToNumpy(std::move(r));
}
template <class T, class R, class Op>
py::array Run3D(const char* what, const py::array& a, Op op)
{
    Borrowed3D<T> in(a);
    F3DTModel<R> r;
    bool ok;
    {
        py::gil_scoped_release nogil;
        ok = op(in.rec(), r);
    }
    if (!ok) throw py::value_error(std::string(what) + ": arguments refused");
    return ToNumpy(std::move(r));
}

} // namespace lumenpy

// Module parts, one per bound family.
void BindImageFiles(pybind11::module_& m);
void BindConversions(pybind11::module_& m);
void BindFilters(pybind11::module_& m);
void BindSmoothing(pybind11::module_& m);
void BindMeasure(pybind11::module_& m);
void BindGeometry(pybind11::module_& m);
void BindComposition(pybind11::module_& m);
void BindDisplay(pybind11::module_& m);
void BindDenoise(pybind11::module_& m);
