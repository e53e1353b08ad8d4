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

#include "lumen/arrays/element_types.hpp"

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
void ScanRange(const T* p, std::int64_t n, T& mn, T& mx)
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

// As ScanRange, leaving out the elements whose double value equals valexc.
template <class T>
void ScanRangeExcluding(const T* p, std::int64_t n, double valexc, T& mn, T& mx)
{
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

} // namespace lumen::detail
