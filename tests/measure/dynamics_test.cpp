#include "lumen/measure/dynamics.hpp"

#include "lumen/filters/box_morphology.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "grey_fixtures.hpp"

using namespace lumen;
using namespace lumen_test;

// ---------------------------------------------------------------- extremes, dynamics

TEST(Extremes, MaxAndMinSkipNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    F2DTModel<double> I(3, 2);
    const double v[6] = {nan, -4.5, 2.0, nan, 7.25, -1e300};
    for (int i = 0; i < 6; ++i) I.data[i] = v[i];
    double mx = 0.0, mn = 0.0;
    EXPECT_TRUE(GetMax(I, mx));
    EXPECT_TRUE(GetMin(I, mn));
    EXPECT_EQ(mx, 7.25);
    EXPECT_EQ(mn, -1e300);

    F2DTModel<double> N(2, 1);
    N.data[0] = N.data[1] = nan;
    GetMax(N, mx);
    GetMin(N, mn);
    EXPECT_EQ(mx, -1.7976931348623157e+308);
    EXPECT_EQ(mn, 1.7976931348623157e+308);
}

TEST(GetMinMax, CutOffsByCount)
{
    // 100 pixels: 20 .. 119 once each, then the 3 lowest and highest made extreme
    std::vector<int> v(100);
    for (int i = 0; i < 100; ++i) v[static_cast<std::size_t>(i)] = 20 + i;
    const F2DTModel<uchar> I = GreyImage(10, 10, v);
    const struct {
        double pourc;
        int mn, mx;
    } cases[] = {
        {0.01, 20, 119},  // k = 1: smallest and largest present
        {0.0, 0, 255},    // k = 0
        {-0.3, 0, 255},
        {std::numeric_limits<double>::quiet_NaN(), 0, 255},
        {0.05, 24, 115},  // k = 5
        {0.9, 69, 70},    // 0.5: k = 50
        {0.5, 69, 70},
    };
    for (const auto& c : cases) {
        int mn = -1, mx = -1;
        EXPECT_TRUE(GetMinMax(I, mn, mx, c.pourc));
        EXPECT_EQ(mn, c.mn) << c.pourc;
        EXPECT_EQ(mx, c.mx) << c.pourc;
    }
}

TEST(FullDynamic, StretchBetweenCutOffs)
{
    std::vector<int> v(100);
    for (int i = 0; i < 100; ++i) v[static_cast<std::size_t>(i)] = 50 + i;  // 50 ... 149
    const F2DTModel<uchar> I = GreyImage(10, 10, v);
    F2DTModel<uchar> R;
    ASSERT_TRUE(FullDynamic(I, R, 0.01));  // cut-offs 50 and 149
    ASSERT_EQ(R.W, 10);
    EXPECT_EQ(R.Wstride, 10);
    EXPECT_EQ(R.data[0], 0);
    EXPECT_EQ(R.data[50], 128);  // 50 * 255 / 99 = 128.8
    EXPECT_EQ(R.data[99], 255);
    ASSERT_TRUE(FullDynamic(I, R, 0.1));  // k = 10: cut-offs 59 and 140
    EXPECT_EQ(R.data[0], 0);
    EXPECT_EQ(R.data[9], 0);
    EXPECT_EQ(R.data[10], 3);  // 1 * 255 / 81 = 3.1
    EXPECT_EQ(R.data[90], 255);
    EXPECT_EQ(R.data[99], 255);

    // pourc 0: cut-offs 0 and 255, the image comes back as it was
    ASSERT_TRUE(FullDynamic(I, R, 0.0));
    EXPECT_EQ(Pixels(R), v);

    // uniform: both cut-offs on the value, every pixel 0
    const F2DTModel<uchar> U = GreyImage(3, 3, std::vector<int>(9, 77));
    ASSERT_TRUE(FullDynamic(U, R, 0.2));
    EXPECT_EQ(Pixels(R), std::vector<int>(9, 0));
    // equal cut-offs: above them 255
    F2DTModel<uchar> J = GreyImage(5, 1, {3, 9, 9, 9, 200});
    ASSERT_TRUE(FullDynamic(J, J, 0.5));  // in place
    EXPECT_EQ(Pixels(J), (std::vector<int>{0, 0, 0, 0, 255}));
}

TEST(DynamiqueCorrection, StretchesTheInputItself)
{
    V2UC I = Rows({{10, 35}, {60, 20}});
    const V2UC R = DynamiqueCorrection(I);
    const V2UC expected = Rows({{0, 127}, {255, 51}});
    EXPECT_EQ(R, expected);
    EXPECT_EQ(I, expected);

    V2UC U = Rows({{9, 9, 9}});
    EXPECT_EQ(DynamiqueCorrection(U), Rows({{9, 9, 9}}));
    EXPECT_EQ(U, Rows({{9, 9, 9}}));
}

// ---------------------------------------------------------------- local stretch

namespace {
// The stretch of each pixel between given local minimum and maximum estimates.
std::vector<int> StretchBetween(const F2DTModel<uchar>& I, const F2DTModel<uchar>& Mn, const F2DTModel<uchar>& Mx)
{
    std::vector<int> out;
    for (int i = 0; i < I.W * I.H; ++i) {
        const double mn = Mn.data[i], mx = Mx.data[i];
        if (mn == mx) {
            out.push_back(Mx.data[i]);
            continue;
        }
        const double d = std::max(mx - mn, 1.0);
        const double r = std::clamp((I.data[i] - mn) / d * 255.0, 0.0, 255.0);
        out.push_back(static_cast<int>(r));
    }
    return out;
}
} // namespace

