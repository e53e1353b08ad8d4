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
// The vector operations of the scan for one element type and register width.
template <class T>
struct SseLanes;
template <>
struct SseLanes<float> {
    using V = __m128;
    static constexpr int kLanes = 4;
    static V Set1(float v) { return _mm_set1_ps(v); }
    static V Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, V v) { _mm_store_ps(p, v); }
    static V OrEqual(V a, V ex) { return _mm_or_ps(a, _mm_cmpeq_ps(a, ex)); }
    static V Max(V a, V b) { return _mm_max_ps(a, b); }
    static V Min(V a, V b) { return _mm_min_ps(a, b); }
};
template <>
struct SseLanes<double> {
    using V = __m128d;
    static constexpr int kLanes = 2;
    static V Set1(double v) { return _mm_set1_pd(v); }
    static V Load(const double* p) { return _mm_loadu_pd(p); }
    static void Store(double* p, V v) { _mm_store_pd(p, v); }
    static V OrEqual(V a, V ex) { return _mm_or_pd(a, _mm_cmpeq_pd(a, ex)); }
    static V Max(V a, V b) { return _mm_max_pd(a, b); }
    static V Min(V a, V b) { return _mm_min_pd(a, b); }
};

// The scan on kAcc accumulators of Lanes registers, then the lanes combined
// and the tail scanned by the scalar rule. It is always inlined into a caller
// built for the register width, so the 256-bit values never cross a call: the
// ABI note GCC gives for the uninlined form does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <class Lanes, int kAcc, bool Excluding, class T>
[[gnu::always_inline]] inline void ScanWithLanes(const T* p, std::int64_t n, T ex, T& mn, T& mx)
{
    using V = typename Lanes::V;
    constexpr int kStep = kAcc * Lanes::kLanes;
    const T lo0 = mn, hi0 = mx;
    V lo[kAcc], hi[kAcc];
    for (int k = 0; k < kAcc; ++k) {
        lo[k] = Lanes::Set1(lo0);
        hi[k] = Lanes::Set1(hi0);
    }
    const V exv = Lanes::Set1(ex);
    std::int64_t i = 0;
    for (; i + kStep <= n; i += kStep) {
        for (int k = 0; k < kAcc; ++k) {
            V a = Lanes::Load(p + i + k * Lanes::kLanes);
            // An excluded element becomes NaN (all bits set), which replaces nothing.
            if constexpr (Excluding) a = Lanes::OrEqual(a, exv);
            hi[k] = Lanes::Max(a, hi[k]);
            lo[k] = Lanes::Min(a, lo[k]);
        }
    }
    alignas(32) T h[kStep], l[kStep];
    for (int k = 0; k < kAcc; ++k) {
        Lanes::Store(h + k * Lanes::kLanes, hi[k]);
        Lanes::Store(l + k * Lanes::kLanes, lo[k]);
    }
    T H = hi0, L = lo0;
    for (int k = 0; k < kStep; ++k) {
        H = h[k] > H ? h[k] : H;
        L = l[k] < L ? l[k] : L;
    }
    for (; i < n; ++i) {
        const T v = p[i];
        if (Excluding && v == ex) continue;
        H = v > H ? v : H;
        L = v < L ? v : L;
    }
    if (H == T(0) && H != hi0)
        for (std::int64_t k = 0; k < n; ++k)
            if (p[k] == T(0) && !(Excluding && p[k] == ex)) { H = p[k]; break; }
    if (L == T(0) && L != lo0)
        for (std::int64_t k = 0; k < n; ++k)
            if (p[k] == T(0) && !(Excluding && p[k] == ex)) { L = p[k]; break; }
    mn = L;
    mx = H;
}
#pragma GCC diagnostic pop

template <bool Excluding, class T>
inline void ScanRangeLanes(const T* p, std::int64_t n, T ex, T& mn, T& mx)
{
    ScanWithLanes<SseLanes<T>, 2, Excluding>(p, n, ex, mn, mx);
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
template <class T>
struct Avx2Lanes;
template <>
struct Avx2Lanes<float> {
    using V = __m256;
    static constexpr int kLanes = 8;
    LUMEN_SCAN_AVX2 static V Set1(float v) { return _mm256_set1_ps(v); }
    LUMEN_SCAN_AVX2 static V Load(const float* p) { return _mm256_loadu_ps(p); }
    LUMEN_SCAN_AVX2 static void Store(float* p, V v) { _mm256_store_ps(p, v); }
    LUMEN_SCAN_AVX2 static V OrEqual(V a, V ex) { return _mm256_or_ps(a, _mm256_cmp_ps(a, ex, _CMP_EQ_OQ)); }
    LUMEN_SCAN_AVX2 static V Max(V a, V b) { return _mm256_max_ps(a, b); }
    LUMEN_SCAN_AVX2 static V Min(V a, V b) { return _mm256_min_ps(a, b); }
};
template <>
struct Avx2Lanes<double> {
    using V = __m256d;
    static constexpr int kLanes = 4;
    LUMEN_SCAN_AVX2 static V Set1(double v) { return _mm256_set1_pd(v); }
    LUMEN_SCAN_AVX2 static V Load(const double* p) { return _mm256_loadu_pd(p); }
    LUMEN_SCAN_AVX2 static void Store(double* p, V v) { _mm256_store_pd(p, v); }
    LUMEN_SCAN_AVX2 static V OrEqual(V a, V ex) { return _mm256_or_pd(a, _mm256_cmp_pd(a, ex, _CMP_EQ_OQ)); }
    LUMEN_SCAN_AVX2 static V Max(V a, V b) { return _mm256_max_pd(a, b); }
    LUMEN_SCAN_AVX2 static V Min(V a, V b) { return _mm256_min_pd(a, b); }
};
template <bool Excluding, class T>
LUMEN_SCAN_AVX2 void ScanRangeLanesAvx2(const T* p, std::int64_t n, T ex, T& mn, T& mx)
{
    ScanWithLanes<Avx2Lanes<T>, 4, Excluding>(p, n, ex, mn, mx);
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
