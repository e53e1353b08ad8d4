#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "lumen/lumen.hpp"
#include "image_fixtures.hpp"

using namespace lumen;

namespace {

using lumen_test::Image;
using lumen_test::Filled;
using lumen_test::Values;




// Per-pixel statement of the placement, for comparison.
template <class T>
void ReferenceScale(const F2DTModel<T>& In, F2DTModel<T>& Out, int X, int Y, int Wn, int Hn, int w0, int w1, int h0,
                    int h1, T val0)
{
    const int W = In.W, H = In.H;
    if (Wn == 0) Wn = Out.W;
    if (Hn == 0) Hn = Out.H;
    if (Wn < 0) Wn = W / -Wn;
    if (Hn < 0) Hn = H / -Hn;
    if (w0 < 0) w0 = 0;
    if (h0 < 0) h0 = 0;
    if (w1 <= 0 || w1 > Out.W) w1 = Out.W;
    if (h1 <= 0 || h1 > Out.H) h1 = Out.H;
    for (int y = h0; y < h1; ++y)
        for (int x = w0; x < w1; ++x) {
            Out(y, x) = val0;
            const double sy = ((static_cast<double>(y) - Y) * H) / Hn;
            const double sx = ((static_cast<double>(x) - X) * W) / Wn;
            if (!(sy >= 0 && sy < H && sx >= 0 && sx < W)) continue;
            T v = In(static_cast<int>(sy), static_cast<int>(sx));
            if (v == val0) v = static_cast<T>(v + 1);
            Out(y, x) = v;
        }
}

template <class T>
class Scaler : public testing::Test {};
using ScalerTypes = testing::Types<uchar, int, float, double>;
TYPED_TEST_SUITE(Scaler, ScalerTypes);

} // namespace

TYPED_TEST(Scaler, EnlargementRepeatsPixels)
{
    using T = TypeParam;
    const F2DTModel<T> In = Image<T>(2, 2, {1, 2, 3, 4});
    F2DTModel<T> Out = Filled<T>(4, 4, T(9));
    EXPECT_TRUE(MiseAEchelle<T>(In, Out, 0, 0, 4, 4, 0, -1, 0, -1, T(64)));
    EXPECT_EQ(Values(Out), Values(Image<T>(4, 4, {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4})));
    // Wn = Hn = 0 mean the destination's size: the same stretch.
    Out = Filled<T>(4, 4, T(9));
    MiseAEchelle(In, Out, 0, 0, 0, 0, 0, -1, 0, -1, 64);
    EXPECT_EQ(Values(Out), Values(Image<T>(4, 4, {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4})));
}

TYPED_TEST(Scaler, ShiftedCopyWithBackground)
{
    using T = TypeParam;
    const F2DTModel<T> In = Image<T>(2, 2, {1, 2, 3, 4});
    F2DTModel<T> Out = Filled<T>(4, 4, T(9));
    MiseAEchelle<T>(In, Out, 1, 1, -1, -1, 0, -1, 0, -1, T(64));
    EXPECT_EQ(Values(Out), Values(Image<T>(4, 4, {64, 64, 64, 64, 64, 1, 2, 64, 64, 3, 4, 64, 64, 64, 64, 64})));
}

TYPED_TEST(Scaler, CopiedBackgroundValueIsBumped)
{
    using T = TypeParam;
    const F2DTModel<T> In = Image<T>(2, 1, {64, 7});
    F2DTModel<T> Out = Filled<T>(3, 1, T(0));
    MiseAEchelle<T>(In, Out, 0, 0, -1, -1, 0, -1, 0, -1, T(64));
    EXPECT_EQ(Values(Out), Values(Image<T>(3, 1, {65, 7, 64})));

    if constexpr (std::is_same_v<T, uchar>) {
        const F2DTModel<uchar> W = Image<uchar>(1, 1, {255});
        F2DTModel<uchar> O = Filled<uchar>(2, 1, 3);
        MiseAEchelle<uchar>(W, O, 0, 0, -1, -1, 0, -1, 0, -1, 255);
        EXPECT_EQ(O(0), 0);
        EXPECT_EQ(O(1), 255);
    } else if constexpr (std::is_same_v<T, int>) {
        const int big = std::numeric_limits<int>::max();
        const F2DTModel<int> W = Image<int>(1, 1, {static_cast<double>(big)});
        F2DTModel<int> O = Filled<int>(2, 1, 3);
        MiseAEchelle<int>(W, O, 0, 0, -1, -1, 0, -1, 0, -1, big);
        EXPECT_EQ(O(0), std::numeric_limits<int>::min());
        EXPECT_EQ(O(1), big);
    } else {
        const F2DTModel<T> W = Image<T>(1, 1, {0.25});
        F2DTModel<T> O = Filled<T>(2, 1, T(3));
        MiseAEchelle<T>(W, O, 0, 0, -1, -1, 0, -1, 0, -1, T(0.25));
        EXPECT_EQ(O(0), T(1.25));
        EXPECT_EQ(O(1), T(0.25));
    }
}

