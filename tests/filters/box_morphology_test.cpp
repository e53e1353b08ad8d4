/*
 * Tests the tile-wise dilation and erosion filters and the power-mean pseudo morphology filters on
 * several pixel types. DilationBox and ErosionBox are checked against TileReference, which gives
 * each pixel the maximum or minimum of the fixed, non-overlapping tile that holds it. The cases
 * cover clipped edge tiles, in-place calls, refused half-sizes, NaNs and signed zeros. The pseudo
 * filters are checked on flat, striped, thin and random images for rounding, half-size defaults
 * and cuts, and refused powers. They are also checked for the order of steps in closing and
 * opening.
 */
#include <gtest/gtest.h>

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




// Reference tiles: every pixel gets the extreme of its 2tvx x 2tvy tile.
template <class T>
std::vector<T> TileReference(const F2DTModel<T>& I, int tvx, int tvy, bool max)
{
    if (tvy <= 0) tvy = tvx;
    std::vector<T> out(static_cast<size_t>(I.W) * I.H);
    for (int y = 0; y < I.H; ++y)
        for (int x = 0; x < I.W; ++x) {
            // Rounds down to the tile start: with tvx = 1, x = 3 gives x0 = 3 / 2 * 2 = 2, so
            // columns 2 and 3 share a tile.
            const int y0 = y / (2 * tvy) * (2 * tvy), x0 = x / (2 * tvx) * (2 * tvx);
            // Starting from the top-left pixel, std::max and std::min keep their first argument
            // when the comparison fails, so a NaN there fills the tile and a NaN elsewhere is
            // skipped.
            T e = I(y0, x0);
            // Bounds are clipped at the image edge, so a last tile may be smaller, like the
            // one-column tile at x = 4 of a five-wide image.
            for (int yy = y0; yy < std::min(I.H, y0 + 2 * tvy); ++yy)
                for (int xx = x0; xx < std::min(I.W, x0 + 2 * tvx); ++xx) e = max ? std::max(e, I(yy, xx)) : std::min(e, I(yy, xx));
            out[static_cast<size_t>(y) * I.W + x] = e;
        }
    return out;
}

template <class T>
class TileOps : public testing::Test {};
using TileTypes = testing::Types<uchar, int, float, double>;
TYPED_TEST_SUITE(TileOps, TileTypes);

} // namespace

TYPED_TEST(TileOps, CutTilesOnFiveByThree)
{
    using T = TypeParam;
    // tvx = 1, tvy = 0 -> tiles 2 x 2 at x0 = 0, 2, 4 and y0 = 0, 2.
    const F2DTModel<T> I = Image<T>(5, 3, {1, 9, 2, 3, 7,
                                           4, 5, 8, 6, 0,
                                           3, 2, 6, 1, 5});
    F2DTModel<T> D, E;
    EXPECT_TRUE(DilationBox<T>(I, D, 1, 0));
    EXPECT_TRUE(ErosionBox<T>(I, E, 1, 0));
    // The first row's tiles {1, 9, 4, 5}, {2, 3, 8, 6} and {7, 0} give maxima 9, 8, 7 and minima
    // 1, 2, 0; the third row forms one-row tiles.
    const std::vector<double> dmax = {9, 9, 8, 8, 7, 9, 9, 8, 8, 7, 3, 3, 6, 6, 5};
    const std::vector<double> emin = {1, 1, 2, 2, 0, 1, 1, 2, 2, 0, 2, 2, 1, 1, 5};
    EXPECT_EQ(Values(D), Values(Image<T>(5, 3, dmax)));
    EXPECT_EQ(Values(E), Values(Image<T>(5, 3, emin)));
    EXPECT_EQ(D.W, 5);
    EXPECT_EQ(D.H, 3);
    EXPECT_EQ(D.Wstride, I.Wstride);
}

TYPED_TEST(TileOps, OneTileGivesGlobalExtremes)
{
    using T = TypeParam;
    const F2DTModel<T> I = Image<T>(4, 3, {5, 3, 8, 1, 2, 9, 4, 6, 7, 0, 3, 5});
    F2DTModel<T> D, E;
    // Half-sizes 2, 2 give a 4 × 4 tile and 7, 0 a 14 × 14 tile, each covering the whole 4 × 3
    // image.
    DilationBox<T>(I, D, 2, 2);
    ErosionBox<T>(I, E, 7, 0);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(D(i), T(9));
        EXPECT_EQ(E(i), T(0));
    }
}

