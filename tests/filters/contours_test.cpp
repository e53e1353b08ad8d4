#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lumen/lumen.hpp"

using namespace lumen;

namespace {

template <class T>
F2DTModel<T> Img(int W, int H, const std::vector<int>& v)
{
    F2DTModel<T> I;
    Resize(I, W, H);
    for (int i = 0; i < W * H; ++i) I.data[i] = static_cast<T>(v.at(static_cast<std::size_t>(i)));
    return I;
}

template <class T>
F2DTModel<T> Filled(int W, int H, int val)
{
    return Img<T>(W, H, std::vector<int>(static_cast<std::size_t>(W * H), val));
}

template <class T>
F3DTModel<T> Vol(int W, int H, int Z, const std::function<int(int, int, int)>& f)
{
    F3DTModel<T> I;
    Resize(I, W, H, Z);
    for (int z = 0; z < Z; ++z)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) I(z, y, x) = static_cast<T>(f(z, y, x));
    return I;
}

std::vector<int> Pixels(const F2DTModel<uchar>& R)
{
    return std::vector<int>(R.data, R.data + static_cast<std::ptrdiff_t>(R.W) * R.H);
}

// Indices of the marked pixels; every other pixel must be exactly 0.
template <class A>
std::vector<std::int64_t> Marked(const A& R, std::int64_t N)
{
    std::vector<std::int64_t> m;
    for (std::int64_t i = 0; i < N; ++i) {
        EXPECT_TRUE(R.data[i] == 0 || R.data[i] == 255) << "pixel " << i << " holds " << int(R.data[i]);
        if (R.data[i] == 255) m.push_back(i);
    }
    return m;
}
std::vector<std::int64_t> Marked(const F2DTModel<uchar>& R) { return Marked(R, std::int64_t(R.W) * R.H); }
std::vector<std::int64_t> Marked(const F3DTModel<uchar>& R) { return Marked(R, R.W * R.H * R.Z); }

using Op2 = bool (*)(const F2DTModel<uchar>&, F2DTModel<uchar>&);
using Op3 = bool (*)(const F3DTModel<uchar>&, F3DTModel<uchar>&);

const Op2 kContour2 = static_cast<Op2>(&Contour);
const Op3 kContour3 = static_cast<Op3>(&Contour);
const Op2 kFrontier2 = static_cast<Op2>(&GetFrontier);
const Op3 kFrontier3 = static_cast<Op3>(&GetFrontier);
const Op2 kFrontierOut2 = static_cast<Op2>(&GetFrontierOut);
const Op3 kFrontierOut3 = static_cast<Op3>(&GetFrontierOut);

} // namespace

TEST(Inv, ComplementsEveryPixelAndSizesTheResult)
{
    const F2DTModel<uchar> I = Img<uchar>(3, 2, {0, 1, 100, 128, 254, 255});
    F2DTModel<uchar> R = Filled<uchar>(7, 7, 9);
    EXPECT_TRUE(Inv(I, R));
    EXPECT_EQ(R.W, 3);
    EXPECT_EQ(R.H, 2);
    EXPECT_EQ(R.Wstride, 3);
    EXPECT_EQ(Pixels(R), (std::vector<int>{255, 254, 155, 127, 1, 0}));

    F2DTModel<uchar> J = I;  // in place
    EXPECT_TRUE(Inv(J, J));
    EXPECT_EQ(Pixels(J), Pixels(R));
}

TEST(Contours, FullObjectHasNoOutline)
{
    const F2DTModel<uchar> I = Filled<uchar>(5, 4, 255);
    for (Op2 op : {kContour2, kFrontier2, kFrontierOut2, static_cast<Op2>(&GetContour)}) {
        F2DTModel<uchar> R;
        EXPECT_TRUE(op(I, R));
        EXPECT_EQ(R.W, 5);
        EXPECT_EQ(R.H, 4);
        EXPECT_TRUE(Marked(R).empty());
    }
    const F3DTModel<uchar> V = Vol<uchar>(4, 3, 3, [](int, int, int) { return 255; });
    for (Op3 op : {kContour3, kFrontier3, kFrontierOut3, static_cast<Op3>(&ContourPerioXY)}) {
        F3DTModel<uchar> R;
        EXPECT_TRUE(op(V, R));
        EXPECT_EQ(R.W, 4);
        EXPECT_EQ(R.H, 3);
        EXPECT_EQ(R.Z, 3);
        EXPECT_TRUE(Marked(R).empty());
    }
}