TYPED_TEST(Scaler, RandomPlacementsMatchPerPixelStatement)
{
    using T = TypeParam;
    std::mt19937 rng(7);
    for (int trial = 0; trial < 150; ++trial) {
        const int W = 1 + static_cast<int>(rng() % 12), H = 1 + static_cast<int>(rng() % 12);
        F2DTModel<T> In(W, H);
        for (int i = 0; i < W * H; ++i) In(i) = static_cast<T>(rng() % 8);  // the background 3 occurs often
        const int Wo = 1 + static_cast<int>(rng() % 20), Ho = 1 + static_cast<int>(rng() % 20);
        auto r = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
        const int X = r(-8, 12), Y = r(-8, 12), Wn = r(-5, 30), Hn = r(-5, 30);
        const int w0 = r(-3, 10), w1 = r(-2, 25), h0 = r(-3, 10), h1 = r(-2, 25);
        F2DTModel<T> got = Filled<T>(Wo, Ho, T(9)), want = Filled<T>(Wo, Ho, T(9));
        EXPECT_TRUE(MiseAEchelle<T>(In, got, X, Y, Wn, Hn, w0, w1, h0, h1, T(3)));
        ReferenceScale<T>(In, want, X, Y, Wn, Hn, w0, w1, h0, h1, T(3));
        ASSERT_EQ(Values(got), Values(want)) << X << " " << Y << " " << Wn << " " << Hn << " " << w0 << " " << w1
                                             << " " << h0 << " " << h1;
        // Without reduction the quality-preserving form is the plain scaler.
        if (Wn >= W && Hn >= H) {
            F2DTModel<T> q = Filled<T>(Wo, Ho, T(9));
            MiseAEchelleSuperQualityReduction<T>(In, q, X, Y, Wn, Hn, w0, w1, h0, h1, T(3));
            ASSERT_EQ(Values(q), Values(want));
        }
    }
}