TYPED_TEST(TileOps, NonPositiveTvxLeavesOutputUntouched)
{
    using T = TypeParam;
    const F2DTModel<T> I = Image<T>(3, 2, {1, 2, 3, 4, 5, 6});
    for (int tvx : {0, -1, -100}) {
        F2DTModel<T> Out = Image<T>(2, 2, {42, 43, 44, 45});
        T* storage = Out.data;
        // A non-positive tvx must return false and leave the output's storage, width and values as
        // they were set up.
        EXPECT_FALSE(DilationBox<T>(I, Out, tvx, 1));
        EXPECT_FALSE(ErosionBox<T>(I, Out, tvx, 1));
        EXPECT_EQ(Out.data, storage);
        EXPECT_EQ(Out.W, 2);
        EXPECT_EQ(Values(Out), Values(Image<T>(2, 2, {42, 43, 44, 45})));
    }
}

TYPED_TEST(TileOps, InPlaceAndRandomisedAgainstReference)
{
    using T = TypeParam;
    std::mt19937 rng(99);
    for (int trial = 0; trial < 40; ++trial) {
        const int W = 1 + static_cast<int>(rng() % 30), H = 1 + static_cast<int>(rng() % 30);
        // tvy from -2 to 6 also exercises the fallback to tvx; uchar values stay in 0 to 199,
        // while the other types include negatives.
        const int tvx = 1 + static_cast<int>(rng() % 9), tvy = static_cast<int>(rng() % 9) - 2;
        F2DTModel<T> I(W, H);
        for (int i = 0; i < W * H; ++i) I(i) = static_cast<T>(static_cast<int>(rng() % 200) - (std::is_same_v<T, uchar> ? 0 : 100));
        F2DTModel<T> D, E;
        DilationBox<T>(I, D, tvx, tvy);
        ErosionBox<T>(I, E, tvx, tvy);
        ASSERT_EQ(Values(D), TileReference(I, tvx, tvy, true)) << W << "x" << H << " " << tvx << "," << tvy;
        ASSERT_EQ(Values(E), TileReference(I, tvx, tvy, false));
        // Filtering a copy into itself must match the out-of-place result.
        F2DTModel<T> J = I;
        DilationBox<T>(J, J, tvx, tvy);
        ASSERT_EQ(Values(J), Values(D));
        J = I;
        ErosionBox<T>(J, J, tvx, tvy);
        ASSERT_EQ(Values(J), Values(E));
    }
}

TEST(TileOpsFloating, NaNRules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One 2 x 2 tile with a NaN elsewhere than the top-left: ignored.
    F2DTModel<double> I = Image<double>(2, 2, {1, nan, 3, 2});
    F2DTModel<double> D, E;
    DilationBox<double>(I, D, 1, 1);
    ErosionBox<double>(I, E, 1, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(D(i), 3.0);
        EXPECT_EQ(E(i), 1.0);
    }
    // NaN at the top-left fills the tile; the next tile is unaffected.
    F2DTModel<float> F = Image<float>(4, 2, {0, 5, 7, 8, 1, 2, 6, 9});
    // The second tile {7, 8, 6, 9} still gives 9 and 6.
    F(0, 0) = std::numeric_limits<float>::quiet_NaN();
    F2DTModel<float> DF, EF;
    DilationBox<float>(F, DF, 1, 1);
    ErosionBox<float>(F, EF, 1, 1);
    for (int y = 0; y < 2; ++y) {
        EXPECT_TRUE(std::isnan(DF(y, 0)) && std::isnan(DF(y, 1)));
        EXPECT_TRUE(std::isnan(EF(y, 0)) && std::isnan(EF(y, 1)));
        EXPECT_EQ(DF(y, 2), 9.0f);
        EXPECT_EQ(EF(y, 3), 6.0f);
    }
}

TEST(TileOpsFloating, EqualValuesKeepTheFirstInColumnOrder)
{
    // -0.0 and 0.0 compare equal: the first met (column by column) stays.
    F2DTModel<double> I = Image<double>(2, 2, {-1.0, 0.0, -0.0, -2.0});  // column 0 holds -1, -0
    F2DTModel<double> D;
    // -0.0 at (1, 0) comes before 0.0 at (0, 1) column by column but after it row by row, so the
    // sign bit shows which order the filter keeps.
    DilationBox<double>(I, D, 1, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(D(i), 0.0);
        EXPECT_TRUE(std::signbit(D(i)));
    }
}

