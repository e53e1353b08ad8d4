// Element-level building blocks shared by the element-type conversions and the
// mapping to 8 bits: per-type range-scan start values and automatic-window
// markers, the saturating level of a value, the saturating truncation to int,
// and range scans over contiguous runs of elements.
//
// Everything here works on plain pointers and counts so that the 2-D, 3-D and
// blocked array records (and their blocks) all run through the same loops.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"
#include "lumen/core/detail/parallel.hpp"
#include "lumen/core/detail/simd.hpp"

namespace lumen::detail {

// Per-type details of a range scan and of the automatic display window.
//   scanMax: start of the running maximum (the type's lowest value)
//   scanMin: start of the running minimum (the type's highest value)
//   markerMin, markerMax: the (_VMIN, _VMAX) pair that asks for the data's own window
template <class T>
struct RangeTraits;

template <>
struct RangeTraits<uchar> {
    static constexpr uchar scanMax = 0;
    static constexpr uchar scanMin = 255;
    static constexpr double markerMin = 255.0;
    static constexpr double markerMax = 0.0;
};
template <>
struct RangeTraits<int> {
    static constexpr int scanMax = std::numeric_limits<int>::min();
    static constexpr int scanMin = std::numeric_limits<int>::max();
    static constexpr double markerMin = 2147483647.0;
    static constexpr double markerMax = -2147483648.0;
};
template <>
struct RangeTraits<float> {
    static constexpr float scanMax = -std::numeric_limits<float>::max();
    static constexpr float scanMin = std::numeric_limits<float>::max();
    static constexpr double markerMin = static_cast<double>(std::numeric_limits<float>::max());
    static constexpr double markerMax = static_cast<double>(std::numeric_limits<float>::min());
};
template <>
struct RangeTraits<double> {
    static constexpr double scanMax = -std::numeric_limits<double>::max();
    static constexpr double scanMin = std::numeric_limits<double>::max();
    static constexpr double markerMin = std::numeric_limits<double>::max();
    static constexpr double markerMax = std::numeric_limits<double>::min();
};

// Level of a scaled value t = (v - VMIN) * factor: its integer part (toward
// zero) saturated to 0 ... 255. NaN gives 0.
inline int SaturatedLevel(double t)
{
    t = t > 0.0 ? t : 0.0;  // also turns NaN into 0
    t = t < 255.0 ? t : 255.0;
    return static_cast<int>(t);
}

// Truncation toward zero saturated to the int range; NaN gives 0.
inline int SaturatedInt(double v)
{
    v = v > 2147483647.0 ? 2147483647.0 : v;
    v = v < -2147483648.0 ? -2147483648.0 : v;
    v = (v == v) ? v : 0.0;
    return static_cast<int>(v);
}

// Low 8 bits of the integer part of v (NaN and infinities give 0). Every
// double of magnitude 2^63 or more is a multiple of 256, so 0 is also exact there.
inline uchar LowByteOfIntegerPart(double v)
{
    if (!(std::fabs(v) < 9223372036854775808.0)) return 0;
    return static_cast<uchar>(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
}

// Running minimum and maximum of a run of elements. An element replaces the
// maximum only when strictly greater and the minimum only when strictly less,
// so NaN takes no part. mn and mx carry the running values between runs.
template <class T>
void ScanRangeOrdered(const T* p, std::int64_t n, T& mn, T& mx)
{
    T lo = mn, hi = mx;
    for (std::int64_t i = 0; i < n; ++i) {
        const T v = p[i];
        hi = v > hi ? v : hi;
        lo = v < lo ? v : lo;
    }
    mn = lo;
    mx = hi;
}

// Floating-point scan with SIMD lanes. "v > hi ? v : hi" lane by lane is the
// strict rule (NaN compares false and replaces nothing); the lanes are then
// combined by the same rule. The only way lanes can differ from the ordered
// scan is the sign of a zero extreme (0.0 and -0.0 compare equal), so a zero
// result takes the sign of the first zero counted, as the ordered scan would.
// With Excluding, elements equal to ex take no part.
LUMEN_SIMD_KERNELS_BEGIN
template <bool Excluding>
struct ScanRangeKernel {
    template <int B, class T>
    LUMEN_SIMD_INLINE static void Run(const T* p, std::int64_t n, T ex, T& mn, T& mx)
    {
        using V = simd::Vec<T, B>;
        constexpr int L = simd::Lanes<T, B>;
        const T lo0 = mn, hi0 = mx;
        V lo[4], hi[4];
        for (int k = 0; k < 4; ++k) {
            lo[k] = simd::Splat<V>(lo0);
            hi[k] = simd::Splat<V>(hi0);
        }
        const V exv = simd::Splat<V>(ex);
        const V nan = simd::Splat<V>(std::numeric_limits<T>::quiet_NaN());
        std::int64_t i = 0;
        for (; i + 4 * L <= n; i += 4 * L) {
            for (int k = 0; k < 4; ++k) {
                V a = simd::Load<V>(p + i + k * L);
                // An excluded element becomes NaN, which replaces nothing.
                if constexpr (Excluding) a = a == exv ? nan : a;
                hi[k] = a > hi[k] ? a : hi[k];
                lo[k] = a < lo[k] ? a : lo[k];
            }
        }
        T H = hi0, Lo = lo0;
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < L; ++j) {
                H = hi[k][j] > H ? hi[k][j] : H;
                Lo = lo[k][j] < Lo ? lo[k][j] : Lo;
            }
        for (; i < n; ++i) {
            const T v = p[i];
            if (Excluding && v == ex) continue;
            H = v > H ? v : H;
            Lo = v < Lo ? v : Lo;
        }
        if (H == T(0) && H != hi0)
            for (std::int64_t k = 0; k < n; ++k)
                if (p[k] == T(0) && !(Excluding && p[k] == ex)) { H = p[k]; break; }
        if (Lo == T(0) && Lo != lo0)
            for (std::int64_t k = 0; k < n; ++k)
                if (p[k] == T(0) && !(Excluding && p[k] == ex)) { Lo = p[k]; break; }
        mn = Lo;
        mx = H;
    }
};
LUMEN_SIMD_KERNELS_END

// The baseline (16-byte) form, whatever the processor.
template <bool Excluding, class T>
void ScanRangeLanes(const T* p, std::int64_t n, T ex, T& mn, T& mx)
{
    ScanRangeKernel<Excluding>::template Run<16>(p, n, ex, mn, mx);
}

template <bool Excluding, class T>
void ScanRangeDispatch(const T* p, std::int64_t n, T ex, T& mn, T& mx)
{
    simd::Dispatch<ScanRangeKernel<Excluding>>(p, n, ex, mn, mx);
}

// Integer scan with SIMD lanes: the minimum and maximum of integers do not
// depend on the order in which they are met.
LUMEN_SIMD_KERNELS_BEGIN
struct IntRangeKernel {
    template <int B, class T>
    LUMEN_SIMD_INLINE static void Run(const T* p, std::int64_t n, T& mn, T& mx)
    {
        using V = simd::Vec<T, B>;
        constexpr int L = simd::Lanes<T, B>;
        std::int64_t i = 0;
        T lo = mn, hi = mx;
        if (n >= 2 * L) {
            V vlo = simd::Splat<V>(lo), vhi = simd::Splat<V>(hi);
            for (; i + L <= n; i += L) {
                const V v = simd::Load<V>(p + i);
                vhi = v > vhi ? v : vhi;
                vlo = v < vlo ? v : vlo;
            }
            for (int k = 0; k < L; ++k) {
                hi = vhi[k] > hi ? vhi[k] : hi;
                lo = vlo[k] < lo ? vlo[k] : lo;
            }
        }
        for (; i < n; ++i) {
            const T v = p[i];
            hi = v > hi ? v : hi;
            lo = v < lo ? v : lo;
        }
        mn = lo;
        mx = hi;
    }
};
LUMEN_SIMD_KERNELS_END

template <class T>
void ScanRange(const T* p, std::int64_t n, T& mn, T& mx)
{
    if constexpr (std::is_floating_point_v<T>)
        ScanRangeDispatch<false>(p, n, T(0), mn, mx);
    else if constexpr (std::is_integral_v<T>)
        simd::Dispatch<IntRangeKernel>(p, n, mn, mx);
    else
        ScanRangeOrdered(p, n, mn, mx);
}

// As ScanRange, leaving out the elements whose double value equals valexc.
template <class T>
void ScanRangeExcluding(const T* p, std::int64_t n, double valexc, T& mn, T& mx)
{
    if constexpr (std::is_floating_point_v<T>) {
        // Only a valexc that T represents exactly can equal an element.
        const T ex = static_cast<T>(valexc);
        if (!(static_cast<double>(ex) == valexc)) {
            ScanRange(p, n, mn, mx);
            return;
        }
        ScanRangeDispatch<true>(p, n, ex, mn, mx);
    } else {
        T lo = mn, hi = mx;
        for (std::int64_t i = 0; i < n; ++i) {
            const T v = p[i];
            const bool skip = static_cast<double>(v) == valexc;
            hi = (!skip && v > hi) ? v : hi;
            lo = (!skip && v < lo) ? v : lo;
        }
        mn = lo;
        mx = hi;
    }
}

// The two scans above on several threads for long runs: one running pair per
// band, combined in band order by the same strict rules, which gives exactly
// the ordered scan's result (a zero extreme keeps the sign of the first zero).
template <class T, class Scan>
void ParallelScanBands(const T* p, std::int64_t n, T& mn, T& mx, Scan scan)
{
    const int bands = PieceCount(n, std::int64_t{1} << 17);
    if (bands <= 1) {
        scan(p, n, mn, mx);
        return;
    }
    std::vector<T> lo(static_cast<std::size_t>(bands), mn), hi(static_cast<std::size_t>(bands), mx);
    ParallelBands(n, bands, [&](int b, std::int64_t begin, std::int64_t end) {
        scan(p + begin, end - begin, lo[static_cast<std::size_t>(b)], hi[static_cast<std::size_t>(b)]);
    }, WorthWaking(n, std::int64_t{1} << 17));
    T L = mn, H = mx;
    for (int b = 0; b < bands; ++b) {
        const T l = lo[static_cast<std::size_t>(b)], h = hi[static_cast<std::size_t>(b)];
        H = h > H ? h : H;
        L = l < L ? l : L;
    }
    mn = L;
    mx = H;
}
template <class T>
void ParallelScanRange(const T* p, std::int64_t n, T& mn, T& mx)
{
    ParallelScanBands(p, n, mn, mx, [](const T* q, std::int64_t m, T& a, T& b) { ScanRange(q, m, a, b); });
}
template <class T>
void ParallelScanRangeExcluding(const T* p, std::int64_t n, double valexc, T& mn, T& mx)
{
    ParallelScanBands(p, n, mn, mx,
                      [valexc](const T* q, std::int64_t m, T& a, T& b) { ScanRangeExcluding(q, m, valexc, a, b); });
}

// Levels of a run of elements under the window starting at vmin with the given
// factor: out[i] = SaturatedLevel((in[i] - vmin) * factor). Uses the widest
// vector unit the processor offers; the results do not depend on it.
void MapToLevels(const uchar* in, uchar* out, std::int64_t n, double vmin, double factor);
void MapToLevels(const int* in, uchar* out, std::int64_t n, double vmin, double factor);
void MapToLevels(const float* in, uchar* out, std::int64_t n, double vmin, double factor);
void MapToLevels(const double* in, uchar* out, std::int64_t n, double vmin, double factor);


} // namespace lumen::detail
