#include "lumen/geometry/composition.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>
#include <vector>

#include "image_fixtures.hpp"

using namespace lumen;
using lumen_test::Filled;
using lumen_test::Image;
using lumen_test::Values;

// ------------------------------------------------------------ side by side

TEST(SideBySide, DuoPlacesThroughTheScalerCoteACoteCopies)
{
    const auto PI0 = Image<uchar>(2, 2, {1, 64, 3, 4});
    const auto PI1 = Image<uchar>(2, 2, {5, 6, 64, 8});
    F2DTModel<uchar> duo(4, 2), copy(4, 2);
    ASSERT_TRUE(Duo(PI0, PI1, duo));
    ASSERT_TRUE(CoteACote(PI0, PI1, copy));
    EXPECT_EQ(Values(duo), (std::vector<uchar>{1, 65, 5, 6, 3, 4, 65, 8}));
    EXPECT_EQ(Values(copy), (std::vector<uchar>{1, 64, 5, 6, 3, 4, 64, 8}));
}

TEST(SideBySide, UnequalWidths)
{
    const auto PI0 = Image<uchar>(2, 1, {1, 2});
    const auto PI1 = Image<uchar>(3, 1, {7, 8, 9});
    F2DTModel<uchar> duo(5, 1), copy(5, 1);
    ASSERT_TRUE(Duo(PI0, PI1, duo));
    ASSERT_TRUE(CoteACote(PI0, PI1, copy));
    EXPECT_EQ(Values(duo), (std::vector<uchar>{1, 2, 7, 8, 9}));
    EXPECT_EQ(Values(copy), Values(duo));
}

TEST(SideBySide, SizeMismatchWritesNothing)
{
    const auto PI0 = Filled<uchar>(2, 2, 1);
    const auto PI1 = Filled<uchar>(3, 2, 2);
    const auto tall = Filled<uchar>(3, 3, 2);
    struct Case {
        const F2DTModel<uchar>* right;
        int W, H;
    };
    for (const Case c : {Case{&PI1, 4, 2}, Case{&PI1, 6, 2}, Case{&PI1, 5, 3}, Case{&tall, 5, 2}}) {
        F2DTModel<uchar> R = Filled<uchar>(c.W, c.H, 9);
        EXPECT_FALSE(Duo(PI0, *c.right, R)) << c.W << "x" << c.H;
        EXPECT_FALSE(CoteACote(PI0, *c.right, R)) << c.W << "x" << c.H;
        EXPECT_EQ(Values(R), Values(Filled<uchar>(c.W, c.H, 9)));
    }
}

// ------------------------------------------------------------ mosaic

TEST(Mosaic, EqualPartsCoverTheResult)
{
    const auto P0 = Filled<uchar>(2, 2, 10), P1 = Filled<uchar>(2, 2, 20);
    const auto P2 = Filled<uchar>(2, 2, 30), P3 = Filled<uchar>(2, 2, 64);
    F2DTModel<uchar> R = Filled<uchar>(4, 4, 0);
    ASSERT_TRUE(Quatro(P0, P1, P2, P3, R));
    EXPECT_EQ(Values(R), (std::vector<uchar>{10, 10, 20, 20, 10, 10, 20, 20, 30, 30, 65, 65, 30, 30, 65, 65}));
}

TEST(Mosaic, UnevenPartsLeaveAPixelInNoPart)
{
    const auto P0 = Filled<uchar>(1, 2, 10);  // W0 = 1, H0 = 2
    const auto P1 = Filled<uchar>(3, 1, 20);  // W1 = 3, H1 = 1
    const auto P2 = Filled<uchar>(2, 2, 30);  // W2 = 2, H2 = 2
    const auto P3 = Filled<uchar>(2, 3, 40);  // W3 = 2, H3 = 3
    F2DTModel<uchar> R = Filled<uchar>(4, 4, 7);
    ASSERT_TRUE(Quatro(P0, P1, P2, P3, R));
    const std::vector<uchar> expected = {
        10, 20, 20, 20,  //
        10, 7,  40, 40,  //
        30, 30, 40, 40,  //
        30, 30, 40, 40,
    };
    EXPECT_EQ(Values(R), expected);
}

