#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "lumen/lumen.hpp"

using namespace lumen;

namespace {

template <class T>
std::vector<T> List(const FDTModel<T>& a)
{
    return std::vector<T>(a.data, a.data + a.W);
}

template <class T>
FDTModel<T> Make(const std::vector<T>& v)
{
    FDTModel<T> a;
    Resize(a, static_cast<int>(v.size()));
    std::copy(v.begin(), v.end(), a.data);
    return a;
}

std::vector<int> MapOf(const F2DTModel<int>& C) { return std::vector<int>(C.data, C.data + C.W * C.H); }

using P = Pt<int>;

} // namespace

// ---------------------------------------------------------------- coordinates of a mask

TEST(TransformToCoord, TwoDimensionalListsAndMap)
{
    // 3 x 2 mask, non-zero at (y, x) = (0, 2) and (1, 0).
    F2DTModel<uchar> I;
    Resize(I, 3, 2);
    const uchar v[6] = {0, 0, 9, 1, 0, 0};
    std::copy(v, v + 6, I.data);

    F2DTModel<int> C;
    FDTModel<int> px, py;
    EXPECT_TRUE(TransformToCoord(I, C, px, py));
    EXPECT_EQ(C.W, 3);
    EXPECT_EQ(C.H, 2);
    EXPECT_EQ(MapOf(C), (std::vector<int>{-1, -1, 0, 1, -1, -1}));
    EXPECT_EQ(List(px), (std::vector<int>{2, 0}));
    EXPECT_EQ(List(py), (std::vector<int>{0, 1}));

    FDTModel<int> qx(9), qy(9);
    EXPECT_TRUE(TransformToCoord(I, qx, qy));
    EXPECT_EQ(List(qx), List(px));
    EXPECT_EQ(List(qy), List(py));

    F2DTModel<int> C2;
    FDTModel<P> p;
    EXPECT_TRUE(TransformToCoord(I, C2, p));
    EXPECT_EQ(MapOf(C2), MapOf(C));
    EXPECT_EQ(List(p), (std::vector<P>{P(2, 0, 0), P(0, 1, 0)}));
    FDTModel<P> q;
    EXPECT_TRUE(TransformToCoord(I, q));
    EXPECT_EQ(List(q), List(p));
}

TEST(TransformToCoord, EmptyMask)
{
    F2DTModel<uchar> I;
    Resize(I, 4, 3);
    std::fill(I.data, I.data + 12, uchar(0));
    F2DTModel<int> C;
    FDTModel<int> px(5), py(5);
    EXPECT_TRUE(TransformToCoord(I, C, px, py));
    EXPECT_EQ(px.W, 0);
    EXPECT_EQ(py.W, 0);
    EXPECT_EQ(MapOf(C), std::vector<int>(12, -1));

    F3DTModel<uchar> V;
    Resize(V, 2, 2, 2);
    std::fill(V.data, V.data + 8, uchar(0));
    FDTModel<P> p(3);
    EXPECT_TRUE(TransformToCoord(V, p));
    EXPECT_EQ(p.W, 0);
}