// Rows of 256 pixels or more, where 8-bit rows may be copied in chunks of 64
// output pixels: reductions whose chunks fit a window of 256 source columns
// and reductions whose do not, enlargements, output widths that are not a
// multiple of 64 (the last chunk overlaps), sources starting left of the
// window, and sources ending inside it, with the background value (and 255)
// frequent in the data.
TEST(MiseAEchelle, WideRowsMatchPerPixelStatement)
{
    struct Case {
        int W, H, Wo, X, Wn, w0, w1;
        uchar val0;
    };
    const std::vector<Case> cases{
        {4096, 3, 1080, 0, 1080, 0, -1, 64},   // 3.79 times smaller: every chunk within 256 columns
        {1000, 3, 250, 0, 250, 0, -1, 64},     // 4 times: spans of 252
        {1000, 3, 230, 0, 230, 0, -1, 64},     // 4.35 times: spans too wide, pixel by pixel
        {300, 2, 700, -5, 650, 0, -1, 255},    // enlarged, background 255 (a copied 255 becomes 0)
        {256, 2, 257, 0, 256, 0, -1, 7},       // the window is the whole row; 257 pixels
        {777, 2, 500, -301, 701, 13, 471, 64}, // placed left of the window, written window inside the buffer
        {512, 2, 300, 100, 150, 0, -1, 64},    // source ends inside the row; uncovered columns at both sides
        {640, 2, 63, 0, 63, 0, -1, 64},        // fewer than 64 pixels: no chunk
    };
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        F2DTModel<uchar> In(c.W, c.H);
        for (int i = 0; i < c.W * c.H; ++i) {
            const unsigned r = rng() % 8;
            In(i) = r == 0 ? c.val0 : (r == 1 ? uchar{255} : static_cast<uchar>(rng() % 256));
        }
        const int Ho = 2 * c.H + 1;
        F2DTModel<uchar> got = Filled<uchar>(c.Wo, Ho, 9), want = Filled<uchar>(c.Wo, Ho, 9);
        MiseAEchelle<uchar>(In, got, c.X, 1, c.Wn, 2 * c.H, c.w0, c.w1, 0, -1, c.val0);
        ReferenceScale<uchar>(In, want, c.X, 1, c.Wn, 2 * c.H, c.w0, c.w1, 0, -1, c.val0);
        ASSERT_EQ(Values(got), Values(want)) << c.W << " to " << c.Wn;

        // Without background or bump, over an existing picture.
        F2DTModel<uchar> over = Filled<uchar>(c.Wo, Ho, 9), byHand = Filled<uchar>(c.Wo, Ho, 9);
        MiseAEchelleWithoutInit(In, over, c.X, 1, c.Wn, 2 * c.H, c.w0, c.w1, 0, -1);
        const int w1 = c.w1 <= 0 ? c.Wo : c.w1;
        for (int y = 0; y < Ho; ++y)
            for (int x = c.w0; x < w1; ++x) {
                const double sy = ((static_cast<double>(y) - 1) * c.H) / (2 * c.H);
                const double sx = ((static_cast<double>(x) - c.X) * c.W) / c.Wn;
                if (sy >= 0 && sy < c.H && sx >= 0 && sx < c.W) byHand(y, x) = In(static_cast<int>(sy), static_cast<int>(sx));
            }
        ASSERT_EQ(Values(over), Values(byHand)) << c.W << " to " << c.Wn << " without background";
    }
}

TEST(MiseAEchelle, NegativeSizeReducesBySourceWidth)
{
    const F2DTModel<uchar> In = Image<uchar>(5, 1, {10, 11, 12, 13, 14});
    F2DTModel<uchar> Out = Filled<uchar>(6, 1, 0);
    MiseAEchelle<uchar>(In, Out, 2, 0, -2, -1, 0, -1, 0, -1, 64);
    EXPECT_EQ(Values(Out), (std::vector<uchar>{64, 64, 10, 12, 64, 64}));
}

TEST(MiseAEchelle, WindowLimitsWhatIsWritten)
{
    const F2DTModel<uchar> In = Filled<uchar>(8, 2, 5);
    F2DTModel<uchar> Out = Filled<uchar>(8, 2, 1);
    MiseAEchelle<uchar>(In, Out, 0, 0, 0, 0, 2, 3, 0, -1, 64);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(Out(y, x), x == 2 ? 5 : 1) << y << "," << x;

    // Negative starts become 0, ends beyond the destination are cut.
    Out = Filled<uchar>(8, 2, 1);
    MiseAEchelle<uchar>(In, Out, 0, 0, 0, 0, -5, 100, -1, 1, 64);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(Out(0, x), 5);
        EXPECT_EQ(Out(1, x), 1);
    }
    // An empty window writes nothing.
    Out = Filled<uchar>(8, 2, 1);
    MiseAEchelle<uchar>(In, Out, 0, 0, 0, 0, 5, 5, 0, -1, 64);
    MiseAEchelle<uchar>(In, Out, 0, 0, 0, 0, 6, 3, 0, -1, 64);
    EXPECT_EQ(Values(Out), Values(Filled<uchar>(8, 2, 1)));
}

TEST(MiseAEchelle, ZeroScaledSizeIsAllBackground)
{
    const F2DTModel<double> In = Filled<double>(3, 3, 1.0);
    F2DTModel<double> Out = Filled<double>(4, 4, 7.0);
    MiseAEchelle<double>(In, Out, 0, 0, -5, -1, 1, 3, 0, -1, 64.0);  // 3 / 5 = 0
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Out(y, x), (x >= 1 && x < 3) ? 64.0 : 7.0);
    F2DTModel<uchar> U = Filled<uchar>(4, 4, 7);
    MiseAEchelleWithoutInit(Image<uchar>(3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}), U, 0, 0, -1, -9, 0, -1, 0, -1);
    EXPECT_EQ(Values(U), Values(Filled<uchar>(4, 4, 7)));
    // An empty source covers nothing.
    F2DTModel<uchar> E;
    Resize(E, 0, 3);
    MiseAEchelle<uchar>(E, U, 0, 0, 0, 0, 0, -1, 0, -1, 64);
    EXPECT_EQ(Values(U), Values(Filled<uchar>(4, 4, 64)));
}

