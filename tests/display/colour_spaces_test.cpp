/*
 * Checks lumen's colour conversions in scalar and image form: RGB to a Lab variant, RGB to TSV (an
 * angle in degrees with saturation and value), RGBNVGConvert (a grey level plus one factor per
 * channel) and its inverse NVGRGBConvert, and the logarithmic add, subtract and scale operations.
 * Expected values are either the formulas written out with the same grouping of sums, so they
 * match bit for bit, or worked numbers. Each image form must match the scalar form at every pixel.
 * On planes of unequal size it must return false and leave its outputs' size and contents
 * untouched.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <tuple>

#include "lumen/lumen.hpp"

using namespace lumen;

namespace {

F2DTModel<uchar> Plane(int W, int H, int seed)
{
    F2DTModel<uchar> P(W, H);
    // A deterministic byte pattern; each seed shifts it, so the three planes differ at each pixel.
    for (int p = 0; p < W * H; ++p) P(p) = static_cast<uchar>((p * 37 + seed * 91) % 256);
    return P;
}

template <class T>
F2DTModel<T> Filled(int W, int H, T v)
{
    // Outputs are prefilled this way so a refusal test can see that their size and contents did
    // not change.
    F2DTModel<T> P(W, H);
    for (int p = 0; p < W * H; ++p) P(p) = v;
    return P;
}

} // namespace

// ------------------------------------------------------------------ Lab

TEST(RGBtoLab, ReferenceColours)
{
    double L, a, b;
    // L is scaled to 255 here. The X and Y weights each sum to 1 but the Z weights sum to 0.4, so
    // white gives b = 200·(1 − cbrt(0.4)).
    EXPECT_TRUE(RGBtoLab(255, 255, 255, L, a, b));
    EXPECT_DOUBLE_EQ(L, 255.0);
    EXPECT_NEAR(a, 0.0, 1e-9);
    EXPECT_NEAR(b, 200.0 * (1.0 - std::cbrt(0.4)), 1e-9);
    EXPECT_NEAR(b, 52.639, 1e-3);

    // Black gives 0 in every component because the linear branch's offset cancels in the
    // differences.
    RGBtoLab(0, 0, 0, L, a, b);
    EXPECT_EQ(L, 0.0);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.0);

    RGBtoLab(255, 0, 0, L, a, b);
    // L is the plain channel mean: (255 + 0 + 0) / 3 = 85.
    EXPECT_DOUBLE_EQ(L, 85.0);
    EXPECT_NEAR(a, 91.548, 1e-3);
    EXPECT_NEAR(b, 106.151, 1e-3);

    // Dark tones fall on the linear part of the transfer function.
    RGBtoLab(1, 0, 0, L, a, b);
    // For r = 1, X = 0.618/255 and Y = 0.299/255 both fall below 0.008856. On the linear branch
    // the offset cancels, so a = (X − Y)·7.787·500; with Z = 0, b = Y·7.787·200.
    EXPECT_NEAR(a, (0.618 - 0.299) / 255.0 * 7.787 * 500.0, 1e-9);
    EXPECT_NEAR(b, 0.299 / 255.0 * 7.787 * 200.0, 1e-9);
}

TEST(RGBtoLab, GroupingsAreKept)
{
    // The weights are added in the stated order; another order can change the last bit.
    for (auto [r, g, bl] : {std::array<int, 3>{17, 200, 93}, {250, 3, 128}, {1, 2, 3}, {99, 99, 180}}) {
        double L, a, b;
        RGBtoLab(r, g, bl, L, a, b);
        const double X = ((r * 0.618 + g * 0.177) + bl * 0.205) / 255.0;
        const double Y = ((g * 0.587 + r * 0.299) + bl * 0.114) / 255.0;
        const double Z = (g * 0.056 + bl * 0.344) / 255.0;
        auto f = [](double t) { return t > 0.008856 ? std::pow(t, 0.3333333333333333) : t * 7.787 + 0.13793103448275862; };
        // Exact equality: L must be computed with this very grouping of the three sums.
        EXPECT_EQ(L, ((double(r) + bl) + g) / 3.0);
        EXPECT_EQ(a, (f(X) - f(Y)) * 500.0);
        EXPECT_EQ(b, (f(Y) - f(Z)) * 200.0);
    }
}

TEST(RGBtoLab, ImageFormMatchesPixels)
{
    const auto IR = Plane(5, 3, 1), IG = Plane(5, 3, 2), IB = Plane(5, 3, 3);
    F2DTModel<double> L, a, b;
    // The image form must size its outputs to the 5x3 input.
    ASSERT_TRUE(RGBtoLab(IR, IG, IB, L, a, b));
    ASSERT_EQ(L.W, 5);
    ASSERT_EQ(b.H, 3);
    for (int p = 0; p < 15; ++p) {
        double l, aa, bb;
        RGBtoLab(IR(p), IG(p), IB(p), l, aa, bb);
        EXPECT_EQ(L(p), l);
        EXPECT_EQ(a(p), aa);
        EXPECT_EQ(b(p), bb);
    }
}

// ------------------------------------------------------------------ TSV

TEST(RGBtoTSV, ListedColours)
{
    struct C {
        int r, g, b;
        double T, S, V;
    };
    // For instance 200,200,100 has max 200 and min 100, so S = 100/200 = 0.5 and V = 200/255.
    // 255,128,0 gets an angle of 60·128/255.
    for (const C& c : {C{255, 0, 0, 0, 1, 1}, C{0, 255, 0, 120, 1, 1}, C{0, 0, 255, 240, 1, 1},
                       C{255, 0, 255, 300, 1, 1}, C{128, 128, 128, 0, 0, 128 / 255.0}, C{0, 0, 0, 0, 0, 0},
                       C{200, 200, 100, 60, 0.5, 200 / 255.0}, C{255, 128, 0, 128 / 255.0 * 60, 1, 1},
                       C{255, 0, 128, 360 - 128 / 255.0 * 60, 1, 1}}) {
        double T, S, V;
        EXPECT_TRUE(RGBtoTSV(c.r, c.g, c.b, T, S, V));
        EXPECT_NEAR(T, c.T, 1e-9) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(S, c.S, 1e-12) << c.r << "," << c.g << "," << c.b;
        EXPECT_DOUBLE_EQ(V, c.V) << c.r << "," << c.g << "," << c.b;
        // Angles stay in [0, 360), so magenta is 300 and not −60.
        EXPECT_GE(T, 0.0);
        EXPECT_LT(T, 360.0);
    }
}

TEST(RGBtoTSV, RedWinsATieWithGreen)
{
    // The green formula would give 60.00000000000001 for these.
    for (auto [r, g, b] : {std::array<int, 3>{3, 3, 0}, {4, 4, 1}, {6, 6, 3}}) {
        double T, S, V;
        RGBtoTSV(r, g, b, T, S, V);
        EXPECT_EQ(T, 60.0) << r << "," << g << "," << b;
    }
    double T, S, V;
    // A green–blue tie lands at 180, accepted to 1e-12.
    RGBtoTSV(0, 200, 200, T, S, V);  // green and blue tie
    EXPECT_NEAR(T, 180.0, 1e-12);
}

TEST(RGBtoTSV, ImageFormAndRefusal)
{
    const auto IR = Plane(4, 4, 5), IG = Plane(4, 4, 6), IB = Plane(4, 4, 7);
    F2DTModel<double> T, S, V;
    ASSERT_TRUE(RGBtoTSV(IR, IG, IB, T, S, V));
    for (int p = 0; p < 16; ++p) {
        double t, s, v;
        RGBtoTSV(IR(p), IG(p), IB(p), t, s, v);
        EXPECT_EQ(T(p), t);
        EXPECT_EQ(S(p), s);
        EXPECT_EQ(V(p), v);
    }
    // Outputs are prefilled 2x2 with 7.0 so that any resize or write during a refusal shows.
    F2DTModel<double> T2 = Filled(2, 2, 7.0), S2 = Filled(2, 2, 7.0), V2 = Filled(2, 2, 7.0);
    const auto odd = Plane(4, 3, 1);
    // A mismatch in any one plane, by height or by width, is refused.
    EXPECT_FALSE(RGBtoTSV(IR, odd, IB, T2, S2, V2));
    EXPECT_FALSE(RGBtoTSV(IR, IG, Plane(3, 4, 1), T2, S2, V2));
    EXPECT_EQ(T2.W, 2);
    EXPECT_EQ(V2(3), 7.0);
    F2DTModel<double> L2 = Filled(2, 2, 7.0);
    // RGBtoLab refuses the same mismatch and also leaves L2 untouched.
    EXPECT_FALSE(RGBtoLab(odd, IG, IB, L2, S2, V2));
    EXPECT_EQ(L2.W, 2);
    EXPECT_EQ(L2(0), 7.0);
}

// ------------------------------------------------------------------ grey level and factors

TEST(RGBNVGConvert, FactorsAndExactReturn)
{
    uchar L;
    double FR, FG, FB;
    // The factors follow (c·256 − m²)/(m·256 − m²) with m the mean 60. The denominator is 15360 −
    // 3600 = 11760; red gives 7680 − 3600 = 4080 and blue 23040 − 3600 = 19440.
    EXPECT_TRUE(RGBNVGConvert(30, 60, 90, L, FR, FG, FB));
    EXPECT_EQ(L, 60);
    EXPECT_DOUBLE_EQ(FR, 4080.0 / 11760.0);
    EXPECT_DOUBLE_EQ(FG, 1.0);
    EXPECT_DOUBLE_EQ(FB, 19440.0 / 11760.0);
    uchar r, g, b;
    NVGRGBConvert(L, FR, FG, FB, r, g, b);
    EXPECT_EQ(r, 30);
    EXPECT_EQ(g, 60);
    EXPECT_EQ(b, 90);
}

TEST(RGBNVGConvert, GreyLevelIsTruncated)
{
    uchar L;
    double FR, FG, FB;
    // The mean is 31/3, so L truncates to 10, while the factors use the exact mean m. The inverse
    // from L = 10 cannot give back 10, 10, 11.
    RGBNVGConvert(10, 10, 11, L, FR, FG, FB);
    EXPECT_EQ(L, 10);
    const double m = 31 / 3.0;
    EXPECT_DOUBLE_EQ(FB, (11 * 256 - m * m) / (m * 256 - m * m));
    uchar r, g, b;
    NVGRGBConvert(L, FR, FG, FB, r, g, b);
    EXPECT_FALSE(r == 10 && g == 10 && b == 11);

    // Each channel is truncated: a value just below 13 gives 12.
    RGBNVGConvert(5, 3, 13, L, FR, FG, FB);
    NVGRGBConvert(L, FR, FG, FB, r, g, b);
    EXPECT_EQ(L, 7);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(g, 3);
    EXPECT_EQ(b, 12);
}

TEST(RGBNVGConvert, RoundTripOverWholeGreyLevels)
{
    // Whenever the mean is whole and no factor was clipped, the channels come
    // back, each at most one below (truncation of a value like 29.999…).
    int exact = 0, total = 0;
    for (int R = 0; R < 256; R += 3)
        for (int G = 1; G < 256; G += 7)
            for (int B = 0; B < 256; ++B) {
                // Only whole means are tried, where L equals the exact mean.
                if ((R + G + B) % 3) continue;
                uchar L;
                double F[3];
                RGBNVGConvert(R, G, B, L, F[0], F[1], F[2]);
                ASSERT_EQ(L, (R + G + B) / 3);
                // A factor of 0 means it was clipped, so the channel cannot come back.
                if (F[0] == 0 || F[1] == 0 || F[2] == 0) continue;
                uchar c[3];
                NVGRGBConvert(L, F[0], F[1], F[2], c[0], c[1], c[2]);
                const int in[3] = {R, G, B};
                bool same = true;
                for (int k = 0; k < 3; ++k) {
                    // Truncation can only lose, and by at most one.
                    ASSERT_LE(c[k], in[k]);
                    ASSERT_GE(c[k] + 1, in[k]);
                    same = same && c[k] == in[k];
                }
                exact += same;
                ++total;
            }
    EXPECT_GT(total, 1000);
    EXPECT_GT(exact, total / 2);
}

TEST(RGBNVGConvert, EndsAndClipping)
{
    uchar L;
    double FR, FG, FB;
    // With mean 0 the factor formula's denominator m·256 − m² is 0; the factors come out as 1.
    RGBNVGConvert(0, 0, 0, L, FR, FG, FB);
    EXPECT_EQ(L, 0);
    EXPECT_EQ(FR, 1.0);
    EXPECT_EQ(FB, 1.0);
    RGBNVGConvert(255, 255, 255, L, FR, FG, FB);
    EXPECT_EQ(L, 255);
    EXPECT_EQ(FG, 1.0);

    // A channel far below the mean gets a factor of 0, not a negative one.
    RGBNVGConvert(0, 0, 255, L, FR, FG, FB);
    EXPECT_EQ(L, 85);
    EXPECT_EQ(FR, 0.0);
    EXPECT_EQ(FG, 0.0);
    EXPECT_GT(FB, 1.0);

    uchar r, g, b;
    NVGRGBConvert(77, 1.0, 1.0, 1.0, r, g, b);  // factor 1 gives the grey level
    EXPECT_EQ(r, 77);
    EXPECT_EQ(b, 77);
    // From these numbers the inverse is F·L − (F − 1)·L²/256, truncated and held in [0, 255]. Here
    // L²/256 = 40000/256 = 156.25.
    NVGRGBConvert(200, 3.0, 0.0, 1.5, r, g, b);
    EXPECT_EQ(r, 255);  // 600 - 2 * 156.25 = 287.5, held at 255
    EXPECT_EQ(g, 156);  // q = 156.25
    EXPECT_EQ(b, 221);  // 300 - 0.5 * 156.25 = 221.875
    // A negative result gives 0, an overflowing one 255, and NaN gives 0.
    NVGRGBConvert(200, -5.0, 1e300, std::nan(""), r, g, b);  // outside any conversion's range
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 0);
}

TEST(RGBNVGConvert, ImageForms)
{
    const auto IR = Plane(6, 2, 1), IG = Plane(6, 2, 4), IB = Plane(6, 2, 9);
    F2DTModel<uchar> L;
    F2DTModel<double> FR, FG, FB;
    ASSERT_TRUE(RGBNVGConvert(IR, IG, IB, L, FR, FG, FB));
    F2DTModel<uchar> R2, G2, B2;
    ASSERT_TRUE(NVGRGBConvert(L, FR, FG, FB, R2, G2, B2));
    ASSERT_EQ(R2.W, 6);
    ASSERT_EQ(R2.H, 2);
    for (int p = 0; p < 12; ++p) {
        uchar l, r, g, b;
        double fr, fg, fb;
        RGBNVGConvert(IR(p), IG(p), IB(p), l, fr, fg, fb);
        EXPECT_EQ(L(p), l);
        EXPECT_EQ(FR(p), fr);
        EXPECT_EQ(FG(p), fg);
        EXPECT_EQ(FB(p), fb);
        NVGRGBConvert(l, fr, fg, fb, r, g, b);
        EXPECT_EQ(R2(p), r);
        EXPECT_EQ(G2(p), g);
        EXPECT_EQ(B2(p), b);
    }

    // shortF is 6x1 against 6x2 planes, so NVGRGBConvert must refuse and leave keep as it was.
    F2DTModel<double> shortF = Filled(6, 1, 1.0);
    F2DTModel<uchar> keep = Filled<uchar>(1, 1, 42);
    EXPECT_FALSE(NVGRGBConvert(L, FR, shortF, FB, keep, G2, B2));
    EXPECT_EQ(keep.W, 1);
    EXPECT_EQ(keep(0), 42);
    // RGBNVGConvert refuses a 5x2 blue plane without touching L or FR.
    EXPECT_FALSE(RGBNVGConvert(IR, IG, Plane(5, 2, 0), keep, FR, FG, FB));
    EXPECT_EQ(keep(0), 42);
    EXPECT_EQ(FR.W, 6);
}

// ------------------------------------------------------------------ LIP

TEST(LIP, ScalarAddAndSub)
{
    for (double x : {0.0, 1.0, 100.0, 254.5, 255.0}) {
        // LIPAdd(f, g) is f + g − f·g/255: a full tone absorbs anything, and 0 is the neutral
        // element.
        EXPECT_DOUBLE_EQ(LIPAdd(255, x), 255.0) << x;
        EXPECT_DOUBLE_EQ(LIPAdd(0, x), x) << x;
    }
    EXPECT_DOUBLE_EQ(LIPAdd(100, 100), 200.0 - 10000.0 / 255.0);
    // LIPSub(f, g) is (f − g)·255/(255 − g) when f > g, and 0 otherwise.
    EXPECT_EQ(LIPSub(100, 150), 0.0);
    EXPECT_DOUBLE_EQ(LIPSub(150, 100), 50.0 * 255.0 / 155.0);
    EXPECT_EQ(LIPSub(80, 80), 0.0);
    EXPECT_EQ(LIPSub(255, 255), 0.0);
    // Tones above the maximum are not clipped: over a full-tone subtrahend the
    // quotient has no finite value.
    EXPECT_EQ(LIPSub(300, 255), std::numeric_limits<double>::infinity());
    // Above the maximum the formula still applies: 200·255/155.
    EXPECT_DOUBLE_EQ(LIPSub(300, 100), 200.0 * 255.0 / 155.0);
    // Subtracting 60 undoes adding 60.
    EXPECT_DOUBLE_EQ(LIPSub(LIPAdd(120, 60), 60), 120.0);
}

TEST(LIP, ScaleSubstitutesTheEnds)
{
    // LIPScale(x, λ) is 255·(1 − (1 − x/255)^λ), with x = 0 replaced by 0.1 and x = 255 by 254.9.
    // That makes the result about 0.2 at 0 and finite at 255.
    const double at0 = LIPScale(0, 2);
    EXPECT_GT(at0, 0.0);
    EXPECT_NEAR(at0, 255.0 * (1.0 - std::pow(1.0 - 0.1 / 255.0, 2)), 1e-12);
    EXPECT_NEAR(at0, 0.2, 1e-3);
    EXPECT_NEAR(LIPScale(255, 2), 255.0 * (1.0 - std::pow(1.0 - 254.9 / 255.0, 2)), 1e-9);
    EXPECT_TRUE(std::isfinite(LIPScale(255, 2)));
    EXPECT_EQ(LIPScale(0, 3), LIPScale(0.1, 3));
    EXPECT_EQ(LIPScale(255, 0.5), LIPScale(254.9, 0.5));
    // A factor of 1 gives x back, and 2 equals x added to itself.
    for (double x : {0.5, 30.0, 128.0, 254.0}) EXPECT_NEAR(LIPScale(x, 1), x, 1e-9) << x;
    EXPECT_NEAR(LIPScale(128, 2), LIPAdd(128, 128), 1e-9);
}

TEST(LIP, ImageOperations)
{
    F2DTModel<double> f(3, 2), g(3, 2), R;
    const double fv[6] = {0, 50, 150, 255, 200, 10};
    const double gv[6] = {0, 100, 100, 255, 255, 10};
    for (int p = 0; p < 6; ++p) {
        f(p) = fv[p];
        g(p) = gv[p];
    }
    ASSERT_TRUE(LIPAdd(f, g, R, 255.0));
    // The image form takes the maximum M as its last argument.
    for (int p = 0; p < 6; ++p) EXPECT_DOUBLE_EQ(R(p), (fv[p] + gv[p]) - (fv[p] * gv[p]) / 255.0);
    ASSERT_TRUE(LIPAdd(f, g, R, 300.0));
    // With M = 300: 250 − 150·100/300.
    EXPECT_DOUBLE_EQ(R(2), 250.0 - 15000.0 / 300.0);

    ASSERT_TRUE(LIPSub(f, g, R, 255.0));
    EXPECT_EQ(R(0), 0.0);
    EXPECT_EQ(R(1), 0.0);
    EXPECT_DOUBLE_EQ(R(2), 50.0 * 255.0 / 155.0);
    EXPECT_EQ(R(3), 0.0);  // g = M: denominator 1, and g >= f
    EXPECT_EQ(R(4), 0.0);
    EXPECT_EQ(R(5), 0.0);

    // g = M with f above it: the denominator 1 is used.
    F2DTModel<double> f1 = Filled(1, 1, 120.0), g1 = Filled(1, 1, 100.0);
    // With g equal to M = 100 the denominator M − g would be 0, so 1 is used: 20·1·100 = 2000.
    ASSERT_TRUE(LIPSub(f1, g1, R, 100.0));
    EXPECT_DOUBLE_EQ(R(0), 20.0 * 100.0);

    F2DTModel<double> keep = Filled(2, 2, 5.0);
    // Both operations refuse mismatched sizes and keep the 2x2 output as it was.
    EXPECT_FALSE(LIPAdd(f, Filled(2, 3, 1.0), keep, 255.0));
    EXPECT_FALSE(LIPSub(f, Filled(3, 3, 1.0), keep, 255.0));
    EXPECT_EQ(keep.W, 2);
    EXPECT_EQ(keep(3), 5.0);
}

TEST(LIP, ByteSubtraction)
{
    F2DTModel<uchar> f(4, 1), g(4, 1), R;
    const int fv[4] = {250, 150, 100, 255};
    const int gv[4] = {10, 100, 150, 255};
    for (int p = 0; p < 4; ++p) {
        f(p) = static_cast<uchar>(fv[p]);
        g(p) = static_cast<uchar>(gv[p]);
    }
    // The byte form truncates: 240·300/290 = 248.27 gives 248.
    ASSERT_TRUE(LIPSub(f, g, R, 300.0));
    EXPECT_EQ(R(0), 248);  // 240 * 300 / 290 = 248.27…
    EXPECT_EQ(R(1), 75);   // 50 * 300 / 200
    EXPECT_EQ(R(2), 0);
    EXPECT_EQ(R(3), 0);
    ASSERT_TRUE(LIPSub(f, g, R, 255.0));
    EXPECT_EQ(R(0), 249);  // 240 * 255 / 245 = 249.79…
    EXPECT_EQ(R(1), 82);   // 82.26…
    EXPECT_EQ(R(3), 0);    // g = M: denominator 1, and g >= f

    // A result past 255 keeps its low 8 bits: 5 * 254 / 4 = 317.5.
    F2DTModel<uchar> a = Filled<uchar>(1, 1, 255), b = Filled<uchar>(1, 1, 250);
    ASSERT_TRUE(LIPSub(a, b, R, 254.0));
    EXPECT_EQ(R(0), 317 - 256);

    F2DTModel<uchar> keep = Filled<uchar>(1, 1, 9);
    // A 4x2 plane against 4x1 is refused, and the byte output keeps its value.
    EXPECT_FALSE(LIPSub(f, Filled<uchar>(4, 2, 0), keep, 255.0));
    EXPECT_EQ(keep(0), 9);
}