TEST(PseudoMorphology, PowerSixLosesOneLevel)
{
    const F2DTModel<uchar> I = Filled<uchar>(3, 3, 200);
    F2DTModel<uchar> E, D;
    // At power 6 a flat 200 comes out one level off, while powers 2, 4 and 8 must return it
    // exactly.
    EXPECT_TRUE(PseudoErosionBoxFilter(I, E, 6, 1, 1));
    EXPECT_TRUE(PseudoDilatationBoxFilter(I, D, 6, 1, 1));
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(E(i), 199);
        EXPECT_EQ(D(i), 201);
    }
    for (double p : {2.0, 4.0, 8.0}) {
        PseudoErosionBoxFilter(I, E, p, 1, 1);
        PseudoDilatationBoxFilter(I, D, p, 1, 1);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(E(i), 200) << p;
            EXPECT_EQ(D(i), 200) << p;
        }
    }
}

TEST(PseudoMorphology, PowerOneIsTheBoxMeanRoundedDownOrUp)
{
    const F2DTModel<uchar> row = Image<uchar>(5, 1, {0, 5, 0, 5, 0});
    F2DTModel<uchar> E, D;
    PseudoErosionBoxFilter(row, E, 1, 1, 0);  // tvh 0 takes tvw = 1, then is cut to H-1 = 0
    PseudoDilatationBoxFilter(row, D, 1, 1, 0);
    // Power one is the box mean rounded down for erosion and up for dilatation: x = 1 averages {0,
    // 5, 0} to 1.67, giving 1 and 2; x = 0 averages {0, 5} to 2.5, giving 2 and 3.
    EXPECT_EQ(Values(E), (std::vector<uchar>{2, 1, 3, 1, 2}));
    EXPECT_EQ(Values(D), (std::vector<uchar>{3, 2, 4, 2, 3}));

    std::mt19937 rng(4);
    F2DTModel<uchar> I(37, 23);
    for (int i = 0; i < 37 * 23; ++i) I(i) = static_cast<uchar>(rng());
    F2DTModel<uchar> B;
    PseudoErosionBoxFilter(I, E, 1, 3, -2);  // tvh <= 0 takes tvw
    // Half-sizes 3, 3 give a 7 × 7 box clipped at the edges, and power one must equal BoxFilter's
    // truncated means exactly.
    BoxFilter<uchar>(I, B, 3, 3);
    EXPECT_EQ(Values(E), Values(B));
    PseudoErosionBoxFilter(I, E, 1, 0, 2);  // tvw <= 0 becomes 1
    BoxFilter<uchar>(I, B, 1, 2);
    EXPECT_EQ(Values(E), Values(B));
}

TEST(PseudoMorphology, LoneDarkPixel)
{
    F2DTModel<uchar> I = Filled<uchar>(5, 5, 255);
    I(2, 2) = 0;
    F2DTModel<uchar> D, E;
    PseudoDilatationBoxFilter(I, D, 6, 1, 1);
    PseudoErosionBoxFilter(I, E, 6, 1, 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            // Boxes touching the zero hold eight 255s and one 0. Erosion gives floor(255 ×
            // (8/9)^(1/6)) = floor(250.05) = 250, and dilatation gives ceil(255 − 255 ×
            // (1/9)^(1/6)) = ceil(78.2) = 79. Elsewhere the flat 255 gives 254 and 255.
            const bool near = std::abs(y - 2) <= 1 && std::abs(x - 2) <= 1;
            EXPECT_EQ(D(y, x), near ? 79 : 255) << y << "," << x;
            EXPECT_EQ(E(y, x), near ? 250 : 254) << y << "," << x;
        }
}

TEST(PseudoMorphology, HalfSizesCutOnThinImages)
{
    // One pixel high: the vertical half-size becomes 0 whatever is asked.
    const F2DTModel<uchar> row = Image<uchar>(4, 1, {10, 20, 30, 40});
    F2DTModel<uchar> E;
    PseudoErosionBoxFilter(row, E, 1, 1, 5);
    // tvh = 5 is cut to 0, leaving a 3 × 1 box: (10 + 20) / 2 = 15 at the left end and (10 + 20 +
    // 30) / 3 = 20 next to it.
    EXPECT_EQ(Values(E), (std::vector<uchar>{15, 20, 30, 35}));
    // One pixel wide: the horizontal half-size becomes 0.
    const F2DTModel<uchar> col = Image<uchar>(1, 4, {10, 20, 30, 40});
    // Here tvw = 3 is cut to 0 and tvh = 1 gives the same means down the column.
    PseudoErosionBoxFilter(col, E, 1, 3, 1);
    EXPECT_EQ(Values(E), (std::vector<uchar>{15, 20, 30, 35}));
    EXPECT_EQ(E.W, 1);
    EXPECT_EQ(E.H, 4);
}