TEST(MiseAEchelleWithoutInit, DrawsOverThePictureAndStepsByStride)
{
    // A 2 x 2 source inside rows of 4 bytes, drawn into a 3 x 3 image with rows of 5 bytes.
    F2DTModel<uchar> In(4, 2);
    for (int i = 0; i < 8; ++i) In(i) = static_cast<uchar>(10 + i);
    In.W = 2;  // Wstride stays 4
    F2DTModel<uchar> Out(5, 3);
    for (int i = 0; i < 15; ++i) Out(i) = 64;
    Out.W = 3;  // Wstride stays 5
    MiseAEchelleWithoutInit(In, Out, 1, 1, -1, -1, 0, -1, 0, -1);
    In.W = 4;
    Out.W = 5;
    const std::vector<uchar> want = {64, 64, 64, 64, 64,
                                     64, 10, 11, 64, 64,
                                     64, 14, 15, 64, 64};
    EXPECT_EQ(Values(Out), want);  // the copied 64-free values unbumped, the rest untouched
    // A copied value equal to the background is not bumped here.
    F2DTModel<uchar> S = Filled<uchar>(1, 1, 64), D = Filled<uchar>(2, 1, 0);
    MiseAEchelleWithoutInit(S, D, 0, 0, -1, -1, 0, -1, 0, -1);
    EXPECT_EQ(Values(D), (std::vector<uchar>{64, 0}));
}

TEST(SuperQualityReduction, KeepsTheExtremeFartherFromTheMean)
{
    F2DTModel<uchar> Out = Filled<uchar>(1, 1, 9);
    EXPECT_TRUE(MiseAEchelleSuperQualityReduction<uchar>(Image<uchar>(4, 1, {0, 0, 0, 200}), Out, 0, 0, 0, 0, 0, -1, 0,
                                                         -1, 64));
    EXPECT_EQ(Out(0), 200);
    MiseAEchelle<uchar>(Image<uchar>(4, 1, {0, 0, 0, 200}), Out, 0, 0, 0, 0, 0, -1, 0, -1, 64);
    EXPECT_EQ(Out(0), 0);
    MiseAEchelleSuperQualityReduction<uchar>(Image<uchar>(4, 1, {200, 200, 200, 0}), Out, 0, 0, 0, 0, 0, -1, 0, -1, 64);
    EXPECT_EQ(Out(0), 0);

    // Extreme int values: the distances are compared without overflow.
    const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    F2DTModel<int> OI = Filled<int>(1, 1, 9);
    MiseAEchelleSuperQualityReduction<int>(Image<int>(4, 1, {double(lo), double(lo), double(lo), double(hi)}), OI, 0, 0,
                                           0, 0, 0, -1, 0, -1, 64);
    EXPECT_EQ(OI(0), hi);

    // Floating: a NaN distance selects the minimum.
    F2DTModel<double> In = Image<double>(4, 1, {0, 0, 0, 200});
    In(1) = std::numeric_limits<double>::quiet_NaN();
    F2DTModel<double> OD = Filled<double>(1, 1, 9.0);
    MiseAEchelleSuperQualityReduction<double>(In, OD, 0, 0, 0, 0, 0, -1, 0, -1, 64.0);
    EXPECT_EQ(OD(0), 0.0);
}