TEST(Contours, SinglePixelAndItsOuterFrontier)
{
    struct Case {
        int y, x;
        std::vector<std::int64_t> out;  // GetFrontierOut marks on a 5 x 4 image
    };
    const int W = 5, H = 4;
    const std::vector<Case> cases = {
        {0, 0, {1, 5, 6}},                      // corner: 3 neighbours
        {0, 2, {1, 3, 6, 7, 8}},                // top edge: 5
        {2, 4, {8, 9, 13, 18, 19}},             // right edge: 5
        {3, 4, {13, 14, 18}},                   // bottom-right corner: 3
        {1, 2, {1, 2, 3, 6, 8, 11, 12, 13}},    // inside: 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pixel (" + std::to_string(c.y) + ", " + std::to_string(c.x) + ")");
        F2DTModel<uchar> I = Filled<uchar>(W, H, 0);
        I(c.y, c.x) = 255;
        const std::vector<std::int64_t> self = {c.y * W + c.x};
        F2DTModel<uchar> R;
        Contour(I, R);
        EXPECT_EQ(Marked(R), self);
        GetFrontier(I, R);
        EXPECT_EQ(Marked(R), self);
        GetFrontierOut(I, R);
        EXPECT_EQ(Marked(R), c.out);
        GetContour(I, R);
        if (c.y >= 1 && c.y <= H - 2)
            EXPECT_EQ(Marked(R), self);
        else
            EXPECT_TRUE(Marked(R).empty());
    }
}

// The linear-index forms reach across the ends of rows; the coordinate forms
// do not. A single background pixel in a 4 x 3 object shows who sees it.
TEST(Contours, LinearIndexNeighbourhoodWrapsAcrossRows)
{
    struct Case {
        int bg;                              // index of the background pixel
        std::vector<std::int64_t> contour;   // Contour (linear 8)
        std::vector<std::int64_t> frontier;  // GetFrontier (coordinate 8)
        std::vector<std::int64_t> getc;      // GetContour (linear 4, row 1 only)
    };
    const std::vector<Case> cases = {
        // (0, 3): seen by (1, 0) through offset -1 and by (0, 0) through W-1.
        {3, {0, 2, 4, 6, 7, 8}, {2, 6, 7}, {4, 7}},
        // (1, 0): seen by (0, 3) through +1 and by (1, 3) through -W+1.
        {4, {0, 1, 3, 5, 7, 8, 9}, {0, 1, 5, 8, 9}, {5}},
        // (2, 3): the last pixel, seen by (2, 0) through W-1; nothing wraps past the end.
        {11, {6, 7, 8, 10}, {6, 7, 10}, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("background at " + std::to_string(c.bg));
        F2DTModel<uchar> I = Filled<uchar>(4, 3, 255);
        I.data[c.bg] = 0;
        F2DTModel<uchar> R;
        Contour(I, R);
        EXPECT_EQ(Marked(R), c.contour);
        GetFrontier(I, R);
        EXPECT_EQ(Marked(R), c.frontier);
        GetContour(I, R);
        EXPECT_EQ(Marked(R), c.getc);
        // A one-plane volume takes the coordinate neighbourhood too.
        F3DTModel<uchar> V = Vol<uchar>(4, 3, 1, [&](int, int y, int x) { return I(y, x); });
        F3DTModel<uchar> RV;
        Contour(V, RV);
        EXPECT_EQ(Marked(RV), c.frontier);
    }
}

TEST(Contours, RightHandBackgroundIsSeenByEveryContour)
{
    // Object pixel (1, 1) of a 4 x 3 image whose only background neighbour is (1, 2).
    F2DTModel<uchar> I = Img<uchar>(4, 3, {255, 255, 255, 255,  //
                                           255, 255, 0, 255,    //
                                           255, 255, 255, 255});
    F2DTModel<uchar> R;
    Contour(I, R);
    EXPECT_EQ(R(1, 1), 255);
    GetContour(I, R);
    EXPECT_EQ(R(1, 1), 255);
    F3DTModel<uchar> V = Vol<uchar>(4, 3, 1, [&](int, int y, int x) { return I(y, x); });
    F3DTModel<uchar> RV;
    ContourPerioXY(V, RV);
    EXPECT_EQ(RV(0, 1, 1), 255);
}

TEST(Contours, GetContourUsesFourNeighboursAndSkipsFirstAndLastRows)
{
    // Only a diagonal neighbour of (1, 1) is background.
    F2DTModel<uchar> I = Img<uchar>(4, 3, {255, 255, 255, 255,  //
                                           255, 255, 255, 255,  //
                                           255, 255, 0, 255});
    F2DTModel<uchar> R;
    GetContour(I, R);
    EXPECT_EQ(Marked(R), (std::vector<std::int64_t>{6}));  // (1, 2), above the hole
    Contour(I, R);
    EXPECT_EQ(R(1, 1), 255);

    for (int H : {1, 2}) {
        F2DTModel<uchar> J = Filled<uchar>(5, H, 255);
        J(0, 2) = 0;
        GetContour(J, R);
        EXPECT_EQ(R.H, H);
        EXPECT_TRUE(Marked(R).empty()) << H << " rows";
        Contour(J, R);
        EXPECT_FALSE(Marked(R).empty());
    }
}

TEST(Contours, ContourPerioXYWrapsRowsAndPlanes)
{
    // 3 x 3 x 3 object with one background voxel at (z, y, x) = (1, 1, 0), index 12.
    const F3DTModel<uchar> V = Vol<uchar>(3, 3, 3, [](int z, int y, int x) { return (z == 1 && y == 1 && x == 0) ? 0 : 255; });
    F3DTModel<uchar> P, C;
    ContourPerioXY(V, P);
    Contour(V, C);
    // (1, 0, 2) is index 11: index 12 is its +1 neighbour, but 2 columns away.
    EXPECT_EQ(P(1, 0, 2), 255);
    EXPECT_EQ(C(1, 0, 2), 0);
    // The coordinate form marks exactly the 3 x 3 x 2 box around the hole, less the hole.
    std::vector<std::int64_t> box;
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x)
                if (!(z == 1 && y == 1 && x == 0)) box.push_back((z * 3 + y) * 3 + x);
    EXPECT_EQ(Marked(C), box);
    // The linear form: every index 12 - o for the 26 offsets o = 9dz + 3dy + dx.
    std::vector<std::int64_t> lin;
    for (std::int64_t i = 0; i < 27; ++i) {
        const std::int64_t d = 12 - i;
        bool nb = false;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dz || dy || dx) && 9 * dz + 3 * dy + dx == d) nb = true;
        if (nb) lin.push_back(i);
    }
    EXPECT_EQ(Marked(P), lin);
}