TEST(Mosaic, SizeMismatchWritesNothing)
{
    const auto A = Filled<uchar>(2, 2, 1), B = Filled<uchar>(3, 2, 2);
    struct Case {
        const F2DTModel<uchar>* parts[4];
        int W, H;
    };
    const std::vector<Case> cases = {
        {{&A, &A, &A, &B}, 4, 4},  // W2 + W3 differs from W0 + W1
        {{&A, &A, &A, &A}, 5, 4},  // result too wide
        {{&A, &A, &A, &A}, 4, 3},  // result too short
    };
    for (const Case& c : cases) {
        F2DTModel<uchar> R = Filled<uchar>(c.W, c.H, 9);
        EXPECT_FALSE(Quatro(*c.parts[0], *c.parts[1], *c.parts[2], *c.parts[3], R));
        EXPECT_EQ(Values(R), Values(Filled<uchar>(c.W, c.H, 9)));
    }
}

// ------------------------------------------------------------ blend and overlay

TEST(Blend, DifferentSizes)
{
    const auto IM0 = Image<uchar>(2, 1, {10, 20});
    const auto IM1 = Image<uchar>(1, 2, {30, 40});
    F2DTModel<uchar> R;
    ASSERT_TRUE(Mix(IM0, IM1, R, 50));
    ASSERT_EQ(R.W, 2);
    ASSERT_EQ(R.H, 2);
    EXPECT_EQ(Values(R), (std::vector<uchar>{20, 20, 40, 0}));
}

TEST(Blend, WeightsAndTruncation)
{
    const auto IM0 = Image<uchar>(3, 1, {3, 200, 0});
    const auto IM1 = Image<uchar>(3, 1, {4, 100, 255});
    struct Case {
        int opa;
        std::vector<uchar> expected;
    };
    for (const Case& c : std::vector<Case>{{50, {3, 150, 127}},
                                           {0, {3, 200, 0}},
                                           {100, {4, 100, 255}},
                                           {33, {3, 167, 84}}}) {
        F2DTModel<uchar> R;
        ASSERT_TRUE(Mix(IM0, IM1, R, c.opa));
        EXPECT_EQ(Values(R), c.expected) << c.opa;
    }
    // The result may be an input.
    F2DTModel<uchar> A = IM0;
    ASSERT_TRUE(Mix(A, IM1, A, 50));
    EXPECT_EQ(Values(A), (std::vector<uchar>{3, 150, 127}));
}

TEST(Blend, OpacityOutOfRangeIsRefused)
{
    const auto IM0 = Filled<uchar>(2, 2, 1);
    for (int opa : {-1, 101}) {
        F2DTModel<uchar> R = Filled<uchar>(3, 1, 9);
        EXPECT_FALSE(Mix(IM0, IM0, R, opa));
        EXPECT_EQ(R.W, 3);
        EXPECT_EQ(Values(R), Values(Filled<uchar>(3, 1, 9)));
    }
}

TEST(Overlay, MapsBothImagesAndCombines)
{
    // I spans 0 ... 10 and I2 spans -5 ... 5: their ends map to 0 and 255.
    const auto I = Image<double>(3, 1, {0, 10, 0});
    const auto I2 = Image<double>(3, 1, {5, -5, -5});
    F2DTModel<double> R;
    ASSERT_TRUE(Incrustation(I, I2, R));
    ASSERT_EQ(R.W, 3);
    ASSERT_EQ(R.H, 1);
    EXPECT_EQ(R(0), 255.0 - (255.0 - 0.5 * 255.0) * 255.0);  // A = 0, B = 255
    EXPECT_EQ(R(1), 255.0);                                  // A = 255
    EXPECT_EQ(R(2), 255.0 - 255.0 * 255.0);                  // A = B = 0

    F2DTModel<double> keep = Filled<double>(2, 2, 1.5);
    EXPECT_FALSE(Incrustation(I, Image<double>(1, 3, {1, 2, 3}), keep));
    EXPECT_EQ(Values(keep), Values(Filled<double>(2, 2, 1.5)));
}

// ------------------------------------------------------------ rectangle outline