TEST(SuperQualityReduction, LoneDetailsSurviveStrongReduction)
{
    for (bool bright : {true, false}) {
        F2DTModel<uchar> In = Filled<uchar>(64, 48, bright ? 10 : 240);
        In(21, 37) = bright ? 250 : 5;
        F2DTModel<uchar> Out = Filled<uchar>(8, 6, 1), Plain = Filled<uchar>(8, 6, 1);
        MiseAEchelleSuperQualityReduction<uchar>(In, Out, 0, 0, 8, 6, 0, -1, 0, -1, 64);
        MiseAEchelle<uchar>(In, Plain, 0, 0, 8, 6, 0, -1, 0, -1, 64);
        int found = 0, plainFound = 0;
        for (int i = 0; i < 48; ++i) {
            found += Out(i) == (bright ? 250 : 5);
            plainFound += Plain(i) == (bright ? 250 : 5);
        }
        EXPECT_GE(found, 1) << bright;
        EXPECT_EQ(plainFound, 0) << bright;
        // The detail's own block (rows 16..23, columns 32..39 of the source) keeps it.
        EXPECT_EQ(Out(21 / 8, 37 / 8), bright ? 250 : 5);
    }
}

TEST(SuperQualityReduction, PrefilterIsBuiltFromTheBoxFilters)
{
    std::mt19937 rng(31);
    F2DTModel<uchar> In(40, 30);
    for (int i = 0; i < 1200; ++i) In(i) = static_cast<uchar>(rng());
    // Wn = 10 -> fx = 4 -> rx = 2; Hn = 5 -> fy = 6 -> ry = 3.
    F2DTModel<uchar> M, D, E, PD, PE;
    BoxFilter<uchar>(In, M, 2, 3);
    DilationBox<uchar>(In, D, 2, 3);
    ErosionBox<uchar>(In, E, 2, 3);
    PseudoDilatationBoxFilter(In, PD, 6, 2, 3);
    PseudoErosionBoxFilter(In, PE, 6, 2, 3);
    F2DTModel<uchar> A = In, B = In;
    for (int i = 0; i < 1200; ++i) {
        A(i) = (D(i) - M(i) > M(i) - E(i)) ? D(i) : E(i);
        B(i) = (PD(i) - M(i) > M(i) - PE(i)) ? PD(i) : PE(i);
    }
    F2DTModel<uchar> want = Filled<uchar>(12, 7, 1), got = Filled<uchar>(12, 7, 1);
    MiseAEchelle<uchar>(A, want, 1, 1, 10, 5, 0, -1, 0, -1, 64);
    MiseAEchelleSuperQualityReduction<uchar>(In, got, 1, 1, 10, 5, 0, -1, 0, -1, 64);
    EXPECT_EQ(Values(got), Values(want));
    want = Filled<uchar>(12, 7, 1);
    got = Filled<uchar>(12, 7, 1);
    MiseAEchelle<uchar>(B, want, 1, 1, 10, 5, 0, -1, 0, -1, 64);
    oldMiseAEchelleSuperQualityReduction(In, got, 1, 1, 10, 5, 0, -1, 0, -1, 64);
    EXPECT_EQ(Values(got), Values(want));
}