// Away from the first and last columns (and rows in 3-D) the linear and
// coordinate neighbourhoods coincide.
TEST(Contours, LinearAndCoordinateFormsAgreeAwayFromTheEdges)
{
    std::mt19937 rng(7);
    std::bernoulli_distribution bit(0.7);
    for (int trial = 0; trial < 20; ++trial) {
        const int W = 3 + trial % 7, H = 2 + trial % 5, Z = 1 + trial % 4;
        F2DTModel<uchar> I;
        Resize(I, W, H);
        for (int i = 0; i < W * H; ++i) I.data[i] = bit(rng) ? 255 : 0;
        F2DTModel<uchar> Rl, Rc;
        Contour(I, Rl);
        GetFrontier(I, Rc);
        for (int y = 0; y < H; ++y)
            for (int x = 1; x < W - 1; ++x) ASSERT_EQ(Rl(y, x), Rc(y, x)) << y << "," << x;

        F3DTModel<uchar> V = Vol<uchar>(W, H, Z, [&](int, int, int) { return bit(rng) ? 255 : 0; });
        F3DTModel<uchar> Pl, Pc, Fr;
        ContourPerioXY(V, Pl);
        Contour(V, Pc);
        GetFrontier(V, Fr);
        for (int z = 0; z < Z; ++z)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    ASSERT_EQ(Pc(z, y, x), Fr(z, y, x));  // 0/255 masks: same rule
                    if (y >= 1 && y < H - 1 && x >= 1 && x < W - 1) {
                        ASSERT_EQ(Pl(z, y, x), Pc(z, y, x));
                    }
                }
    }
}

