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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"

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

// Floating-point scan with SIMD lanes. MAXPS/MAXPD(v, hi) return v only when
// v > hi (NaN compares false), which is the strict rule lane by lane; the lanes
// are then combined by the same rule. The only way lanes can differ from the
// ordered scan is the sign of a zero extreme (0.0 and -0.0 compare equal), so
// a zero result takes the sign of the first zero counted, as the ordered scan
// would. With Excluding, elements equal to ex take no part.
#if defined(__SSE2__)
template <bool Excluding>
inline void ScanRangeLanes(const float* p, std::int64_t n, float ex, float& mn, float& mx)
{
    const float lo0 = mn, hi0 = mx;
    __m128 lo = _mm_set1_ps(lo0), hi = _mm_set1_ps(hi0), lo2 = lo, hi2 = hi;
    const __m128 exv = _mm_set1_ps(ex);
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128 a = _mm_loadu_ps(p + i), b = _mm_loadu_ps(p + i + 4);
        if constexpr (Excluding) {
            // An excluded element becomes NaN (all bits set), which replaces nothing.
            a = _mm_or_ps(a, _mm_cmpeq_ps(a, exv));
            b = _mm_or_ps(b, _mm_cmpeq_ps(b, exv));
        }
        hi = _mm_max_ps(a, hi);
        lo = _mm_min_ps(a, lo);
        hi2 = _mm_max_ps(b, hi2);
        lo2 = _mm_min_ps(b, lo2);
    }
    alignas(16) float h[8], l[8];
    _mm_store_ps(h, hi);
    _mm_store_ps(h + 4, hi2);
    _mm_store_ps(l, lo);
    _mm_store_ps(l + 4, lo2);
    float H = hi0, L = lo0;
    for (int k = 0; k < 8; ++k) {
        H = h[k] > H ? h[k] : H;
        L = l[k] < L ? l[k] : L;
    }
    for (; i < n; ++i) {
        const float v = p[i];
        if (Excluding && v == ex) continue;
        H = v > H ? v : H;
        L = v < L ? v : L;
    }
    if (H == 0.0f && H != hi0)
        for (std::int64_t k = 0; k < n; ++k)
            if (p[k] == 0.0f && !(Excluding && p[k] == ex)) { H = p[k]; break; }
    if (L == 0.0f && L != lo0)
        for (std::int64_t k = 0; k < n; ++k)
            if (p[k] == 0.0f && !(Excluding && p[k] == ex)) { L = p[k]; break; }
    mn = L;
    mx = H;
}
template <bool Excluding>
inline void ScanRangeLanes(const double* p, std::int64_t n, double ex, double& mn, double& mx)
{
    const double lo0 = mn, hi0 = mx;
    __m128d lo = _mm_set1_pd(lo0), hi = _mm_set1_pd(hi0), lo2 = lo, hi2 = hi;
    const __m128d exv = _mm_set1_pd(ex);
    std::int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128d a = _mm_loadu_pd(p + i), b = _mm_loadu_pd(p + i + 2);
        if constexpr (Excluding) {
            // An excluded element becomes NaN (all bits set), which replaces nothing.
            a = _mm_or_pd(a, _mm_cmpeq_pd(a, exv));
            b = _mm_or_pd(b, _mm_cmpeq_pd(b, exv));
        }
        hi = _mm_max_pd(a, hi);
        lo = _mm_min_pd(a, lo);
        hi2 = _mm_max_pd(b, hi2);
        lo2 = _mm_min_pd(b, lo2);
    }
    alignas(16) double h[4], l[4];
    _mm_store_pd(h, hi);
    _mm_store_pd(h + 2, hi2);
    _mm_store_pd(l, lo);
    _mm_store_pd(l + 2, lo2);
    double H = hi0, L = lo0;
    for (int k = 0; k < 4; ++k) {
        H = h[k] > H ? h[k] : H;
        L = l[k] < L ? l[k] : L;
    }
    for (; i < n; ++i) {
        const double v = p[i];
        if (Excluding && v == ex) continue;
        H = v > H ? v : H;
        L = v < L ? v : L;
    }
    if (H == 0.0 && H != hi0)
        for (std::int64_t k = 0; k < n; ++k)
            if (p[k] == 0.0 && !(Excluding && p[k] == ex)) { H = p[k]; break; }
    if (L == 0.0 && L != lo0)
        for (std::int64_t k = 0; k < n; ++k)
            if (p[k] == 0.0 && !(Excluding && p[k] == ex)) { L = p[k]; break; }
    mn = L;
    mx = H;
}
#else
template <bool Excluding, class T>
void ScanRangeLanes(const T* p, std::int64_t n, T ex, T& mn, T& mx)
{
    T lo = mn, hi = mx;
    for (std::int64_t i = 0; i < n; ++i) {
        const T v = p[i];
        if (Excluding && v == ex) continue;
        hi = v > hi ? v : hi;
        lo = v < lo ? v : lo;
    }
    mn = lo;
    mx = hi;
}
#endif