TEST(TransformToCoord, ThreeDimensionalScanOrder)
{
    // 3 x 2 x 2 volume; non-zero voxels listed in z, y, x order.
    F3DTModel<uchar> V;
    Resize(V, 3, 2, 2);
    std::fill(V.data, V.data + 12, uchar(0));
    V(1, 0, 0) = 4;
    V(0, 1, 2) = 255;
    V(1, 1, 1) = 1;
    V(0, 0, 1) = 7;

    F3DTModel<int> C;
    FDTModel<int> px, py, pz;
    EXPECT_TRUE(TransformToCoord(V, C, px, py, pz));
    EXPECT_EQ(C.W, 3);
    EXPECT_EQ(C.H, 2);
    EXPECT_EQ(C.Z, 2);
    EXPECT_EQ(std::vector<int>(C.data, C.data + 12), (std::vector<int>{-1, 0, -1, -1, -1, 1, 2, -1, -1, -1, 3, -1}));
    EXPECT_EQ(List(px), (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(List(py), (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(List(pz), (std::vector<int>{0, 0, 1, 1}));

    FDTModel<int> qx, qy, qz;
    EXPECT_TRUE(TransformToCoord(V, qx, qy, qz));
    EXPECT_EQ(List(qx), List(px));
    EXPECT_EQ(List(qz), List(pz));

    F3DTModel<int> C2;
    FDTModel<P> p;
    EXPECT_TRUE(TransformToCoord(V, C2, p));
    EXPECT_EQ(std::vector<int>(C2.data, C2.data + 12), std::vector<int>(C.data, C.data + 12));
    EXPECT_EQ(List(p), (std::vector<P>{P(1, 0, 0), P(2, 1, 0), P(0, 0, 1), P(1, 1, 1)}));
    FDTModel<P> q;
    EXPECT_TRUE(TransformToCoord(V, q));
    EXPECT_EQ(List(q), List(p));
}

// ---------------------------------------------------------------- re-centring

TEST(CorrectFromCenter, SubtractsTheCentreOrRefusesUnequalLengths)
{
    FDTModel<int> px = Make<int>({1, 5, -2}), py = Make<int>({0, 3, 7}), pz = Make<int>({2, 2, 2});
    EXPECT_TRUE(CorrectFromCenter(px, py, 2, 3));
    EXPECT_EQ(List(px), (std::vector<int>{-1, 3, -4}));
    EXPECT_EQ(List(py), (std::vector<int>{-3, 0, 4}));
    EXPECT_TRUE(CorrectFromCenter(px, py, pz, -1, 0, 5));
    EXPECT_EQ(List(px), (std::vector<int>{0, 4, -3}));
    EXPECT_EQ(List(py), (std::vector<int>{-3, 0, 4}));
    EXPECT_EQ(List(pz), (std::vector<int>{-3, -3, -3}));

    FDTModel<int> sx = Make<int>({1, 2, 3}), sy = Make<int>({4, 5}), sz = Make<int>({6, 7, 8});
    EXPECT_FALSE(CorrectFromCenter(sx, sy, 1, 1));
    EXPECT_FALSE(CorrectFromCenter(sx, sz, sy, 1, 1, 1));
    EXPECT_FALSE(CorrectFromCenter(sx, sy, sz, 1, 1, 1));
    EXPECT_EQ(List(sx), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(List(sy), (std::vector<int>{4, 5}));
    EXPECT_EQ(List(sz), (std::vector<int>{6, 7, 8}));

    FDTModel<P> p = Make<P>({P(1, 2, 3), P(0, 0, 0)});
    EXPECT_TRUE(CorrectFromCenter(p, P(1, -1, 4)));
    EXPECT_EQ(List(p), (std::vector<P>{P(0, 3, -1), P(-1, 1, -4)}));
}

// ---------------------------------------------------------------- position list

TEST(PositionList, AddAndDeleteSwapWithTheLastEntry)
{
    F2DTModel<int> I;
    Resize(I, 4, 3);
    std::fill(I.data, I.data + 12, -1);
    FDTModel<int> tab(4);
    int n = 0;
    for (int pos : {7, 2, 11, 0}) EXPECT_TRUE(AddPosition(tab, n, I, pos));
    EXPECT_EQ(n, 4);
    EXPECT_EQ(List(tab), (std::vector<int>{7, 2, 11, 0}));
    EXPECT_EQ(I(7), 0);
    EXPECT_EQ(I(2), 1);
    EXPECT_EQ(I(11), 2);
    EXPECT_EQ(I(0), 3);

    EXPECT_FALSE(AddPosition(tab, n, I, 5));  // full
    EXPECT_EQ(n, 4);
    EXPECT_EQ(I(5), -1);

    // Removing slot 1 moves the last entry (0) into it.
    EXPECT_TRUE(DeletePosition(tab, n, I, 2));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(tab[0], 7);
    EXPECT_EQ(tab[1], 0);
    EXPECT_EQ(tab[2], 11);
    EXPECT_EQ(I(0), 1);
    EXPECT_EQ(I(2), 1);  // not cleared: it keeps its old slot number

    // Removing the last entry only shortens the list.
    EXPECT_TRUE(DeletePosition(tab, n, I, 11));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(tab[0], 7);
    EXPECT_EQ(tab[1], 0);
    EXPECT_EQ(I(11), 2);

    EXPECT_TRUE(AddPosition(tab, n, I, 5));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(tab[2], 5);
    EXPECT_EQ(I(5), 2);
}

TEST(PositionList, Refusals)
{
    F2DTModel<int> I;
    Resize(I, 3, 2);
    std::fill(I.data, I.data + 6, -1);
    FDTModel<int> tab(3);
    std::fill(tab.data, tab.data + 3, 42);
    int n = 0;

    struct AddCase {
        int n, pos;
    };
    for (const AddCase& c : std::vector<AddCase>{{-1, 0}, {3, 0}, {4, 0}, {0, -1}, {0, 6}, {1, 100}}) {
        n = c.n;
        EXPECT_FALSE(AddPosition(tab, n, I, c.pos)) << c.n << " " << c.pos;
        EXPECT_EQ(n, c.n);
    }
    EXPECT_EQ(List(tab), (std::vector<int>{42, 42, 42}));
    EXPECT_EQ(MapOf(I), std::vector<int>(6, -1));

    n = 0;
    ASSERT_TRUE(AddPosition(tab, n, I, 4));
    ASSERT_TRUE(AddPosition(tab, n, I, 1));
    const std::vector<int> tab0 = List(tab), map0 = MapOf(I);
    struct DelCase {
        int n, pos;
    };
    // map entry -1; outside the image; slot 1 beyond the count; count beyond the capacity
    for (const DelCase& c : std::vector<DelCase>{{2, 0}, {2, -1}, {2, 6}, {1, 1}, {4, 4}}) {
        n = c.n;
        EXPECT_FALSE(DeletePosition(tab, n, I, c.pos)) << c.n << " " << c.pos;
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(List(tab), tab0);
        EXPECT_EQ(MapOf(I), map0);
    }
    // A last entry that is no pixel index is never written through.
    n = 3;
    tab[2] = 1000;
    I(2) = 0;
    EXPECT_FALSE(DeletePosition(tab, n, I, 2));
    EXPECT_EQ(n, 3);
}

TEST(PositionList, VolumeWithCompanionValues)
{
    F3DTModel<int> I;
    Resize(I, 2, 2, 3);
    std::fill(I.data, I.data + 12, -1);
    FDTModel<int> tab(5), tab2(3);
    int n = 0;
    EXPECT_TRUE(AddPosition(tab, tab2, n, I, 11, 110));
    EXPECT_TRUE(AddPosition(tab, tab2, n, I, 3, 30));
    EXPECT_FALSE(AddPosition(tab, tab2, n, I, 12, 0));  // past the last voxel
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(AddPosition(tab, tab2, n, I, 8, 80));
    EXPECT_FALSE(AddPosition(tab, tab2, n, I, 9, 90));  // tab2 is full even though tab is not
    EXPECT_EQ(n, 3);

    EXPECT_TRUE(DeletePosition(tab, tab2, n, I, 11));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(tab[0], 8);
    EXPECT_EQ(tab2[0], 80);
    EXPECT_EQ(tab[1], 3);
    EXPECT_EQ(tab2[1], 30);
    EXPECT_EQ(I(8), 0);

    n = 4;  // beyond the capacity of tab2
    EXPECT_FALSE(DeletePosition(tab, tab2, n, I, 3));
    n = 2;

    // The form without companion values on a volume.
    EXPECT_TRUE(AddPosition(tab, n, I, 0));
    EXPECT_EQ(I(0), 2);
    EXPECT_TRUE(DeletePosition(tab, n, I, 8));
    EXPECT_EQ(tab[0], 0);
    EXPECT_EQ(I(0), 0);
    EXPECT_FALSE(AddPosition(tab, n, I, -3));
}

// A long random run against a plain model of the list's contents.
TEST(PositionList, RandomRunKeepsListAndMapInStep)
{
    std::mt19937 rng(11);
    F2DTModel<int> I;
    Resize(I, 7, 5);
    std::fill(I.data, I.data + 35, -1);
    FDTModel<int> tab(20);
    int n = 0;
    std::vector<int> present;
    for (int step = 0; step < 2000; ++step) {
        const int pos = std::uniform_int_distribution<int>(0, 34)(rng);
        const bool listed = std::find(present.begin(), present.end(), pos) != present.end();
        if (listed) {
            ASSERT_TRUE(DeletePosition(tab, n, I, pos));
            present.erase(std::find(present.begin(), present.end(), pos));
        } else {
            const bool ok = AddPosition(tab, n, I, pos);
            ASSERT_EQ(ok, present.size() < 20u);
            if (ok) present.push_back(pos);
        }
        ASSERT_EQ(n, static_cast<int>(present.size()));
        std::vector<int> listedNow(tab.data, tab.data + n);
        std::vector<int> expected = present;
        std::sort(listedNow.begin(), listedNow.end());
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(listedNow, expected);
        for (int s = 0; s < n; ++s) ASSERT_EQ(I(tab[s]), s);
    }
}

// ---------------------------------------------------------------- digital lines

TEST(LineFP3D, ListedLines)
{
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
    plotLine(0, 0, 0.0, 4, 2, 10.0, X, Y, val);
    EXPECT_EQ(List(X), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(List(Y), (std::vector<int>{0, 0, 1, 1, 2}));
    EXPECT_EQ(List(val), (std::vector<double>{0, 2.5, 5, 7.5, 10}));

    // ((m - i) * val0 + i * val1) / m, evaluated in that order.
    plotLine(0, 0, 0.1, 0, 3, 0.7, X, Y, val);
    ASSERT_EQ(val.W, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(val[i], ((3 - i) * 0.1 + i * 0.7) / 3) << i;

    // A one-point line carries its first value.
    plotLine(2, 3, -4.5, 2, 3, 8.0, X, Y, val);
    EXPECT_EQ(List(X), (std::vector<int>{2}));
    EXPECT_EQ(List(val), (std::vector<double>{-4.5}));
}

// ---------------------------------------------------------------- 1-D statistics

TEST(Sort, ReducesToBytesAndSorts)
{
    const FDTModel<double> I = Make<double>({300.0, 3.7, -1.0, 255.9, -0.5, 256.0, -257.2, 1e12 + 5, 12.0});
    FDTModel<double> R;
    EXPECT_TRUE(Sort(I, R));
    // 44, 3, 255, 255, 0, 0, 255 (-257 mod 256), (10^12 + 5) mod 256 = 5 + 10^12 mod 256 = 5, 12
    EXPECT_EQ(List(R), (std::vector<double>{0, 0, 3, 5, 12, 44, 255, 255, 255}));

    FDTModel<double> J = I;  // in place
    EXPECT_TRUE(Sort(J, J));
    EXPECT_EQ(List(J), List(R));

    const FDTModel<double> odd =
        Make<double>({std::numeric_limits<double>::infinity(), std::nan(""), 7.0});
    EXPECT_TRUE(Sort(odd, R));
    EXPECT_EQ(List(R), (std::vector<double>{0, 0, 7}));

    FDTModel<double> E;
    Resize(E, 0);
    EXPECT_TRUE(Sort(E, R));
    EXPECT_EQ(R.W, 0);
}

TEST(Median, UpperMiddleEntry)
{
    EXPECT_EQ(Median(Make<double>({5.9, 1.2, 3.5, 2.0})), 3.0);
    EXPECT_EQ(Median(Make<double>({4.0, 9.0, 1.0})), 4.0);
    EXPECT_EQ(Median(Make<double>({8.0, 2.0})), 8.0);
    EXPECT_EQ(Median(Make<double>({300.0, 20.0, 100.0})), 44.0);  // 300 is the byte 44
    EXPECT_EQ(Median(Make<double>({-3.0})), 253.0);
    FDTModel<double> E;
    Resize(E, 0);
    EXPECT_EQ(Median(E), 0.0);
}

TEST(StreamMax, SlidingMinimum)
{
    EXPECT_EQ(StreamMax({3, 1, 4, 1, 5, 9, 2, 6}, 3), (VD{1, 1, 1, 1, 2, 2, 2, 6}));
    EXPECT_EQ(StreamMax({3, 1, 4}, 3), (VD{1, 1, 4}));
    EXPECT_EQ(StreamMax({3, 1, 4}, 1), (VD{3, 1, 4}));
    EXPECT_EQ(StreamMax({7}, 1), (VD{7}));
    EXPECT_TRUE(StreamMax({}, 1).empty());
    // Windows outside 1 .. n give the input back.
    for (int w : {0, -2, 4, 100}) EXPECT_EQ(StreamMax({3, 1, 4}, w), (VD{3, 1, 4})) << w;
}

TEST(StreamMax, MatchesBruteForce)
{
    std::mt19937 rng(17);
    for (int trial = 0; trial < 200; ++trial) {
        const int n = 1 + trial % 40;
        VD a(static_cast<std::size_t>(n));
        const int range = trial % 3 == 0 ? 3 : 1000;  // small ranges give many ties
        for (double& v : a) v = std::uniform_int_distribution<int>(-range, range)(rng) * 0.5;
        for (int w = 1; w <= n; ++w) {
            VD expected = a;
            for (int k = 0; k + w <= n; ++k)
                expected[static_cast<std::size_t>(k)] = *std::min_element(a.begin() + k, a.begin() + k + w);
            ASSERT_EQ(StreamMax(a, w), expected) << "n " << n << " w " << w;
        }
    }
}

TEST(MiseEnCorrespondanceL1, FindsTheShift)
{
    // A is ref delayed by 2: the best shift is +2 with a zero score.
    const VUC ref = {10, 50, 90, 20, 70, 30, 60, 40, 80, 15};
    VUC A(ref.size(), 0);
    for (std::size_t i = 0; i + 2 < ref.size(); ++i) A[i + 2] = ref[i];
    A[0] = 1;
    A[1] = 2;
    double score = -1;
    const VUC r = MiseEnCorrespondanceL1(ref, A, score);
    EXPECT_EQ(score, 0.0);
    EXPECT_EQ(r, (VUC{10, 50, 90, 20, 70, 30, 60, 40, 0, 0}));
    EXPECT_EQ(MiseEnCorrespondanceL1(ref, A), r);
}

TEST(MiseEnCorrespondanceL1, IndexZeroOfTheSignalNeverCounts)
{
    // Equal except at index 0: shift 0 scores exactly 0, and index 0 is written as 0.
    const VUC ref = {200, 10, 90, 30, 70, 20};
    VUC A = ref;
    A[0] = 0;
    double score = -1;
    EXPECT_EQ(MiseEnCorrespondanceL1(ref, A, score), (VUC{0, 10, 90, 30, 70, 20}));
    EXPECT_EQ(score, 0.0);
}

TEST(MiseEnCorrespondanceL1, TiesGoToTheMostNegativeShift)
{
    // Constant signals: every shift scores |5 - 7| = 2; the first, -(n/2), is kept.
    // n = 6: shifts -3 .. 2; with t = -3, result[i] = A[i - 3] where i - 3 > 0.
    double score = -1;
    EXPECT_EQ(MiseEnCorrespondanceL1(VUC(6, 5), VUC(6, 7), score), (VUC{0, 0, 0, 0, 7, 7}));
    EXPECT_EQ(score, 2.0);

    // Period-2 signals, n = 8 (shifts -4 .. 3): the odd shifts -3 and -1 align
    // perfectly, +1 and +3 would too but pair ref[0] = 0 with a 20, the even
    // shifts miss by 10 everywhere. -3 is kept.
    const VUC ref = {0, 10, 20, 10, 20, 10, 20, 10};
    const VUC A = {0, 20, 10, 20, 10, 20, 10, 20};
    EXPECT_EQ(MiseEnCorrespondanceL1(ref, A, score), (VUC{0, 0, 0, 0, 20, 10, 20, 10}));
    EXPECT_EQ(score, 0.0);
}

TEST(MiseEnCorrespondanceL1, LengthsAndTinySignals)
{
    double score = 7.5;
    const VUC A = {1, 2, 3};
    EXPECT_EQ(MiseEnCorrespondanceL1(VUC{1, 2}, A, score), A);
    EXPECT_EQ(score, 7.5);  // untouched

    EXPECT_EQ(MiseEnCorrespondanceL1(VUC{4}, VUC{4}, score), (VUC{0}));
    EXPECT_EQ(score, 0.0);

    score = 3;
    EXPECT_TRUE(MiseEnCorrespondanceL1(VUC{}, VUC{}, score).empty());
    EXPECT_EQ(score, 0.0);

    // n = 2: only t = -1 is tried; it pairs ref[1] with nothing (i - 1 = 0 is excluded).
    score = 3;
    EXPECT_EQ(MiseEnCorrespondanceL1(VUC{5, 6}, VUC{7, 8}, score), (VUC{0, 0}));
    EXPECT_EQ(score, 0.0);
}