// The reduction built from full-size box mean, dilation and erosion images,
// against the one computed on the sampled rows only, over sizes, factors,
// placements and windows: boxes cut by the image, boxes of 65536 pixels or
// more (double division), tiles cut at the right and bottom edges.
TEST(SuperQualityReduction, SampledRowsMatchTheFullSizeImages)
{
    struct Case {
        int W, H, Wo, Ho, X, Y, Wn, Hn, w0, w1, h0, h1;
    };
    const Case cases[] = {
        {301, 257, 37, 31, 0, 0, 37, 31, 0, -1, 0, -1},     // factor about 8
        {301, 257, 50, 40, 3, -2, 41, 29, 2, 45, 1, 33},    // offsets and a window
        {97, 5, 11, 3, 0, 0, 11, 1, 0, -1, 0, -1},          // a few rows: every box cut by the image
        {1303, 709, 3, 2, 0, 0, 2, 1, 0, -1, 0, -1},        // box of 651 x 709 pixels
        {64, 64, 9, 9, 1, 1, 7, 7, 0, -1, 0, -1},
        // Wide rows, tiles of 2, 4 and 16 columns, the last one cut by the side.
        {531, 40, 200, 20, 0, 0, 200, 20, 0, -1, 0, -1},
        {530, 41, 120, 10, -3, 1, 120, 9, 0, -1, 0, -1},
        {1001, 40, 60, 2, 0, 0, 60, 2, 0, -1, 0, -1},
    };
    std::mt19937 rng(57);
    for (const Case& c : cases) {
        F2DTModel<uchar> In(c.W, c.H);
        for (int i = 0; i < c.W * c.H; ++i) In(i) = static_cast<uchar>(rng() % 7 == 0 ? 0 : rng());
        const int Wn = c.Wn, Hn = c.Hn;
        const int rx = std::max(1, static_cast<int>(static_cast<double>(static_cast<int>(double(c.W) / Wn)) * 0.5));
        const int ry = std::max(1, static_cast<int>(static_cast<double>(static_cast<int>(double(c.H) / Hn)) * 0.5));
        F2DTModel<uchar> M, D, E;
        BoxFilter<uchar>(In, M, rx, ry);
        DilationBox<uchar>(In, D, rx, ry);
        ErosionBox<uchar>(In, E, rx, ry);
        F2DTModel<uchar> A = In;
        for (int i = 0; i < c.W * c.H; ++i) A(i) = (D(i) - M(i) > M(i) - E(i)) ? D(i) : E(i);
        F2DTModel<uchar> want = Filled<uchar>(c.Wo, c.Ho, 9), got = Filled<uchar>(c.Wo, c.Ho, 9);
        MiseAEchelle<uchar>(A, want, c.X, c.Y, Wn, Hn, c.w0, c.w1, c.h0, c.h1, 0);
        MiseAEchelleSuperQualityReduction<uchar>(In, got, c.X, c.Y, Wn, Hn, c.w0, c.w1, c.h0, c.h1, 0);
        EXPECT_EQ(Values(got), Values(want)) << c.W << " x " << c.H << " to " << Wn << " x " << Hn;
    }
}

TEST(MiseAEchelleAspectRatio, FitsByTheSourceOrientation)
{
    const F2DTModel<uchar> land = Image<uchar>(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    F2DTModel<uchar> Out = Filled<uchar>(8, 8, 99);
    EXPECT_TRUE(MiseAEchelleAspectRatio(land, Out));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uchar want = (y >= 2 && y < 6) ? land((y - 2) / 2, x / 2) : 0;
            EXPECT_EQ(Out(y, x), want) << y << "," << x;
        }
    // Portrait: fills the height, centred horizontally.
    const F2DTModel<uchar> port = Image<uchar>(2, 4, {1, 2, 3, 4, 5, 6, 7, 8});
    Out = Filled<uchar>(8, 8, 99);
    MiseAEchelleAspectRatio(port, Out);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(Out(y, x), (x >= 2 && x < 6) ? port(y / 2, (x - 2) / 2) : 0);
    // Square: stretched over everything, no bump of 64.
    const F2DTModel<uchar> sq = Image<uchar>(2, 2, {64, 2, 3, 4});
    Out = Filled<uchar>(8, 4, 99);
    MiseAEchelleAspectRatio(sq, Out);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(Out(y, x), sq(y / 2, x / 4));
}

TEST(VolumeScaling, ResamplesEachAxis)
{
    F3DTModel<uchar> In;
    Resize(In, 4, 2, 3);
    for (int i = 0; i < 24; ++i) In(i) = static_cast<uchar>(i);
    F3DTModel<uchar> Out;
    Resize(Out, 2, 4, 6);
    EXPECT_TRUE(MiseAEchelle(In, Out));
    for (int z = 0; z < 6; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 2; ++x) EXPECT_EQ(Out(z, y, x), In(z / 2, y / 2, x * 2));
    // A source with no voxels gives zeros.
    F3DTModel<uchar> Empty;
    Resize(Empty, 3, 0, 2);
    MiseAEchelle(Empty, Out);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(Out(i), 0);
}