TEST(MinMaxNormalisation, UniformImages)
{
    const F2DTModel<uchar> I = GreyImage(3, 3, std::vector<int>(9, 200));
    F2DTModel<uchar> R;
    for (int power : {2, 4, 8}) {
        ASSERT_TRUE(MinMaxNormalisation(I, R, power, 1, 1));
        EXPECT_EQ(Pixels(R), std::vector<int>(9, 200)) << power;
    }
    // power 6: the estimates lose a level each way (199 and 201), the range
    // becomes 1 and every pixel falls below the minimum estimate
    ASSERT_TRUE(MinMaxNormalisation(I, R, 1));
    EXPECT_EQ(R.W, 3);
    EXPECT_EQ(R.Wstride, 3);
    EXPECT_EQ(Pixels(R), std::vector<int>(9, 0));
}

TEST(MinMaxNormalisation, StretchesBetweenLocalEstimates)
{
    // power 1: the estimates are the box mean rounded down (max) and up (min)
    // on a one-row image, where the vertical half-size is cut to 0
    F2DTModel<uchar> I = GreyImage(5, 1, {0, 5, 0, 5, 0});
    F2DTModel<uchar> R;
    ASSERT_TRUE(MinMaxNormalisation(I, R, 1, 1));
    EXPECT_EQ(Pixels(R), (std::vector<int>{0, 255, 0, 255, 0}));

    // an edge between two flat regions, power 8
    std::vector<int> v;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) v.push_back(x < 4 ? 40 + y : 180 - 3 * x);
    I = GreyImage(8, 6, v);
    F2DTModel<uchar> Mx, Mn;
    ASSERT_TRUE(PseudoErosionBoxFilter(I, Mx, 8.0, 2, 2));
    ASSERT_TRUE(PseudoDilatationBoxFilter(I, Mn, 8.0, 2, 2));
    ASSERT_TRUE(MinMaxNormalisation(I, R, 8, 2, 2));
    const std::vector<int> expected = StretchBetween(I, Mn, Mx);
    EXPECT_EQ(Pixels(R), expected);
    // the pixels on both sides of the edge are pulled apart
    EXPECT_EQ(R.data[3], 0);
    EXPECT_GT(R.data[4], 200);

    // the shorter forms
    F2DTModel<uchar> R2;
    ASSERT_TRUE(MinMaxNormalisation(I, R2, 8, 2));
    EXPECT_EQ(Pixels(R2), expected);
    ASSERT_TRUE(MinMaxNormalisation(I, R2, 3));
    ASSERT_TRUE(MinMaxNormalisation(I, R, 6, 3, 3));
    EXPECT_EQ(Pixels(R2), Pixels(R));

    // in place
    F2DTModel<uchar> J = I;
    ASSERT_TRUE(MinMaxNormalisation(J, J, 8, 2, 2));
    EXPECT_EQ(Pixels(J), expected);
}

TEST(MinMaxNormalisation, HalfSizeCorrections)
{
    // 1 x 7 column: tvw is cut to 0, tvh = 0 becomes 1 (not tvw)
    const F2DTModel<uchar> I = GreyImage(1, 7, {100, 100, 100, 100, 100, 30, 250});
    F2DTModel<uchar> R, Mx, Mn;
    ASSERT_TRUE(MinMaxNormalisation(I, R, 4, 5, 0));
    ASSERT_TRUE(PseudoErosionBoxFilter(I, Mx, 4.0, 1, 1));
    ASSERT_TRUE(PseudoDilatationBoxFilter(I, Mn, 4.0, 1, 1));
    EXPECT_EQ(Pixels(R), StretchBetween(I, Mn, Mx));
    EXPECT_EQ(R.data[2], 100);  // box rows 1 ... 3: flat

    // half-sizes beyond the image: the box covers everything
    F2DTModel<uchar> Rbig;
    ASSERT_TRUE(MinMaxNormalisation(I, Rbig, 4, 50, 50));
    ASSERT_TRUE(PseudoErosionBoxFilter(I, Mx, 4.0, 0, 6));
    ASSERT_TRUE(PseudoDilatationBoxFilter(I, Mn, 4.0, 0, 6));
    EXPECT_EQ(Pixels(Rbig), StretchBetween(I, Mn, Mx));
    for (int i = 1; i < 7; ++i) EXPECT_EQ(Mx.data[i], Mx.data[0]);
}

TEST(MinMaxNormalisation, NonPositivePowerIsRefused)
{
    const F2DTModel<uchar> I = GreyImage(2, 2, {1, 2, 3, 4});
    F2DTModel<uchar> R = GreyImage(1, 1, {77});
    EXPECT_FALSE(MinMaxNormalisation(I, R, 0, 1, 1));
    EXPECT_FALSE(MinMaxNormalisation(I, R, -2, 1));
    EXPECT_EQ(R.W, 1);
    EXPECT_EQ(R.data[0], 77);
}
