/*
 * Each nested input is copied once into a dense W x H x Z block by Flatten, converted as a whole,
 * and cut back into a result of the same nesting depth by Build and Rebuild. Flatten takes its
 * sizes from the first row and plane, pads short rows with zeros and cuts long ones, so every
 * later step indexes exactly W values per row. Element-type conversions map each value through a
 * rule object. The 8-bit mappings first find a minimum and maximum, then stretch each value onto 0
 * ... 255, each with its own handling of constant input and out-of-range results.
 */
#include "lumen/arrays/vector_conversions.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "lumen/arrays/detail/conversion_kernels.hpp"

namespace lumen {

namespace {

// ---------------------------------------------------------------- flat views
//
// A nested form is copied once into a dense W x H x Z block (sizes from the
// first row and plane, short rows padded with zeros), converted there, and
// rebuilt into the nested result. These forms are exchange formats, not hot
// paths, and the dense copy keeps ragged input from being read out of bounds.

template <class T>
struct Dense {
    // For nested forms Flatten fills v with rows of exactly W values, x fastest, then y, then z,
    // which is the order Rows and Planes read back.
    int W = 0, H = 0, Z = 0;
    std::vector<T> v;
    // ConvertForm returns an empty result on any zero size, so a 2-D form whose first row is empty
    // gives no rows at all rather than empty rows.
    bool HasZeroSize() const { return W == 0 || H == 0 || Z == 0; }
};

template <class T>
void AppendRow(std::vector<T>& out, const std::vector<T>* row, int W)
{
    // have is the number of elements copied: a short row gives all of its elements, a long one its
    // first W, and a null row (one past the input's height) none. Example: W = 4 with a row of 6
    // copies 4; with a row of 2 it copies 2 and pads 2.
    const std::size_t have = row ? std::min<std::size_t>(row->size(), static_cast<std::size_t>(W)) : 0;
    if (have) out.insert(out.end(), row->begin(), row->begin() + static_cast<std::ptrdiff_t>(have));
    // Padding with T{} keeps every row W long, so the block holds W*H values and the pointer
    // arithmetic in Rows never overruns.
    out.resize(out.size() + (static_cast<std::size_t>(W) - have), T{});
}

template <class T>
Dense<T> Flatten(const std::vector<T>& I)
{
    // A one-dimensional form is taken as it is, as a copy held in the block, with height and depth
    // 1.
    return {GetW(I), 1, 1, I};
}

// H rows of W elements of I (W, H default to I's own sizes).
template <class T>
Dense<T> Flatten(const std::vector<std::vector<T>>& I, int W, int H)
{
    // W and H come from the caller so that a second form (imaginary parts, a mask) is read at the
    // first form's shape; rows past GetH(I) become zero rows.
    Dense<T> d{W, H, 1, {}};
    d.v.reserve(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
    for (int y = 0; y < H; ++y) AppendRow(d.v, y < GetH(I) ? &I[static_cast<std::size_t>(y)] : nullptr, W);
    return d;
}
template <class T>
Dense<T> Flatten(const std::vector<std::vector<T>>& I)
{
    return Flatten(I, GetW(I), GetH(I));
}

template <class T>
Dense<T> Flatten(const std::vector<std::vector<std::vector<T>>>& I)
{
    Dense<T> d{GetW(I), GetH(I), GetZ(I), {}};
    d.v.reserve(static_cast<std::size_t>(d.W) * static_cast<std::size_t>(d.H) * static_cast<std::size_t>(d.Z));
    for (const auto& plane : I)
        for (int y = 0; y < d.H; ++y)
            AppendRow(d.v, y < GetH(plane) ? &plane[static_cast<std::size_t>(y)] : nullptr, d.W);
    return d;
}

template <class U>
std::vector<std::vector<U>> Rows(const U* p, int W, int H)
{
    std::vector<std::vector<U>> r(static_cast<std::size_t>(H));
    // Row y takes elements [y*W, (y+1)*W) of p, so p must hold W*H values; the ptrdiff_t cast
    // keeps y*W from overflowing int.
    for (int y = 0; y < H; ++y) r[static_cast<std::size_t>(y)].assign(p + static_cast<std::ptrdiff_t>(y) * W, p + static_cast<std::ptrdiff_t>(y + 1) * W);
    return r;
}
template <class U>
std::vector<std::vector<std::vector<U>>> Planes(const U* p, int W, int H, int Z)
{
    std::vector<std::vector<std::vector<U>>> r(static_cast<std::size_t>(Z));
    // Plane z starts at z*W*H; the product is formed in ptrdiff_t for the same reason.
    const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(W) * H;
    for (int z = 0; z < Z; ++z) r[static_cast<std::size_t>(z)] = Rows(p + plane * z, W, H);
    return r;
}

// Rebuilds a result of the input's nesting depth from dense values.
template <class U, class T>
std::vector<U> Rebuild(const Dense<T>&, std::vector<U> v, std::vector<U>*)
{
    // The unused pointer argument only selects this overload by result type; a 1-D result is the
    // dense values themselves.
    return v;
}
template <class U, class T>
std::vector<std::vector<U>> Rebuild(const Dense<T>& d, const std::vector<U>& v, std::vector<std::vector<U>>*)
{
    return Rows(v.data(), d.W, d.H);
}
template <class U, class T>
std::vector<std::vector<std::vector<U>>> Rebuild(const Dense<T>& d, const std::vector<U>& v,
                                                 std::vector<std::vector<std::vector<U>>>*)
{
    return Planes(v.data(), d.W, d.H, d.Z);
}

template <class Out, class T, class U>
Out Build(const Dense<T>& d, std::vector<U> v)
{
    // The null Out* picks the Rebuild overload whose depth matches Out; v must hold the values in
    // Flatten's layout, since Rebuild cuts it by d's W, H and Z.
    return Rebuild<U>(d, std::move(v), static_cast<Out*>(nullptr));
}

template <class U, class T, class Rule>
std::vector<U> Map(const std::vector<T>& v, Rule rule)
{
    std::vector<U> r(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) r[i] = rule(v[i]);
    return r;
}

// Element-type conversion: same shape, empty when a size is 0.
template <class Out, class In, class Rule>
Out ConvertForm(const In& I, Rule rule)
{
    const auto d = Flatten(I);
    if (d.HasZeroSize()) return Out{};
    using U = decltype(rule(d.v[0]));
    return Build<Out>(d, Map<U>(d.v, rule));
}

// ---------------------------------------------------------------- element rules

template <class U>
struct As {
    template <class T>
    U operator()(T v) const
    {
        // Complex targets get a zero imaginary part; every other target is a plain static_cast.
        if constexpr (std::is_same_v<U, CompX>)
            return CompX(static_cast<double>(v), 0.0);
        else
            return static_cast<U>(v);
    }
};

// ---------------------------------------------------------------- normalisations

// min and max of doubles; NaN takes no part.
void RangeOf(const std::vector<double>& v, double& mn, double& mx)
{
    // mn and mx start from detail's start values and are passed by reference to ScanRange.
    mn = detail::RangeTraits<double>::scanMin;
    mx = detail::RangeTraits<double>::scanMax;
    detail::ScanRange(v.data(), static_cast<std::int64_t>(v.size()), mn, mx);
}

// ((v - min) * 255) / (max - min), low 8 bits of the integer part; 0 when max = min.
std::vector<uchar> NormaliseDoubles(const std::vector<double>& v)
{
    double mn, mx;
    RangeOf(v, mn, mx);
    std::vector<uchar> r(v.size(), 0);
    // A constant input gives all zeros and avoids dividing by a zero range.
    if (mx == mn) return r;
    const double range = mx - mn;
    // Example: min 10, max 20, v = 15 gives (5 * 255) / 10 = 127.5, integer part 127; v = max
    // gives exactly 255.
    for (std::size_t i = 0; i < v.size(); ++i) r[i] = detail::LowByteOfIntegerPart(((v[i] - mn) * 255) / range);
    return r;
}

// ((v - min) * 255) / (max - min) in integer arithmetic, clamped to 0 ... 255;
// 0 everywhere when max = min. 64-bit arithmetic keeps every range exact.
std::vector<uchar> NormaliseInts(const std::vector<int>& v, std::int64_t mn, std::int64_t mx)
{
    std::vector<uchar> r(v.size(), 0);
    if (mx == mn) return r;
    // With mn = INT_MIN and mx = INT_MAX the range is 2^32 - 1, and (v - mn) * 255 stays below
    // 2^40, so nothing overflows in 64 bits.
    const std::int64_t range = mx - mn;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::int64_t t = ((v[i] - mn) * 255) / range;
        // The clamp matters when v lies outside mn ... mx, as for unmasked elements in
        // ToV2UCwithMask. Example: range 0 ... 10, v = 20 gives 510, clamped to 255; v = -5 gives
        // -1275 / 10 = -127, clamped to 0.
        r[i] = static_cast<uchar>(t < 0 ? 0 : (t > 255 ? 255 : t));
    }
    return r;
}

std::vector<uchar> NormaliseInts(const std::vector<int>& v)
{
    int mn = detail::RangeTraits<int>::scanMin, mx = detail::RangeTraits<int>::scanMax;
    detail::ScanRange(v.data(), static_cast<std::int64_t>(v.size()), mn, mx);
    return NormaliseInts(v, mn, mx);
}

std::vector<uchar> RescaleBytes(const std::vector<uchar>& v)
{
    uchar mn = 255, mx = 0;
    detail::ScanRange(v.data(), static_cast<std::int64_t>(v.size()), mn, mx);
    std::vector<uchar> r(v.size(), 0);
    if (mx == mn) return r;
    const int range = mx - mn;
    // v[i] - mn is computed in int, so there is no byte wraparound, and since v - mn never exceeds
    // range the result stays within 255. Example: bytes 50 ... 150, v = 100 gives 50 * 255 / 100 =
    // 127.
    for (std::size_t i = 0; i < v.size(); ++i) r[i] = static_cast<uchar>(((v[i] - mn) * 255) / range);
    return r;
}

} // namespace

// ------------------------------------------------------------------ element types

VD ToVD(const VI& I) { return ConvertForm<VD>(I, As<double>()); }
VD ToVD(const VUC& I) { return ConvertForm<VD>(I, As<double>()); }

VCX ToVCX(const VD& Ir, const VD& Ii)
{
    if (Ir.empty() || Ir.size() != Ii.size()) return {};
    VCX r(Ir.size());
    for (std::size_t i = 0; i < Ir.size(); ++i) r[i] = CompX(Ir[i], Ii[i]);
    return r;
}
VCX ToVCX(const VD& Ir) { return ConvertForm<VCX>(Ir, As<CompX>()); }

VD GetRe(const VCX& I) { return ConvertForm<VD>(I, [](const CompX& c) { return c.re; }); }
VD GetIm(const VCX& I) { return ConvertForm<VD>(I, [](const CompX& c) { return c.im; }); }
VD GetMod(const VCX& I) { return ConvertForm<VD>(I, [](const CompX& c) { return mod(c); }); }

V2CX ToV2CX(const V2UC& I) { return ConvertForm<V2CX>(I, As<CompX>()); }
V2CX ToV2CX(const V2D& I) { return ConvertForm<V2CX>(I, As<CompX>()); }

namespace {
template <class T>
V2CX PairToV2CX(const std::vector<std::vector<T>>& Ir, const std::vector<std::vector<T>>& Ii)
{
    // Shapes are compared only by row count and first-row length; later rows are padded or cut by
    // Flatten.
    if (GetH(Ir) != GetH(Ii) || GetW(Ir) != GetW(Ii)) return {};
    const auto re = Flatten(Ir);
    if (re.HasZeroSize()) return {};
    // Reading Ii at Ir's shape gives both blocks W*H values, so the same index i is the same pixel
    // in each.
    const auto im = Flatten(Ii, re.W, re.H);
    std::vector<CompX> v(re.v.size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = CompX(static_cast<double>(re.v[i]), static_cast<double>(im.v[i]));
    return Build<V2CX>(re, std::move(v));
}
} // namespace

V2CX ToV2CX(const V2UC& Ir, const V2UC& Ii) { return PairToV2CX(Ir, Ii); }
V2CX ToV2CX(const V2D& Ir, const V2D& Ii) { return PairToV2CX(Ir, Ii); }
V3CX ToV3CX(const V3UC& I) { return ConvertForm<V3CX>(I, As<CompX>()); }
V3CX ToV3CX(const V3D& I) { return ConvertForm<V3CX>(I, As<CompX>()); }
V2D ToV2D(const V2UC& I) { return ConvertForm<V2D>(I, As<double>()); }
V2D ToV2D(const V2I& I) { return ConvertForm<V2D>(I, As<double>()); }
V3D ToV3D(const V3UC& I) { return ConvertForm<V3D>(I, As<double>()); }
V2I ToV2I(const V2UC& I) { return ConvertForm<V2I>(I, As<int>()); }
V3I ToV3I(const V3UC& I) { return ConvertForm<V3I>(I, As<int>()); }
V2D GetRe(const V2CX& I) { return ConvertForm<V2D>(I, [](const CompX& c) { return c.re; }); }
V2D GetIm(const V2CX& I) { return ConvertForm<V2D>(I, [](const CompX& c) { return c.im; }); }
V2D GetMod(const V2CX& I) { return ConvertForm<V2D>(I, [](const CompX& c) { return mod(c); }); }

VD operator-(const VD& A, const VD& B)
{
    if (A.empty() || B.empty() || A.size() != B.size()) return A;
    VD r(A.size());
    for (std::size_t i = 0; i < A.size(); ++i) r[i] = A[i] - B[i];
    return r;
}

VD Inv(const VD& I)
{
    if (I.size() < 2) return I;
    VD r(I.size());
    for (std::size_t i = 0; i < I.size(); ++i) r[i] = -I[i];
    return r;
}

// ------------------------------------------------------------------ mappings to 8 bits

VUC ToVUC(const VD& I) { return NormaliseDoubles(I); }

V2UC ToV2UC(const V2D& I)
{
    const auto d = Flatten(I);
    // There is no zero-size check here, unlike ConvertForm: an image of empty rows keeps its rows,
    // since Rows with W = 0 gives H empty rows.
    return Build<V2UC>(d, NormaliseDoubles(d.v));
}

V3UC ToV3UC(const V3D& I)
{
    const auto d = Flatten(I);
    if (d.HasZeroSize()) return {};
    double mn, mx;
    RangeOf(d.v, mn, mx);
    // Unlike ToV2UC, a zero-size or constant volume gives an empty form rather than zeros.
    if (mx == mn) return {};
    const double range = mx - mn;
    std::vector<uchar> r(d.v.size());
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<uchar>(detail::SaturatedLevel(((d.v[i] - mn) * 255) / range));
    return Build<V3UC>(d, std::move(r));
}

V2UC ToV2UC(const V2I& I)
{
    const auto d = Flatten(I);
    return Build<V2UC>(d, NormaliseInts(d.v));
}

V3UC ToV3UC(const V3I& I)
{
    const auto d = Flatten(I);
    return Build<V3UC>(d, NormaliseInts(d.v));
}

V2UC ToV2UCwithMask(const V2I& I, const V2UC& Mask)
{
    const auto d = Flatten(I);
    const auto m = Flatten(Mask, d.W, d.H);
    int mn = detail::RangeTraits<int>::scanMin, mx = detail::RangeTraits<int>::scanMax;
    bool any = false;
    // Only masked elements widen the range, so ScanRange over the whole block cannot be used.
    for (std::size_t i = 0; i < d.v.size(); ++i) {
        if (m.v[i] == 0) continue;
        any = true;
        mx = d.v[i] > mx ? d.v[i] : mx;
        mn = d.v[i] < mn ? d.v[i] : mn;
    }
    // With no masked element, the result is zeros at I's shape and the scan's start values never
    // reach NormaliseInts.
    if (!any) return Build<V2UC>(d, std::vector<uchar>(d.v.size(), 0));
    return Build<V2UC>(d, NormaliseInts(d.v, mn, mx));
}

V2UC ToV2UC_no_normalization(const V2D& I)
{
    const auto d = Flatten(I);
    std::vector<uchar> r(d.v.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        const double v = d.v[i];
        // v != v holds only for NaN, which fails both other comparisons and would otherwise reach
        // the cast. Examples: 3.9 gives 3, 300 gives 255, -0.5 gives 0.
        r[i] = v > 255.0 ? 255 : (v < 0.0 || v != v ? 0 : static_cast<uchar>(static_cast<int>(v)));
    }
    return Build<V2UC>(d, std::move(r));
}

V2UC Rescale(const V2UC& I)
{
    const auto d = Flatten(I);
    return Build<V2UC>(d, RescaleBytes(d.v));
}

V3UC Rescale(const V3UC& I)
{
    const auto d = Flatten(I);
    return Build<V3UC>(d, RescaleBytes(d.v));
}

// ------------------------------------------------------------------ flat buffers and containers

std::unique_ptr<uchar[]> V2UCToUC(const V2UC& TR)
{
    const int W = GetW(TR), H = GetH(TR);
    // The sizes are checked on TR itself so that an empty image gives null rather than a
    // zero-length block.
    if (H == 0 || W == 0) return nullptr;
    const auto d = Flatten(TR);
    // make_unique_for_overwrite leaves the bytes uninitialised; memcpy then fills all W*H of them,
    // because Flatten padded every row to W.
    auto block = std::make_unique_for_overwrite<uchar[]>(d.v.size());
    std::memcpy(block.get(), d.v.data(), d.v.size());
    return block;
}

V2UC UCToV2UC(const uchar* T, int W, int H)
{
    if (T == nullptr || W <= 0 || H <= 0) return {};
    // Rows copies each row into its own vector, so the result does not refer to T after the call.
    return Rows(T, W, H);
}

std::vector<double> ToCLIArray(const VD& T) { return std::vector<double>(T.begin(), T.end()); }

// Both containers are copies, so later changes to T do not reach them.
std::list<double> ToList(const VD& T) { return std::list<double>(T.begin(), T.end()); }

} // namespace lumen