TEST(Frontiers, OnlyZeroAnd255TakePart)
{
    // A 255 pixel surrounded by 128 is no frontier; 0 pixels next to 128 are no outer frontier.
    F2DTModel<uchar> I = Img<uchar>(5, 3, {128, 128, 128, 0, 0,  //
                                           128, 255, 128, 0, 0,  //
                                           128, 128, 128, 0, 0});
    F2DTModel<uchar> R;
    GetFrontier(I, R);
    EXPECT_TRUE(Marked(R).empty());
    GetFrontierOut(I, R);
    EXPECT_TRUE(Marked(R).empty());
    // Contour counts 128 as object; the first column sees the zeros at the
    // ends of the rows above and of its own row.
    Contour(I, R);
    EXPECT_EQ(Marked(R), (std::vector<std::int64_t>{0, 2, 5, 7, 10, 12}));

    F3DTModel<uchar> V = Vol<uchar>(3, 3, 3, [](int z, int y, int x) { return (z == 1 && y == 1 && x == 1) ? 255 : 128; });
    F3DTModel<uchar> RV;
    GetFrontier(V, RV);
    EXPECT_TRUE(Marked(RV).empty());
}

TEST(Frontiers, SingleVoxel)
{
    struct Case {
        int z, y, x;
        std::size_t outCount;
    };
    for (const Case& c : std::vector<Case>{{1, 1, 1, 26}, {0, 0, 0, 7}, {2, 1, 0, 11}, {1, 1, 0, 17}}) {
        const F3DTModel<uchar> V =
            Vol<uchar>(3, 3, 3, [&](int z, int y, int x) { return (z == c.z && y == c.y && x == c.x) ? 255 : 0; });
        const std::int64_t self = (c.z * 3 + c.y) * 3 + c.x;
        F3DTModel<uchar> R;
        GetFrontier(V, R);
        EXPECT_EQ(Marked(R), std::vector<std::int64_t>{self});
        Contour(V, R);
        EXPECT_EQ(Marked(R), std::vector<std::int64_t>{self});
        GetFrontierOut(V, R);
        const std::vector<std::int64_t> out = Marked(R);
        EXPECT_EQ(out.size(), c.outCount);
        for (std::int64_t i : out) {
            const int z = int(i / 9), y = int(i / 3 % 3), x = int(i % 3);
            EXPECT_LE(std::abs(z - c.z), 1);
            EXPECT_LE(std::abs(y - c.y), 1);
            EXPECT_LE(std::abs(x - c.x), 1);
            EXPECT_NE(i, self);
        }
    }
}

namespace {

// Two 3 x 3 regions side by side, labels a (columns 1-3) and b (columns 4-6),
// rows 1-3 of a 9 x 6 image on background 0.
int TwoRegions(int y, int x, int a, int b)
{
    if (y < 1 || y > 3) return 0;
    if (x >= 1 && x <= 3) return a;
    if (x >= 4 && x <= 6) return b;
    return 0;
}
bool NextToRegion(int y, int x)  // background pixel with a region pixel among its 8 neighbours
{
    return TwoRegions(y, x, 1, 2) == 0 && y <= 4 && x <= 7;
}

} // namespace

