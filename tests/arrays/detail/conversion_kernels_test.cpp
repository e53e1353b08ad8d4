/*
 * Checks the range-scan kernels against the element-by-element ordered scan, comparing results bit
 * for bit so that NaN handling and the sign of a zero extreme both count. Float and double data
 * come from a xorshift generator and are scanned with and without an excluded value; integer data
 * come from a linear congruential generator and are scanned from two different start pairs.
 * Further tests check that a scan continues from the extremes passed in, and pin the saturation
 * and low-byte helpers on edge inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <utility>
#include <limits>
#include <vector>

#include "lumen/arrays/detail/conversion_kernels.hpp"

using namespace lumen;

namespace {

// Compares object representations, so +0 and -0 count as different and a NaN matches an identical
// NaN, which == would not allow.
template <class T>
bool SameBits(T a, T b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

// Data with NaNs, zeros of both signs and an excluded value at positions that
// fall in every vector lane. sign < 0 keeps the values at or below zero, sign
// > 0 at or above, so that a zero is the maximum or the minimum.
template <class T>
std::vector<T> ScanData(int n, unsigned seed, int sign)
{
    std::vector<T> v(static_cast<std::size_t>(n));
    // Forcing the low bit keeps the xorshift state nonzero; a zero state would stay zero and yield
    // only one value.
    unsigned x = seed | 1u;
    for (auto& e : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // About one element in eleven each is NaN, +0, -0 or 64; the rest are multiples of 1/8 in
        // [-125, 125], all exactly representable.
        switch (x % 11) {
        case 0: e = std::numeric_limits<T>::quiet_NaN(); break;
        case 1: e = T(0); break;
        case 2: e = -T(0); break;
        case 3: e = T(64); break;
        default: e = static_cast<T>(static_cast<int>(x % 2001u) - 1000) / T(8);
        }
        // NaN fails both comparisons and keeps its place, and neither zero is flipped because 0 >
        // 0 and 0 < 0 are false.
        if (sign < 0 && e > T(0)) e = -e;
        if (sign > 0 && e < T(0)) e = -e;
        if (sign < 0 && e == T(64)) e = -e;
    }
    return v;
}

template <class T>
void CompareScans()
{
    // Lengths below, at and just past multiples of 8, 16 and 32 leave vector tails of every size;
    // 0 covers the empty scan.
    for (const int n : {0, 1, 3, 8, 15, 16, 31, 32, 33, 64, 65, 100, 257}) {
        for (unsigned seed = 1; seed < 120; ++seed) {
            // seed % 3 - 1 cycles the sign through -1, 0 and 1.
            std::vector<T> v = ScanData<T>(n, seed, static_cast<int>(seed % 3) - 1);
            // Reference: the ordered scan, and the ordered scan of the kept elements.
            T rmn = detail::RangeTraits<T>::scanMin, rmx = detail::RangeTraits<T>::scanMax;
            detail::ScanRangeOrdered(v.data(), n, rmn, rmx);
            std::vector<T> kept;
            // !(e == 64) keeps NaNs, which never compare equal to 64.
            for (const T e : v)
                if (!(e == T(64))) kept.push_back(e);
            T emn = detail::RangeTraits<T>::scanMin, emx = detail::RangeTraits<T>::scanMax;
            detail::ScanRangeOrdered(kept.data(), static_cast<std::int64_t>(kept.size()), emn, emx);

            T mn = detail::RangeTraits<T>::scanMin, mx = detail::RangeTraits<T>::scanMax;
            detail::ScanRange(v.data(), n, mn, mx);
            ASSERT_TRUE(SameBits(mn, rmn) && SameBits(mx, rmx)) << "n " << n << " seed " << seed;
            mn = detail::RangeTraits<T>::scanMin;
            mx = detail::RangeTraits<T>::scanMax;
            detail::ScanRangeExcluding(v.data(), n, 64.0, mn, mx);
            ASSERT_TRUE(SameBits(mn, emn) && SameBits(mx, emx)) << "excluding, n " << n << " seed " << seed;
#if defined(__SSE2__)
            // The baseline lane scan, used where AVX2 is missing.
            mn = detail::RangeTraits<T>::scanMin;
            mx = detail::RangeTraits<T>::scanMax;
            // The exclusion value passed here is not used, since the template flag is false.
            detail::ScanRangeLanes<false>(v.data(), n, T(0), mn, mx);
            ASSERT_TRUE(SameBits(mn, rmn) && SameBits(mx, rmx)) << "SSE2, n " << n << " seed " << seed;
            mn = detail::RangeTraits<T>::scanMin;
            mx = detail::RangeTraits<T>::scanMax;
            detail::ScanRangeLanes<true>(v.data(), n, T(64), mn, mx);
            ASSERT_TRUE(SameBits(mn, emn) && SameBits(mx, emx)) << "SSE2 excluding, n " << n << " seed " << seed;
#endif
        }
    }
}

} // namespace

TEST(ScanRange, LaneScansMatchTheOrderedScanBitForBit)
{
    CompareScans<float>();
    CompareScans<double>();
}

TEST(ScanRange, RunsCarryTheRunningValues)
{
    // A second run continues from the first run's extremes.
    const std::vector<double> a{3, 1, 2}, b{0.5, 2.5, 9};
    double mn = detail::RangeTraits<double>::scanMin, mx = detail::RangeTraits<double>::scanMax;
    detail::ScanRange(a.data(), 3, mn, mx);
    EXPECT_EQ(mn, 1);
    EXPECT_EQ(mx, 3);
    // Only the first two elements of b are scanned, so 9 is never read and the maximum stays at
    // the carried 3.
    detail::ScanRange(b.data(), 2, mn, mx);
    EXPECT_EQ(mn, 0.5);
    EXPECT_EQ(mx, 3);
}

TEST(LevelHelpers, SaturationAndLowByte)
{
    struct Case { double t; int level; };
    // Truncation puts 254.999 on 254; values below 1 and NaN give 0; anything from 255 up
    // saturates to 255.
    for (const Case c : {Case{-1e300, 0}, Case{-0.9, 0}, Case{0.0, 0}, Case{0.99, 0}, Case{254.999, 254},
                         Case{255.0, 255}, Case{1e300, 255}, Case{std::nan(""), 0}})
        EXPECT_EQ(detail::SaturatedLevel(c.t), c.level) << c.t;
    struct IntCase { double v; long long r; };
    // Truncation is toward zero (-2.7 gives -2), results clamp to the 32-bit int range, and NaN
    // gives 0.
    for (const IntCase c : {IntCase{3e9, 2147483647}, IntCase{-3e9, -2147483648LL}, IntCase{-2.7, -2},
                            IntCase{2147483647.5, 2147483647}, IntCase{-2147483648.9, -2147483648LL},
                            IntCase{std::nan(""), 0}})
        EXPECT_EQ(detail::SaturatedInt(c.v), c.r) << c.v;
    struct ByteCase { double v; int b; };
    // The integer part's low byte in two's complement: -1 gives 255, 300.7 gives 300 & 255 = 44,
    // and -256.5 gives -256, whose low byte is 0; 1e300 and NaN give 0.
    for (const ByteCase c : {ByteCase{64.0, 64}, ByteCase{-1.0, 255}, ByteCase{300.7, 44}, ByteCase{-256.5, 0},
                             ByteCase{1e300, 0}, ByteCase{std::nan(""), 0}})
        EXPECT_EQ(detail::LowByteOfIntegerPart(c.v), c.b) << c.v;
}

// Integer lanes give the ordered scan's extremes, starting from carried values.
template <class T>
void CompareIntegerScans()
{
    std::uint32_t s = 11;
    for (const int n : {0, 1, 7, 16, 31, 32, 33, 64, 65, 129, 1000}) {
        std::vector<T> v(static_cast<std::size_t>(n));
        for (T& e : v) {
            // s >> 7 leaves 25 bits, which fit an int; the conversion to unsigned char keeps only
            // the low 8 bits.
            s = s * 1664525u + 1013904223u;
            e = static_cast<T>(s >> 7);
        }
        // Both the scan's start values and the pair (5, 6) are tried, so the lanes must merge
        // values carried in from before the call.
        for (const auto& start : {std::pair<T, T>{detail::RangeTraits<T>::scanMin, detail::RangeTraits<T>::scanMax},
                                  std::pair<T, T>{T(5), T(6)}}) {
            T rmn = start.first, rmx = start.second, mn = start.first, mx = start.second;
            detail::ScanRangeOrdered(v.data(), n, rmn, rmx);
            detail::ScanRange(v.data(), n, mn, mx);
            ASSERT_EQ(mn, rmn) << "n " << n;
            ASSERT_EQ(mx, rmx) << "n " << n;
        }
    }
}

TEST(ScanRange, IntegerLanesMatchTheOrderedScan)
{
    CompareIntegerScans<int>();
    CompareIntegerScans<unsigned char>();
}