TEST(FacteurAspectRatio, CentresTheScaledVolume)
{
    struct Case { int W, H, Z; int Wn, Hn, Zn, X, Y, ZZ; };
    const Case cases[] = {
        {10, 20, 5, 50, 100, 25, 25, 0, 37},    // height-limited
        {10, 10, 40, 25, 25, 100, 37, 37, 0},   // depth-limited
        {40, 10, 10, 100, 25, 25, 0, 37, 37},   // width-limited
        {7, 7, 7, 100, 100, 100, 0, 0, 0},      // cube
        {3, 0, 0, 100, 0, 0, 0, 50, 50},        // empty source, width-limited
    };
    F3DTModel<uchar> Out;
    Resize(Out, 100, 100, 100);
    for (const Case& c : cases) {
        F3DTModel<uchar> In;
        Resize(In, c.W, c.H, c.Z);
        int Wn = -1, Hn = -1, Zn = -1, X = -1, Y = -1, ZZ = -1;
        FacteurAspectRatio(In, Out, Wn, Hn, Zn, X, Y, ZZ);
        EXPECT_EQ(Wn, c.Wn) << c.W << "x" << c.H << "x" << c.Z;
        EXPECT_EQ(Hn, c.Hn);
        EXPECT_EQ(Zn, c.Zn);
        EXPECT_EQ(X, c.X);
        EXPECT_EQ(Y, c.Y);
        EXPECT_EQ(ZZ, c.ZZ);
    }
}

TEST(Crop, OffsetsAndMargins)
{
    F2DTModel<uchar> In(4, 4);
    for (int i = 0; i < 16; ++i) In(i) = static_cast<uchar>(i + 1);
    F2DTModel<uchar> Out = Filled<uchar>(2, 2, 99);
    EXPECT_TRUE(Crop(In, Out, 3, -1));
    EXPECT_EQ(Values(Out), (std::vector<uchar>{0, 0, In(0, 3), 0}));

    // Negative offsets leave a margin of 0; beyond the source is 0.
    F2DTModel<uchar> Big = Filled<uchar>(7, 6, 99);
    Crop(In, Big, -2, -1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool inside = y >= 1 && y < 5 && x >= 2 && x < 6;
            EXPECT_EQ(Big(y, x), inside ? In(y - 1, x - 2) : 0) << y << "," << x;
        }
    // Far away: all zero.
    Crop(In, Out, 100, -100);
    EXPECT_EQ(Values(Out), (std::vector<uchar>{0, 0, 0, 0}));
}

TEST(Crop, StepsRowsByStride)
{
    F2DTModel<uchar> In(3, 2);
    for (int i = 0; i < 6; ++i) In(i) = static_cast<uchar>(i + 1);  // rows of 3 bytes, only 2 used
    In.W = 2;
    F2DTModel<uchar> Out(4, 2);
    for (int i = 0; i < 8; ++i) Out(i) = 99;
    Out.W = 3;  // rows of 4 bytes, 3 used; the fourth byte of each row is not the image's
    Crop(In, Out, 0, 0);
    Out.W = 4;
    EXPECT_EQ(Values(Out), (std::vector<uchar>{1, 2, 0, 99, 4, 5, 0, 99}));
}

TEST(Extract, WholeSourceIsNotAlwaysAnExactCopy)
{
    const int W = 22, H = 3;
    F2DTModel<uchar> In(W, H);
    for (int i = 0; i < W * H; ++i) In(i) = static_cast<uchar>(i);
    F2DTModel<uchar> Out(W, H);
    EXPECT_TRUE(Extract(In, Out, 0, 0, W, 0, 0, H, W, H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(Out(y, x), In(y, x == 15 ? 14 : x)) << y << "," << x;
}

TEST(Extract, FarCornersAreNotSampledAndOutsideIsZero)
{
    F2DTModel<uchar> In(4, 4);
    for (int i = 0; i < 16; ++i) In(i) = static_cast<uchar>(i + 1);
    F2DTModel<uchar> Out(2, 2);
    Extract(In, Out, 0, 0, 4, 0, 0, 4, 4, 4);
    EXPECT_EQ(Values(Out), (std::vector<uchar>{In(0, 0), In(0, 2), In(2, 0), In(2, 2)}));
    // Reversed corners: a mirror, still not reaching P1, P2, P3.
    Extract(In, Out, 3, 3, 0, 3, 3, 0, 0, 0);
    EXPECT_EQ(Values(Out), (std::vector<uchar>{In(3, 3), In(3, 1), In(1, 3), In(1, 1)}));
    // A quadrilateral partly outside: those samples are 0.
    F2DTModel<uchar> O3(4, 1);
    Extract(In, O3, -4, 0, 4, 0, -4, 1, 4, 1);
    EXPECT_EQ(Values(O3), (std::vector<uchar>{0, 0, In(0, 0), In(0, 2)}));
}