TEST(LabelContour, TwoDimensionalFatAndThin)
{
    const int W = 9, H = 6;
    struct Case {
        int a, b;
        bool fat;
        std::function<bool(int, int)> expect;
    };
    const std::vector<Case> cases = {
        // fat: every region pixel but the two centres, and the background ring.
        {1, 2, true, [](int y, int x) { return NextToRegion(y, x) || (TwoRegions(y, x, 1, 2) != 0 && !(y == 2 && (x == 2 || x == 5))); }},
        // thin: the smaller label's side of the border and the background ring.
        {1, 2, false, [](int y, int x) { return NextToRegion(y, x) || (y >= 1 && y <= 3 && x == 3); }},
        {2, 1, false, [](int y, int x) { return NextToRegion(y, x) || (y >= 1 && y <= 3 && x == 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + "|" + std::to_string(c.b) + (c.fat ? " fat" : " thin"));
        F2DTModel<int> L;
        Resize(L, W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) L(y, x) = TwoRegions(y, x, c.a, c.b);
        F2DTModel<uchar> R;
        EXPECT_TRUE(Contour(L, R, c.fat));
        ASSERT_EQ(R.W, W);
        ASSERT_EQ(R.H, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) EXPECT_EQ(R(y, x), c.expect(y, x) ? 255 : 0) << y << "," << x;
    }
}

TEST(LabelContour, TwoDimensionalWrapsAcrossRows)
{
    // Label 3 at (1, 0) and label 7 at (0, 3): neighbours only through the wrap.
    F2DTModel<int> L = Img<int>(4, 3, {5, 5, 5, 7,  //
                                       3, 5, 5, 5,  //
                                       5, 5, 5, 5});
    F2DTModel<uchar> R;
    Contour(L, R, false);
    EXPECT_EQ(R(1, 0), 255);  // 7 > 3 through offset -1
    EXPECT_EQ(R(0, 0), 255);  // 7 > 5 through offset W-1
}

TEST(LabelContour, ThreeDimensionalFatAndThin)
{
    // Regions spanning planes 1-3 of a 5-plane volume.
    const int W = 9, H = 6, Z = 5;
    auto label = [](int z, int y, int x, int a, int b) { return (z >= 1 && z <= 3) ? TwoRegions(y, x, a, b) : 0; };
    struct Case {
        int a, b;
        bool fat;
        std::function<bool(int, int, int)> expect;
    };
    const std::vector<Case> cases = {
        // fat: both sides of the border and the region surfaces, no background.
        {1, 2, true,
         [&](int z, int y, int x) { return label(z, y, x, 1, 2) != 0 && !(z == 2 && y == 2 && (x == 2 || x == 5)); }},
        // thin: only the smaller label's side of the border.
        {1, 2, false, [&](int z, int y, int x) { return label(z, y, x, 1, 2) != 0 && x == 3; }},
        {2, 1, false, [&](int z, int y, int x) { return label(z, y, x, 1, 2) != 0 && x == 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + "|" + std::to_string(c.b) + (c.fat ? " fat" : " thin"));
        const F3DTModel<int> L = Vol<int>(W, H, Z, [&](int z, int y, int x) { return label(z, y, x, c.a, c.b); });
        F3DTModel<uchar> R;
        EXPECT_TRUE(Contour(L, R, c.fat));
        ASSERT_EQ(R.Z, Z);
        for (int z = 0; z < Z; ++z)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    EXPECT_EQ(R(z, y, x), c.expect(z, y, x) ? 255 : 0) << z << "," << y << "," << x;
    }

    // A lone object on background: thin gives nothing, fat gives its surface.
    const F3DTModel<int> One = Vol<int>(4, 4, 4, [](int z, int y, int x) { return (z && y && x) ? 6 : 0; });
    F3DTModel<uchar> R;
    Contour(One, R, false);
    EXPECT_TRUE(Marked(R).empty());
    Contour(One, R, true);
    // The 3 x 3 x 3 cube fills the far corner of the volume: its 2 x 2 x 2
    // far block touches no 0 (the volume edge is not background).
    EXPECT_EQ(Marked(R).size(), 27u - 8u);
    EXPECT_EQ(R(1, 1, 1), 255);
    EXPECT_EQ(R(2, 2, 2), 0);
}

TEST(Contours, EmptyArraysAndAliasing)
{
    F2DTModel<uchar> E;
    Resize(E, 0, 4);
    F2DTModel<uchar> R = Filled<uchar>(3, 3, 1);
    for (Op2 op : {kContour2, kFrontier2, kFrontierOut2, static_cast<Op2>(&GetContour), static_cast<Op2>(&Inv)}) {
        EXPECT_TRUE(op(E, R));
        EXPECT_EQ(R.W, 0);
        EXPECT_EQ(R.H, 4);
    }
    F3DTModel<uchar> E3, R3;
    Resize(E3, 2, 0, 3);
    for (Op3 op : {kContour3, kFrontier3, kFrontierOut3, static_cast<Op3>(&ContourPerioXY)}) {
        EXPECT_TRUE(op(E3, R3));
        EXPECT_EQ(R3.H, 0);
        EXPECT_EQ(R3.Z, 3);
    }

    // The output may be the input itself.
    const F2DTModel<uchar> I = Img<uchar>(4, 3, {0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 255});
    for (Op2 op : {kContour2, kFrontier2, kFrontierOut2, static_cast<Op2>(&GetContour)}) {
        F2DTModel<uchar> expected, same = I;
        op(I, expected);
        op(same, same);
        EXPECT_EQ(Pixels(same), Pixels(expected));
    }
}