// The same lane scan on 256-bit registers, chosen at run time where the
// processor has AVX2 (same comparisons, four accumulators).
#if defined(__x86_64__) && defined(__GNUC__)
#define LUMEN_SCAN_AVX2 __attribute__((target("avx2")))
template <bool Excluding>
LUMEN_SCAN_AVX2 void ScanRangeLanesAvx2(const float* p, std::int64_t n, float ex, float& mn, float& mx)
{
    const float lo0 = mn, hi0 = mx;
    __m256 lo[4], hi[4];
    for (int k = 0; k < 4; ++k) {
        lo[k] = _mm256_set1_ps(lo0);
        hi[k] = _mm256_set1_ps(hi0);
    }
    const __m256 exv = _mm256_set1_ps(ex);
    std::int64_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256 a0 = _mm256_loadu_ps(p + i + 0);
        __m256 a1 = _mm256_loadu_ps(p + i + 8);
        __m256 a2 = _mm256_loadu_ps(p + i + 16);
        __m256 a3 = _mm256_loadu_ps(p + i + 24);
        if constexpr (Excluding) {
            a0 = _mm256_or_ps(a0, _mm256_cmp_ps(a0, exv, _CMP_EQ_OQ));
            a1 = _mm256_or_ps(a1, _mm256_cmp_ps(a1, exv, _CMP_EQ_OQ));
            a2 = _mm256_or_ps(a2, _mm256_cmp_ps(a2, exv, _CMP_EQ_OQ));
            a3 = _mm256_or_ps(a3, _mm256_cmp_ps(a3, exv, _CMP_EQ_OQ));
        }
        hi[0] = _mm256_max_ps(a0, hi[0]);
        lo[0] = _mm256_min_ps(a0, lo[0]);
        hi[1] = _mm256_max_ps(a1, hi[1]);
        lo[1] = _mm256_min_ps(a1, lo[1]);
        hi[2] = _mm256_max_ps(a2, hi[2]);
        lo[2] = _mm256_min_ps(a2, lo[2]);
        hi[3] = _mm256_max_ps(a3, hi[3]);
        lo[3] = _mm256_min_ps(a3, lo[3]);
    }
    alignas(32) float h[32], l[32];
    _mm256_store_ps(h + 0, hi[0]);
    _mm256_store_ps(l + 0, lo[0]);
    _mm256_store_ps(h + 8, hi[1]);
    _mm256_store_ps(l + 8, lo[1]);
    _mm256_store_ps(h + 16, hi[2]);
    _mm256_store_ps(l + 16, lo[2]);
    _mm256_store_ps(h + 24, hi[3]);
    _mm256_store_ps(l + 24, lo[3]);
    float H = hi0, L = lo0;
    for (int k = 0; k < 32; ++k) {
        H = h[k] > H ? h[k] : H;
        L = l[k] < L ? l[k] : L;
    }
    for (; i < n; ++i) {
        const float v = p[i];
        if (Excluding && v == ex) continue;
        H = v > H ? v : H;
        L = v < L ? v : L;
    }
    if (H == 0.0f && H != hi0)
        for (std::int64_t k = 0; k < n; ++k)
            if (p[k] == 0.0f && !(Excluding && p[k] == ex)) { H = p[k]; break; }
    if (L == 0.0f && L != lo0)
        for (std::int64_t k = 0; k < n; ++k)
            if (p[k] == 0.0f && !(Excluding && p[k] == ex)) { L = p[k]; break; }
    mn = L;
    mx = H;
}
template <bool Excluding>
LUMEN_SCAN_AVX2 void ScanRangeLanesAvx2(const double* p, std::int64_t n, double ex, double& mn, double& mx)
{
    const double lo0 = mn, hi0 = mx;
    __m256d lo[4], hi[4];
    for (int k = 0; k < 4; ++k) {
        lo[k] = _mm256_set1_pd(lo0);
        hi[k] = _mm256_set1_pd(hi0);
    }
    const __m256d exv = _mm256_set1_pd(ex);
    std::int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256d a0 = _mm256_loadu_pd(p + i + 0);
        __m256d a1 = _mm256_loadu_pd(p + i + 4);
        __m256d a2 = _mm256_loadu_pd(p + i + 8);
        __m256d a3 = _mm256_loadu_pd(p + i + 12);
        if constexpr (Excluding) {
            a0 = _mm256_or_pd(a0, _mm256_cmp_pd(a0, exv, _CMP_EQ_OQ));
            a1 = _mm256_or_pd(a1, _mm256_cmp_pd(a1, exv, _CMP_EQ_OQ));
            a2 = _mm256_or_pd(a2, _mm256_cmp_pd(a2, exv, _CMP_EQ_OQ));
            a3 = _mm256_or_pd(a3, _mm256_cmp_pd(a3, exv, _CMP_EQ_OQ));
        }
        hi[0] = _mm256_max_pd(a0, hi[0]);
        lo[0] = _mm256_min_pd(a0, lo[0]);
        hi[1] = _mm256_max_pd(a1, hi[1]);
        lo[1] = _mm256_min_pd(a1, lo[1]);
        hi[2] = _mm256_max_pd(a2, hi[2]);
        lo[2] = _mm256_min_pd(a2, lo[2]);
        hi[3] = _mm256_max_pd(a3, hi[3]);
        lo[3] = _mm256_min_pd(a3, lo[3]);
    }
    alignas(32) double h[16], l[16];
    _mm256_store_pd(h + 0, hi[0]);
    _mm256_store_pd(l + 0, lo[0]);
    _mm256_store_pd(h + 4, hi[1]);
    _mm256_store_pd(l + 4, lo[1]);
    _mm256_store_pd(h + 8, hi[2]);
    _mm256_store_pd(l + 8, lo[2]);
    _mm256_store_pd(h + 12, hi[3]);
    _mm256_store_pd(l + 12, lo[3]);
    double H = hi0, L = lo0;
    for (int k = 0; k < 16; ++k) {
        H = h[k] > H ? h[k] : H;
        L = l[k] < L ? l[k] : L;
    }
    for (; i < n; ++i) {
        const double v = p[i];
        if (Excluding && v == ex) continue;
        H = v > H ? v : H;
        L = v < L ? v : L;
    }
    if (H == 0.0 && H != hi0)
        for (std::int64_t k = 0; k < n; ++k)
            if (p[k] == 0.0 && !(Excluding && p[k] == ex)) { H = p[k]; break; }
    if (L == 0.0 && L != lo0)
        for (std::int64_t k = 0; k < n; ++k)
            if (p[k] == 0.0 && !(Excluding && p[k] == ex)) { L = p[k]; break; }
    mn = L;
    mx = H;
}
inline bool ScanHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
template <bool Excluding, class T>
void ScanRangeDispatch(const T* p, std::int64_t n, T ex, T& mn, T& mx)
{
    if (ScanHasAvx2())
        ScanRangeLanesAvx2<Excluding>(p, n, ex, mn, mx);
    else
        ScanRangeLanes<Excluding>(p, n, ex, mn, mx);
}
#else
template <bool Excluding, class T>
void ScanRangeDispatch(const T* p, std::int64_t n, T ex, T& mn, T& mx)
{
    ScanRangeLanes<Excluding>(p, n, ex, mn, mx);
}
#endif

template <class T>
void ScanRange(const T* p, std::int64_t n, T& mn, T& mx)
{
    if constexpr (std::is_floating_point_v<T>)
        ScanRangeDispatch<false>(p, n, T(0), mn, mx);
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

// Levels of a run of elements under the window starting at vmin with the given
// factor: out[i] = SaturatedLevel((in[i] - vmin) * factor). Uses the widest
// vector unit the processor offers; the results do not depend on it.
void MapToLevels(const uchar* in, uchar* out, std::int64_t n, double vmin, double factor);
void MapToLevels(const int* in, uchar* out, std::int64_t n, double vmin, double factor);
void MapToLevels(const float* in, uchar* out, std::int64_t n, double vmin, double factor);
void MapToLevels(const double* in, uchar* out, std::int64_t n, double vmin, double factor);


} // namespace lumen::detail