TEST(PseudoMorphology, NonPositivePowerIsRefused)
{
    const F2DTModel<uchar> I = Filled<uchar>(3, 3, 100);
    // Zero, negative and NaN powers must each be refused by all four filters without touching the
    // output.
    const double bad[] = {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()};
    for (double p : bad) {
        F2DTModel<uchar> R = Filled<uchar>(2, 1, 7);
        uchar* storage = R.data;
        EXPECT_FALSE(PseudoErosionBoxFilter(I, R, p, 1, 1));
        EXPECT_FALSE(PseudoDilatationBoxFilter(I, R, p, 1, 1));
        EXPECT_FALSE(PseudoFermetureBoxFilter(I, R, p, 1, 1));
        EXPECT_FALSE(PseudoOuvertureBoxFilter(I, R, p, 1, 1));
        EXPECT_EQ(R.data, storage);
        EXPECT_EQ(R.W, 2);
        EXPECT_EQ(Values(R), (std::vector<uchar>{7, 7}));
    }
}

TEST(PseudoMorphology, ClosingAndOpeningAreTheTwoStepsAndMayWriteIntoTheInput)
{
    std::mt19937 rng(17);
    F2DTModel<uchar> I(29, 21);
    for (int i = 0; i < 29 * 21; ++i) I(i) = static_cast<uchar>(rng() % 4 == 0 ? 20 : 230);
    F2DTModel<uchar> T, want, got;

    PseudoDilatationBoxFilter(I, T, 6, 2, 1);
    PseudoErosionBoxFilter(T, want, 6, 2, 1);
    // Closing must equal dilatation then erosion with the same arguments, also in place; opening
    // below is the reverse order.
    EXPECT_TRUE(PseudoFermetureBoxFilter(I, got, 6, 2, 1));
    EXPECT_EQ(Values(got), Values(want));
    F2DTModel<uchar> J = I;
    EXPECT_TRUE(PseudoFermetureBoxFilter(J, J, 6, 2, 1));
    EXPECT_EQ(Values(J), Values(want));

    PseudoErosionBoxFilter(I, T, 6, 2, 1);
    PseudoDilatationBoxFilter(T, want, 6, 2, 1);
    EXPECT_TRUE(PseudoOuvertureBoxFilter(I, got, 6, 2, 1));
    EXPECT_EQ(Values(got), Values(want));
    J = I;
    EXPECT_TRUE(PseudoOuvertureBoxFilter(J, J, 6, 2, 1));
    EXPECT_EQ(Values(J), Values(want));

    // Dark specks grow under the pseudo-dilatation and shrink under the pseudo-erosion.
    int darkI = 0, darkD = 0, darkE = 0;
    F2DTModel<uchar> D, E;
    PseudoDilatationBoxFilter(I, D, 8, 1, 1);
    PseudoErosionBoxFilter(I, E, 8, 1, 1);
    for (int i = 0; i < 29 * 21; ++i) {
        darkI += I(i) < 128;
        darkD += D(i) < 128;
        darkE += E(i) < 128;
    }
    // At power 8 dark specks spread under dilatation, giving more pixels below 128, and shrink
    // under erosion.
    EXPECT_GT(darkD, darkI);
    EXPECT_LT(darkE, darkI);
}

TEST(PseudoMorphology, BetweenMeanAndExtremeAgainstBruteForce)
{
    std::mt19937 rng(23);
    F2DTModel<uchar> I(19, 14);
    for (int i = 0; i < 19 * 14; ++i) I(i) = static_cast<uchar>(rng());
    F2DTModel<uchar> D, E;
    const double p = 3.0;
    PseudoDilatationBoxFilter(I, D, p, 2, 1);
    PseudoErosionBoxFilter(I, E, p, 2, 1);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 19; ++x) {
            double s = 0, si = 0;
            int n = 0, mx = 0, mn = 255;
            for (int yy = std::max(0, y - 1); yy <= std::min(13, y + 1); ++yy)
                for (int xx = std::max(0, x - 2); xx <= std::min(18, x + 2); ++xx) {
                    s += std::pow(I(yy, xx), p);
                    si += std::pow(255 - I(yy, xx), p);
                    mx = std::max<int>(mx, I(yy, xx));
                    mn = std::min<int>(mn, I(yy, xx));
                    ++n;
                }
            // e is the cube mean over the clipped 5 × 3 box and d its mirror on 255 − value. Each
            // result must be within one level of floor(e) or ceil(d) and inside the box's range.
            const double e = std::pow(s / n, 1.0 / p), d = 255 - std::pow(si / n, 1.0 / p);
            EXPECT_NEAR(E(y, x), std::floor(e), 1.0);
            EXPECT_NEAR(D(y, x), std::ceil(d), 1.0);
            EXPECT_LE(E(y, x), mx);
            EXPECT_GE(D(y, x), mn);
        }
}
