#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "lumen/lumen.hpp"

using namespace lumen;

namespace {

F2DTModel<double> Heights(int W, int H, const std::vector<double>& v)
{
    F2DTModel<double> I(W, H);
    for (int p = 0; p < W * H; ++p) I(p) = v[p];
    return I;
}

// Each row: `first` in its first element, `rest` in the others.
F2DTModel<double> StepRows(int W, int H, double first, double rest)
{
    F2DTModel<double> I(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) I(y, x) = x == 0 ? first : rest;
    return I;
}

// Shading of one element from its seven upper-left neighbours, taken along
// the row-order sequence.
double ShadeAt(const F2DTModel<double>& I, int p)
{
    const int W = I.W;
    const double s = I(p - 2 * W - 1) + I(p - 2 * W - 2) + I(p - W - 2) + I(p - 2) + I(p - W - 1) + I(p - W) +
                     I(p - 1) - 7 * I(p);
    return I(p) / std::sqrt(1.0 + (s / 14.0) * (s / 14.0));
}

} // namespace

TEST(Ombrage, ConstantMapKeepsItsHeight)
{
    const F2DTModel<double> I = Heights(6, 5, std::vector<double>(30, 5.0));
    for (bool shadows : {false, true}) {
        F2DTModel<double> D;
        EXPECT_TRUE(Ombrage(I, D, shadows));
        ASSERT_EQ(D.W, 6);
        ASSERT_EQ(D.H, 5);
        for (int p = 0; p < 14; ++p) EXPECT_EQ(D(p), 0.0) << p;
        for (int p = 14; p < 30; ++p) EXPECT_EQ(D(p), 5.0) << p;
    }
    F2DTModel<double> D;
    F2DTModel<uchar> M;
    EXPECT_TRUE(OmbrageAndMask(I, D, M, true, 2.0));
    for (int p = 0; p < 30; ++p) EXPECT_EQ(M(p), 0) << p;
    for (int p = 14; p < 30; ++p) EXPECT_EQ(D(p), 5.0) << p;
}

TEST(Ombrage, ShadingFollowsTheSlope)
{
    // A ramp in x and y with a bump: every computed element against the
    // neighbourhood formula, including those whose neighbours wrap rows.
    const int W = 7, H = 5;
    F2DTModel<double> I(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) I(y, x) = 3.0 * x + 2.0 * y + ((x == 3 && y == 3) ? 20.0 : 0.0);
    F2DTModel<double> D;
    ASSERT_TRUE(Ombrage(I, D, false));
    for (int p = 0; p <= 2 * W + 1; ++p) EXPECT_EQ(D(p), 0.0) << p;
    for (int p = 2 * W + 2; p < W * H; ++p) EXPECT_NEAR(D(p), ShadeAt(I, p), 1e-12 * std::fabs(I(p))) << p;
    // A pixel inside the image: the 3 x 3 block ending at it, without its
    // top-right corner. At (3, 3) every neighbour is lower than the bump.
    const double s = (3.0 * 2 + 2.0 * 1) + (3.0 * 1 + 2.0 * 1) + (3.0 * 1 + 2.0 * 2) + (3.0 * 1 + 2.0 * 3) +
                     (3.0 * 2 + 2.0 * 2) + (3.0 * 3 + 2.0 * 2) + (3.0 * 2 + 2.0 * 3) - 7 * (3.0 * 3 + 2.0 * 3 + 20.0);
    EXPECT_NEAR(D(3, 3), std::cos(std::atan(s / 14.0)) * 35.0, 1e-12);
    EXPECT_LT(D(3, 3), 35.0 * 0.5);
}

TEST(Ombrage, StepRowsExample)
{
    // W = 8, H = 3, rows 10 0 0 0 0 0 0 0: mean step 10.
    const F2DTModel<double> I = StepRows(8, 3, 10, 0);
    F2DTModel<double> D;
    F2DTModel<uchar> M;
    ASSERT_TRUE(OmbrageAndMask(I, D, M, true, 2.0));  // decay 5
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(M(y, x), x == 1 ? 255 : 0) << y << "," << x;

    F2DTModel<uchar> M2;
    ASSERT_TRUE(OmbrageMask(I, M2));
    for (int p = 0; p < 24; ++p) EXPECT_EQ(M2(p), M(p)) << p;

    // A larger divisor lets the horizon sink more slowly: decay 10 / 4.
    ASSERT_TRUE(OmbrageAndMask(I, D, M, true, 4.0));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(M(y, x), (x >= 1 && x <= 3) ? 255 : 0) << y << "," << x;
}

