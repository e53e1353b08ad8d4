/*
 * Checks the small value types and helpers: complex construction and modulus, point and vector
 * arithmetic, double-to-float clamping, the integer abs, interpolation and power helpers, and the
 * random table. The KissTable test reads the global generator state before seeding it. Its
 * default-state checks therefore hold only while no earlier test in the same run has called
 * settable. It then checks that reseeding with the same six values rebuilds an identical table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lumen/lumen.hpp"

using namespace lumen;

TEST(ElementTypes, CompXConstructionAndModulus)
{
    EXPECT_EQ(CompX(), CompX(0, 0));
    EXPECT_EQ(CompX(2.5), CompX(2.5, 0));
    CompX c;
    c.init(3, 4);
    EXPECT_EQ(c.re, 3);
    EXPECT_EQ(c.im, 4);
    // sqrt(3² + 4²) = sqrt(25) is exact in double, so equality is safe here.
    EXPECT_EQ(mod(c), 5.0);
    // The plain form overflows rather than rescaling.
    EXPECT_TRUE(std::isinf(mod(CompX(1e200, 1e200))));
}

TEST(ElementTypes, PointDifferenceWraps)
{
    Pt<int> a(1, 5, -3), b(4, 2, 7);
    // Each component is a.x − b.x: (1−4, 5−2, −3−7) = (−3, 3, −10), and the difference of two
    // points is a Ve.
    EXPECT_EQ(a - b, Ve<int>(-3, 3, -10));
    Pt<int> hi(std::numeric_limits<int>::max(), 0, 0), lo(-1, 0, 0);
    // INT_MAX − (−1) is expected to wrap to the minimum int.
    EXPECT_EQ((hi - lo).vx, std::numeric_limits<int>::min());
    Pt<int> p(7, 8, 9);
    Pt<int>& self = p;
    p = self;
    EXPECT_EQ(p, Pt<int>(7, 8, 9));
    EXPECT_EQ(Pt<double>(), Pt<double>(0, 0, 0));
    EXPECT_EQ(Ve<int>(), Ve<int>(0, 0, 0));
}

TEST(ElementTypes, DoubletoFloatClampsOverflow)
{
    const float fmax = std::numeric_limits<float>::max();
    // Finite values beyond float range clamp to ±float max rather than becoming infinite, and
    // infinities clamp the same way.
    EXPECT_EQ(DoubletoFloat(1e300), fmax);
    EXPECT_EQ(DoubletoFloat(-1e300), -fmax);
    EXPECT_EQ(DoubletoFloat(std::numeric_limits<double>::infinity()), fmax);
    EXPECT_EQ(DoubletoFloat(-std::numeric_limits<double>::infinity()), -fmax);
    EXPECT_EQ(DoubletoFloat(0.1), 0.1f);
    EXPECT_TRUE(std::isnan(DoubletoFloat(std::nan(""))));
    EXPECT_EQ(static_cast<double>(fmax), 3.4028234663852886e+38);
}

TEST(ElementTypes, FastAbsIplPow)
{
    EXPECT_EQ(FASTABS(-5), 5);
    EXPECT_EQ(FASTABS(5), 5);
    EXPECT_EQ(FASTABS(0), 0);
    // FASTABS of the minimum int is expected to come back unchanged.
    EXPECT_EQ(FASTABS(std::numeric_limits<int>::min()), std::numeric_limits<int>::min());
    // All three cases match a + t·(b − a): 2 + 0.5·2 = 3, and t = 2 extrapolates to 6.
    EXPECT_EQ(IPL(2, 4, 0.5), 3.0);
    EXPECT_EQ(IPL(2, 4, 2), 6.0);
    EXPECT_EQ(IPL(2, 4, 0), 2.0);
    EXPECT_EQ(lumen::pow(2.0, 10), 1024.0);
    // Negative exponents give reciprocals, and integer bases still return a double.
    EXPECT_EQ(lumen::pow(2.0, -1), 0.5);
    EXPECT_EQ(lumen::pow(3, 4), 81.0);
    EXPECT_EQ(lumen::pow(2, -2), 0.25);
    EXPECT_EQ(PI, 3.141592653589793);
}

TEST(ElementTypes, KissTable)
{
    const KissState before = GetKissState();
    EXPECT_EQ(before.z, 362436069u);
    EXPECT_EQ(before.w, 521288629u);
    EXPECT_EQ(before.jsr, 123456789u);
    EXPECT_EQ(before.jcong, 380116160u);
    EXPECT_EQ(before.a, 224466889u);
    EXPECT_EQ(before.b, 7584631u);

    settable(12345, 65435, 34221, 12345, 9983651, 95746118);
    const KissState s1 = GetKissState();
    // First draw computed by hand from the recurrence.
    std::uint32_t z = 12345, w = 65435, jsr = 34221, jcong = 12345;
    // One step of the recurrence: two multiply-with-carry updates on the low 16 bits, a
    // congruential step, then xorshifts by 17, 13 and 5.
    z = 36969u * (z & 65535u) + (z >> 16);
    w = 18000u * (w & 65535u) + (w >> 16);
    jcong = 69069u * jcong + 1234567u;
    jsr ^= jsr << 17;
    jsr ^= jsr >> 13;
    jsr ^= jsr << 5;
    EXPECT_EQ(s1.t[0], (((z << 16) + w) ^ jcong) + jsr);
    EXPECT_EQ(s1.a, 9983651u);
    EXPECT_EQ(s1.b, 95746118u);
    // Distinct entries show the table is filled by successive draws.
    EXPECT_NE(s1.t[0], s1.t[1]);

    settable(12345, 65435, 34221, 12345, 9983651, 95746118);
    const KissState s2 = GetKissState();
    EXPECT_EQ(s1.t, s2.t);
    EXPECT_EQ(s1.z, s2.z);
    EXPECT_EQ(s1.w, s2.w);
    EXPECT_EQ(s1.jsr, s2.jsr);
    EXPECT_EQ(s1.jcong, s2.jcong);
}
