/*
 * Tests the digital line tracers. LineFP3D writes a 3-D integer path between two points into an
 * FDTModel list, and plotLine writes a 2-D path as separate X and Y lists, optionally with a value
 * interpolated along it. The listed cases pin the exact points, including how ties of the driving
 * axis are broken. The random cases check the general rules: the length is the largest axis
 * distance plus one, the path starts and ends at the given points, and no coordinate moves by more
 * than one per step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "lumen/measure/digital_lines.hpp"
#include "list_fixtures.hpp"

using namespace lumen;
using namespace lumen_test;

namespace {
using P = Pt<int>;
} // namespace

// ---------------------------------------------------------------- digital lines

TEST(LineFP3D, ListedLines)
{
    // Each case holds the two endpoints and the exact expected path, both endpoints included.
    struct Case {
        P a, b;
        std::vector<P> line;
    };
    const std::vector<Case> cases = {
        {P(0, 0, 0), P(4, 2, 1), {P(0, 0, 0), P(1, 1, 0), P(2, 1, 1), P(3, 2, 1), P(4, 2, 1)}},
        {P(0, 0, 0), P(2, 4, 1), {P(0, 0, 0), P(1, 1, 0), P(1, 2, 1), P(2, 3, 1), P(2, 4, 1)}},
        {P(0, 0, 0), P(1, 1, 4), {P(0, 0, 0), P(0, 0, 1), P(1, 1, 2), P(1, 1, 3), P(1, 1, 4)}},
        // Ties of the driving axis go to x, then y.
        {P(5, 5, 5), P(3, 7, 7), {P(5, 5, 5), P(4, 6, 6), P(3, 7, 7)}},
        {P(0, 0, 0), P(0, -2, 2), {P(0, 0, 0), P(0, -1, 1), P(0, -2, 2)}},
        {P(2, -1, 0), P(0, -1, 1), {P(2, -1, 0), P(1, -1, 1), P(0, -1, 1)}},
    };
    for (const Case& c : cases) {
        FDTModel<P> L;
        EXPECT_TRUE(LineFP3D(c.a, c.b, L));
        EXPECT_EQ(List(L), c.line);
    }
}

TEST(LineFP3D, ReversedAndRandomLinesAreConnected)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> c(-6, 6);
    for (int k = 0; k < 300; ++k) {
        const P a(c(rng), c(rng), c(rng)), b(c(rng), c(rng), c(rng));
        if (a == b) continue;
        FDTModel<P> L;
        ASSERT_TRUE(LineFP3D(a, b, L));
        // The driving axis is the one with the largest absolute difference, and the path has one
        // point per unit along it plus the start; (0,0,0) to (4,2,1) gives 4 + 1 = 5 points.
        const int len = std::max({std::abs(b.x - a.x), std::abs(b.y - a.y), std::abs(b.z - a.z)}) + 1;
        ASSERT_EQ(L.W, len);
        EXPECT_EQ(L[0], a);
        EXPECT_EQ(L[L.W - 1], b);
        for (int i = 1; i < L.W; ++i) {
            EXPECT_LE(std::abs(L[i].x - L[i - 1].x), 1);
            EXPECT_LE(std::abs(L[i].y - L[i - 1].y), 1);
            EXPECT_LE(std::abs(L[i].z - L[i - 1].z), 1);
        }
    }
}

TEST(LineFP3D, PointToItselfIsRefused)
{
    // L is filled beforehand so the test can check that a refused call leaves the output list as
    // it was.
    FDTModel<P> L = Make<P>({P(9, 9, 9)});
    EXPECT_FALSE(LineFP3D(P(1, 2, 3), P(1, 2, 3), L));
    EXPECT_EQ(List(L), (std::vector<P>{P(9, 9, 9)}));
}

TEST(PlotLine, ListedLines)
{
    struct Case {
        int x0, y0, x1, y1;
        std::vector<int> X, Y;
    };
    // The cases cover a reversed direction, a steep line, a vertical line running downward and a
    // single point, which yields one-element lists.
    const std::vector<Case> cases = {
        {0, 0, 4, 2, {0, 1, 2, 3, 4}, {0, 0, 1, 1, 2}},
        {3, 1, 0, 0, {3, 2, 1, 0}, {1, 1, 0, 0}},
        {0, 0, 1, 3, {0, 0, 1, 1}, {0, 1, 2, 3}},
        {2, 2, 2, -1, {2, 2, 2, 2}, {2, 1, 0, -1}},
        {5, 7, 5, 7, {5}, {7}},
    };
    for (const Case& c : cases) {
        FDTModel<int> X, Y;
        plotLine(c.x0, c.y0, c.x1, c.y1, X, Y);
        EXPECT_EQ(List(X), c.X);
        EXPECT_EQ(List(Y), c.Y);
    }
}

TEST(PlotLine, RandomLinesReachTheirEnd)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> c(-20, 20);
    for (int k = 0; k < 500; ++k) {
        const int x0 = c(rng), y0 = c(rng), x1 = c(rng), y1 = c(rng);
        FDTModel<int> X, Y;
        plotLine(x0, y0, x1, y1, X, Y);
        // X and Y have the same length, one point per unit of the larger of the two axis
        // distances, plus the start.
        ASSERT_EQ(X.W, std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1);
        EXPECT_EQ(X[0], x0);
        EXPECT_EQ(Y[0], y0);
        EXPECT_EQ(X[X.W - 1], x1);
        EXPECT_EQ(Y[Y.W - 1], y1);
        for (int i = 1; i < X.W; ++i) {
            EXPECT_LE(std::abs(X[i] - X[i - 1]), 1);
            EXPECT_LE(std::abs(Y[i] - Y[i - 1]), 1);
        }
    }
}

TEST(PlotLine, ValuedRamp)
{
    FDTModel<int> X, Y;
    FDTModel<double> val;
    // The valued form takes x0, y0, val0, x1, y1, val1; over 4 steps from 0 to 10, each point adds
    // 2.5.
    plotLine(0, 0, 0.0, 4, 2, 10.0, X, Y, val);
    EXPECT_EQ(List(X), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(List(Y), (std::vector<int>{0, 0, 1, 1, 2}));
    EXPECT_EQ(List(val), (std::vector<double>{0, 2.5, 5, 7.5, 10}));

    // ((m - i) * val0 + i * val1) / m, evaluated in that order.
    plotLine(0, 0, 0.1, 0, 3, 0.7, X, Y, val);
    ASSERT_EQ(val.W, 4);
    // The doubles are compared exactly, so the expected value uses the same expression in the same
    // order and rounds identically; for i = 1 it is (2 * 0.1 + 0.7) / 3.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(val[i], ((3 - i) * 0.1 + i * 0.7) / 3) << i;

    // A one-point line carries its first value.
    plotLine(2, 3, -4.5, 2, 3, 8.0, X, Y, val);
    EXPECT_EQ(List(X), (std::vector<int>{2}));
    EXPECT_EQ(List(val), (std::vector<double>{-4.5}));
}