namespace {

// The pixels (row, column) of I at 255.
std::set<std::pair<int, int>> Lit(const F2DTModel<uchar>& I)
{
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < I.H; ++y)
        for (int x = 0; x < I.W; ++x)
            if (I(y, x) == 255) s.insert({y, x});
    return s;
}

// The outline with corners (x0, y0) and (x1, y1).
std::set<std::pair<int, int>> Outline(int x0, int y0, int x1, int y1)
{
    std::set<std::pair<int, int>> s;
    for (int x = x0; x <= x1; ++x) s.insert({y0, x}), s.insert({y1, x});
    for (int y = y0; y <= y1; ++y) s.insert({y, x0}), s.insert({y, x1});
    return s;
}

} // namespace

TEST(Frame, OutlineWithBothCornersIncluded)
{
    F2DTModel<uchar> I = Filled<uchar>(10, 10, 0);
    ASSERT_TRUE(DrawFrame(I, 2, 3, 4, 5, false));
    EXPECT_EQ(Lit(I), Outline(2, 3, 6, 8));
}

TEST(Frame, CorrectionsAndRefusals)
{
    struct Case {
        int dx, dy, dw, dh;
        bool correct, result;
        std::set<std::pair<int, int>> lit;
    };
    const std::vector<Case> cases = {
        {4, 1, 6, 2, false, false, {}},               // dx + dw = W
        {4, 1, 6, 2, true, true, Outline(4, 1, 9, 3)},  // right edge on the last column
        {1, 5, 2, 5, false, false, {}},               // dy + dh = H
        {1, 5, 2, 5, true, true, Outline(1, 5, 3, 9)},
        {-2, 1, 3, 3, false, false, {}},              // start before the image
        {-2, 1, 3, 3, true, true, Outline(0, 1, 3, 4)},  // start moved, size kept
        {1, -4, 2, 2, true, true, Outline(1, 0, 3, 2)},
        // The far edge is tested after the start has moved.
        {-3, 2, 8, 1, true, true, Outline(0, 2, 8, 3)},
        {-3, 2, 12, 1, true, true, Outline(0, 2, 9, 3)},
        {3, 3, INT_MAX, 2, true, true, Outline(3, 3, 9, 5)},
    };
    for (const Case& c : cases) {
        F2DTModel<uchar> I = Filled<uchar>(10, 10, 0);
        EXPECT_EQ(DrawFrame(I, c.dx, c.dy, c.dw, c.dh, c.correct), c.result)
            << c.dx << " " << c.dy << " " << c.dw << " " << c.dh << " " << c.correct;
        EXPECT_EQ(Lit(I), c.lit) << c.dx << " " << c.dy << " " << c.dw << " " << c.dh << " " << c.correct;
    }
}

// Starts at or past the far edge and negative sizes pass the tests; only the
// part of the outline inside the image is drawn (a write to a column outside
// would land on a neighbouring row of the same image and show up here).
TEST(Frame, OutlinesLeavingTheImageAreClipped)
{
    struct Case {
        int dx, dy, dw, dh;
        bool correct;
        std::set<std::pair<int, int>> lit;
    };
    std::set<std::pair<int, int>> col9, col5, row8, row9;
    for (int y = 2; y <= 6; ++y) col9.insert({y, 9});
    for (int y = 1; y <= 4; ++y) col5.insert({y, 5});
    for (int x = 0; x <= 4; ++x) row8.insert({8, x});
    for (int x = 3; x <= 5; ++x) row9.insert({9, x});
    const std::vector<Case> cases = {
        {12, 2, 3, 4, true, col9},     // start past the right edge: width corrected to -3
        {5, 1, -7, 3, false, col5},    // negative width: no horizontal span, left edge only
        {0, 8, 4, -12, false, row8},   // negative height: no vertical span, top edge only
        {3, 12, 2, 2, true, row9},     // start past the bottom edge: height corrected to -3
        {20, 20, -15, -15, false, {}},  // no span at all
    };
    for (const Case& c : cases) {
        F2DTModel<uchar> I = Filled<uchar>(10, 10, 0);
        EXPECT_TRUE(DrawFrame(I, c.dx, c.dy, c.dw, c.dh, c.correct));
        EXPECT_EQ(Lit(I), c.lit) << c.dx << " " << c.dy << " " << c.dw << " " << c.dh;
    }
}