TEST(Ombrage, CastShadowsHalveTheShading)
{
    // The same steps over a base of 100, so that shadowed shading is visible:
    // rows 110 100 100 … over five rows. Ombrage's decay is 10 / 3 → 3:
    // elements 1, 2, 3 of each row lie below the horizon (107, 104, 101).
    const int W = 8, H = 5;
    const F2DTModel<double> I = StepRows(W, H, 110, 100);
    F2DTModel<double> lit, D;
    ASSERT_TRUE(Ombrage(I, lit, false));
    ASSERT_TRUE(Ombrage(I, D, true));
    int shadowed = 0;
    for (int p = 2 * W + 2; p < W * H; ++p) {
        const int x = p % W;
        ASSERT_GT(lit(p), 0.0);
        EXPECT_EQ(D(p), (x >= 1 && x <= 3) ? lit(p) * 0.5 : lit(p)) << p;
        shadowed += D(p) != lit(p);
    }
    EXPECT_EQ(shadowed, 2 + 3 + 3);

    // OmbrageAndMask with elevpond 2: decay 5, only element 1 of each row.
    F2DTModel<double> D2;
    F2DTModel<uchar> M;
    ASSERT_TRUE(OmbrageAndMask(I, D2, M, true, 2.0));
    for (int p = 0; p < W * H; ++p) {
        const bool shadow = p % W == 1;
        EXPECT_EQ(M(p), shadow ? 255 : 0) << p;
        EXPECT_EQ(D2(p), shadow ? lit(p) * 0.5 : lit(p)) << p;
    }
    // Without cast shadows the mask is still filled, the shading unhalved.
    ASSERT_TRUE(OmbrageAndMask(I, D2, M, false, 2.0));
    for (int p = 0; p < W * H; ++p) {
        EXPECT_EQ(M(p), p % W == 1 ? 255 : 0) << p;
        EXPECT_EQ(D2(p), lit(p)) << p;
    }
}

TEST(Ombrage, ZeroDecayShadowsUntilAsHighAgain)
{
    // Mean step 1: Ombrage's decay is 0, so after the first 5 every lower
    // element, across rows, stays in shadow until the next 5.
    const int W = 4, H = 4;
    const F2DTModel<double> I = Heights(W, H, {5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 4});
    F2DTModel<double> lit, D;
    Ombrage(I, lit, false);
    Ombrage(I, D, true);
    for (int p = 10; p < 16; ++p) EXPECT_EQ(D(p), p == 14 ? lit(p) : lit(p) * 0.5) << p;

    // With a real-valued decay of 0.5 the horizon comes down to 4 at once.
    F2DTModel<uchar> M;
    OmbrageAndMask(I, D, M, true, 2.0);
    const std::set<int> inShadow{1, 15};
    for (int p = 0; p < 16; ++p) EXPECT_EQ(M(p), inShadow.count(p) ? 255 : 0) << p;
}

TEST(Ombrage, SunkHorizonIsRaisedToZero)
{
    // 6, then -3 everywhere but a -10 at element 6: steps 9, 7, 7, mean 23/3,
    // decay 23/6. The horizon sinks below zero after element 2 and is raised
    // back to 0 each time, so the -10 lies below it (0 - 3.83) and is shadowed;
    // a horizon left to sink would have passed under it.
    std::vector<double> v(15, -3.0);
    v[0] = 6;
    v[6] = -10;
    const F2DTModel<double> I = Heights(5, 3, v);
    F2DTModel<double> D;
    F2DTModel<uchar> M;
    OmbrageAndMask(I, D, M, true, 2.0);
    const std::set<int> inShadow{1, 2, 6};
    for (int p = 0; p < 15; ++p) EXPECT_EQ(M(p), inShadow.count(p) ? 255 : 0) << p;
}

TEST(Ombrage, SmallImagesHaveNoComputedElement)
{
    for (auto [W, H] : {std::pair{5, 2}, std::pair{1, 1}, std::pair{2, 1}, std::pair{3, 1}, std::pair{1, 4}}) {
        F2DTModel<double> I(W, H);
        for (int p = 0; p < W * H; ++p) I(p) = 10.0 + 7 * p;
        F2DTModel<double> D;
        F2DTModel<uchar> M;
        EXPECT_TRUE(Ombrage(I, D, true));
        ASSERT_EQ(D.W, W);
        ASSERT_EQ(D.H, H);
        for (int p = 0; p < W * H && p <= 2 * W + 1; ++p) EXPECT_EQ(D(p), 0.0) << W << "x" << H << " " << p;
        EXPECT_TRUE(OmbrageAndMask(I, D, M, true, 2.0));
        EXPECT_TRUE(OmbrageMask(I, M));
        ASSERT_EQ(M.W, W);
        ASSERT_EQ(M.H, H);
    }
    // A single column: W = 1, so elements from 4 on have their neighbours.
    F2DTModel<double> I(1, 6), D;
    for (int p = 0; p < 6; ++p) I(p) = 4.0;
    Ombrage(I, D, false);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(D(p), 0.0);
    EXPECT_EQ(D(4), 4.0);
    EXPECT_EQ(D(5), 4.0);
}
