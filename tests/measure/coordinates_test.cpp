/*
 * Tests the mask-to-coordinate routines and the position-list helpers. TransformToCoord lists the
 * non-zero cells of a 2D mask or 3D volume in scan order, and some overloads also fill a
 * same-sized map holding each listed cell's list index or -1. CorrectFromCenter subtracts a centre
 * from coordinate lists. AddPosition and DeletePosition keep a list of flat pixel indices and an
 * index map in step, and a deletion fills the freed slot with the last entry. Refused calls are
 * checked to leave the count, list and map unchanged, and a long random run is checked against a
 * plain vector model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "lumen/measure/coordinates.hpp"
#include "list_fixtures.hpp"

using namespace lumen;
using namespace lumen_test;

namespace {
using P = Pt<int>;

// Copies the W*H cells of a 2D model so a whole map compares in one assertion; the 3D tests copy
// W*H*Z cells inline instead.
std::vector<int> MapOf(const F2DTModel<int>& C) { return std::vector<int>(C.data, C.data + C.W * C.H); }
} // namespace

// ---------------------------------------------------------------- coordinates of a mask

TEST(TransformToCoord, TwoDimensionalListsAndMap)
{
    // 3 x 2 mask, non-zero at (y, x) = (0, 2) and (1, 0).
    F2DTModel<uchar> I;
    Resize(I, 3, 2);
    // With W=3 and H=2 the cells are stored row by row, so cell 2 is (y 0, x 2) and cell 3 is (y
    // 1, x 0); 9 and 1 both count as non-zero.
    const uchar v[6] = {0, 0, 9, 1, 0, 0};
    std::copy(v, v + 6, I.data);

    F2DTModel<int> C;
    FDTModel<int> px, py;
    EXPECT_TRUE(TransformToCoord(I, C, px, py));
    EXPECT_EQ(C.W, 3);
    EXPECT_EQ(C.H, 2);
    // The map holds the list index of each listed cell: 0 at cell 2, 1 at cell 3.
    EXPECT_EQ(MapOf(C), (std::vector<int>{-1, -1, 0, 1, -1, -1}));
    EXPECT_EQ(List(px), (std::vector<int>{2, 0}));
    EXPECT_EQ(List(py), (std::vector<int>{0, 1}));

    // Both lists start with 9 entries and end with 2, so the outputs are resized rather than
    // appended to.
    FDTModel<int> qx(9), qy(9);
    EXPECT_TRUE(TransformToCoord(I, qx, qy));
    EXPECT_EQ(List(qx), List(px));
    EXPECT_EQ(List(qy), List(py));

    F2DTModel<int> C2;
    FDTModel<P> p;
    EXPECT_TRUE(TransformToCoord(I, C2, p));
    EXPECT_EQ(MapOf(C2), MapOf(C));
    // A 2D point carries z = 0.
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
    // The lists start with 5 entries, and an all-zero mask must shrink them to length 0.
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
    // Going by the expected map, V(a, b, c) addresses z = a, y = b, x = c, with cell = x + 3*y +
    // 6*z. These four writes land in cells 6, 5, 10 and 1, and scanning in cell order gives list
    // indices 0 to 3 for cells 1, 5, 6 and 10.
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
    // Centre (2, 3): px {1,5,-2} minus 2 gives {-1,3,-4}, and py {0,3,7} minus 3 gives {-3,0,4}.
    EXPECT_TRUE(CorrectFromCenter(px, py, 2, 3));
    EXPECT_EQ(List(px), (std::vector<int>{-1, 3, -4}));
    EXPECT_EQ(List(py), (std::vector<int>{-3, 0, 4}));
    EXPECT_TRUE(CorrectFromCenter(px, py, pz, -1, 0, 5));
    EXPECT_EQ(List(px), (std::vector<int>{0, 4, -3}));
    EXPECT_EQ(List(py), (std::vector<int>{-3, 0, 4}));
    EXPECT_EQ(List(pz), (std::vector<int>{-3, -3, -3}));

    FDTModel<int> sx = Make<int>({1, 2, 3}), sy = Make<int>({4, 5}), sz = Make<int>({6, 7, 8});
    EXPECT_FALSE(CorrectFromCenter(sx, sy, 1, 1));
    // A length mismatch in any position of the argument list is refused, and none of the lists is
    // changed.
    EXPECT_FALSE(CorrectFromCenter(sx, sz, sy, 1, 1, 1));
    EXPECT_FALSE(CorrectFromCenter(sx, sy, sz, 1, 1, 1));
    EXPECT_EQ(List(sx), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(List(sy), (std::vector<int>{4, 5}));
    EXPECT_EQ(List(sz), (std::vector<int>{6, 7, 8}));

    FDTModel<P> p = Make<P>({P(1, 2, 3), P(0, 0, 0)});
    // Each point minus (1,-1,4): (1,2,3) becomes (0,3,-1).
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
    // Each added pixel goes into slot n, and the map records that slot at the pixel.
    for (int pos : {7, 2, 11, 0}) EXPECT_TRUE(AddPosition(tab, n, I, pos));
    EXPECT_EQ(n, 4);
    EXPECT_EQ(List(tab), (std::vector<int>{7, 2, 11, 0}));
    EXPECT_EQ(I(7), 0);
    EXPECT_EQ(I(2), 1);
    EXPECT_EQ(I(11), 2);
    EXPECT_EQ(I(0), 3);

    // The capacity is the list's length, 4 here.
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
    // A count that is negative or not below the capacity of 3, and any pixel outside 0..5, are
    // refused.
    for (const AddCase& c : std::vector<AddCase>{{-1, 0}, {3, 0}, {4, 0}, {0, -1}, {0, 6}, {1, 100}}) {
        n = c.n;
        EXPECT_FALSE(AddPosition(tab, n, I, c.pos)) << c.n << " " << c.pos;
        EXPECT_EQ(n, c.n);
    }
    EXPECT_EQ(List(tab), (std::vector<int>{42, 42, 42}));
    EXPECT_EQ(MapOf(I), std::vector<int>(6, -1));

    n = 0;
    // The list then holds 4 and 1, with I(4) = 0 and I(1) = 1.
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
    // Slot 2 is the last slot when n is 3, and its 1000 lies outside the 6-pixel image, while I(2)
    // = 0 points pixel 2 at slot 0.
    tab[2] = 1000;
    I(2) = 0;
    EXPECT_FALSE(DeletePosition(tab, n, I, 2));
    EXPECT_EQ(n, 3);
}

TEST(PositionList, VolumeWithCompanionValues)
{
    F3DTModel<int> I;
    // The volume has 12 voxels, so valid positions are the flat indices 0..11.
    Resize(I, 2, 2, 3);
    std::fill(I.data, I.data + 12, -1);
    FDTModel<int> tab(5), tab2(3);
    int n = 0;
    // tab2 holds a companion value in the same slot as each position.
    EXPECT_TRUE(AddPosition(tab, tab2, n, I, 11, 110));
    EXPECT_TRUE(AddPosition(tab, tab2, n, I, 3, 30));
    EXPECT_FALSE(AddPosition(tab, tab2, n, I, 12, 0));  // past the last voxel
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(AddPosition(tab, tab2, n, I, 8, 80));
    // The usable capacity is the smaller of the two lists, 3.
    EXPECT_FALSE(AddPosition(tab, tab2, n, I, 9, 90));  // tab2 is full even though tab is not
    EXPECT_EQ(n, 3);

    // Voxel 11 leaves slot 0, and the last entry (voxel 8 with companion 80) moves into it
    // together with its companion.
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
    // Voxel 8 is in slot 0, so the last entry, voxel 0 in slot 2, moves there and I(0) becomes 0.
    EXPECT_TRUE(DeletePosition(tab, n, I, 8));
    EXPECT_EQ(tab[0], 0);
    EXPECT_EQ(I(0), 0);
    EXPECT_FALSE(AddPosition(tab, n, I, -3));
}

// A long random run against a plain model of the list's contents.
TEST(PositionList, RandomRunKeepsListAndMapInStep)
{
    // A fixed seed keeps the run the same on every execution.
    std::mt19937 rng(11);
    F2DTModel<int> I;
    Resize(I, 7, 5);
    std::fill(I.data, I.data + 35, -1);
    FDTModel<int> tab(20);
    int n = 0;
    std::vector<int> present;
    for (int step = 0; step < 2000; ++step) {
        const int pos = std::uniform_int_distribution<int>(0, 34)(rng);
        // Delete the pixel if it is listed, otherwise add it, so each deletion targets a pixel
        // that is present.
        const bool listed = std::find(present.begin(), present.end(), pos) != present.end();
        if (listed) {
            ASSERT_TRUE(DeletePosition(tab, n, I, pos));
            present.erase(std::find(present.begin(), present.end(), pos));
        } else {
            const bool ok = AddPosition(tab, n, I, pos);
            // An addition succeeds exactly when fewer than 20 pixels are listed.
            ASSERT_EQ(ok, present.size() < 20u);
            if (ok) present.push_back(pos);
        }
        ASSERT_EQ(n, static_cast<int>(present.size()));
        std::vector<int> listedNow(tab.data, tab.data + n);
        std::vector<int> expected = present;
        std::sort(listedNow.begin(), listedNow.end());
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(listedNow, expected);
        // This holds after every step: each listed pixel's map entry is its slot.
        for (int s = 0; s < n; ++s) ASSERT_EQ(I(tab[s]), s);
    }
}
