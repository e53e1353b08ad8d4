/*
 * Exercises the array records: FDTModel, F2DTModel with a byte row stride, F3DTModel, and
 * SuperF3DTModel, which splits a linear index into a block number and an offset inside a block of
 * 2^28 elements. The 1D and 2D constructors raise sizes below 1 to 1, while Resize accepts 0.
 * Resize throws bad_alloc on negative or overflowing sizes, and the record stays usable
 * afterwards. Resize also discards old contents, so class-type elements read as
 * default-constructed. Copies get their own block.
 */
#include <gtest/gtest.h>

#include <new>
#include <set>
#include <utility>

#include "lumen/lumen.hpp"

using namespace lumen;

TEST(FDTModel, ConstructionClampsResizeDoesNot)
{
    FDTModel<int> a(0), b(-4), c(7);
    EXPECT_EQ(GetW(a), 1);
    EXPECT_EQ(GetW(b), 1);
    EXPECT_EQ(GetW(c), 7);
    // Unlike the constructor, Resize keeps a zero size.
    Resize(c, 0);
    EXPECT_EQ(GetW(c), 0);
    EXPECT_THROW(Resize(c, -1), std::bad_alloc);
    Resize(c, 3);  // usable again after a failed resize
    c[2] = 9;
    // Writing through [] and reading through () reach the same element.
    EXPECT_EQ(c(2), 9);
}

TEST(FDTModel, CopyOwnsItsBlockAndZeroesClassElements)
{
    FDTModel<double> a(3);
    for (int i = 0; i < 3; ++i) a[i] = i + 0.5;
    FDTModel<double> b(a);
    b[0] = 42;
    EXPECT_EQ(a[0], 0.5);
    EXPECT_EQ(b[2], 2.5);

    FDTModel<CompX> cx(4);
    cx[1] = CompX(1, 2);
    // A resize to the same size still discards CompX(1, 2).
    Resize(cx, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cx[i], CompX());
    FDTModel<Pt<int>> pts(2);
    EXPECT_EQ(pts[1], Pt<int>());

    FDTModel<double> moved(std::move(b));
    EXPECT_EQ(moved[0], 42);
    // The moved-from record is left with a null block.
    EXPECT_EQ(b.data, nullptr);
}

TEST(TypedArrays, FormatCodes)
{
    // The hundreds digit is the dimension, but 1D orders double before float and int, while 2D and
    // 3D put int first and double fourth.
    EXPECT_EQ(GetFormat(FDTModel<uchar>()), 100);
    EXPECT_EQ(GetFormat(FDTModel<double>()), 101);
    EXPECT_EQ(GetFormat(FDTModel<float>()), 102);
    EXPECT_EQ(GetFormat(FDTModel<int>()), 103);
    EXPECT_EQ(GetFormat(FDTModel<CompX>()), 104);
    EXPECT_EQ(GetFormat(F2DTModel<uchar>()), 200);
    EXPECT_EQ(GetFormat(F2DTModel<int>()), 201);
    EXPECT_EQ(GetFormat(F2DTModel<float>()), 202);
    EXPECT_EQ(GetFormat(F2DTModel<double>()), 203);
    EXPECT_EQ(GetFormat(F2DTModel<CompX>()), 204);
    EXPECT_EQ(GetFormat(F3DTModel<uchar>()), 300);
    EXPECT_EQ(GetFormat(F3DTModel<int>()), 301);
    EXPECT_EQ(GetFormat(F3DTModel<float>()), 302);
    EXPECT_EQ(GetFormat(F3DTModel<double>()), 303);
    EXPECT_EQ(GetFormat(F3DTModel<CompX>()), 304);
}

TEST(F2DTModel, SizesStrideAndAccess)
{
    // Width 0 is raised to 1 while height 5 is kept, and (−3, −3) becomes a single element.
    F2DTModel<uchar> a(0, 5);
    EXPECT_EQ(GetW(a), 1);
    EXPECT_EQ(GetH(a), 5);
    F2DTModel<int> b(-3, -3);
    EXPECT_EQ(b.W * b.H, 1);
    EXPECT_EQ(F2DTModel<float>()(0), 0.0f);
    // Wstride is in bytes: one double per row gives 8.
    EXPECT_EQ(F2DTModel<double>().Wstride, 8);

    F2DTModel<uchar> u(5, 3);
    for (int i = 0; i < 15; ++i) u(i) = static_cast<uchar>(i);
    // u[2] is a row pointer at data + 2·5, and u(2, 4) reads row 2, column 4: 2·5 + 4 = 14.
    EXPECT_EQ(u[2], u.data + 10);
    EXPECT_EQ(u(2, 4), 14);

    F2DTModel<double> d(4, 4);
    // SetWstride takes elements and stores bytes: 10·8 = 80.
    d.SetWstride(10);
    EXPECT_EQ(d.Wstride, 80);
    Resize(d, 0, 7);
    EXPECT_EQ(d.W, 0);
    EXPECT_EQ(d.H, 7);
    EXPECT_EQ(d.Wstride, 0);
    EXPECT_THROW(Resize(d, -2, 3), std::bad_alloc);
    EXPECT_THROW(Resize(d, 65536, 65536), std::bad_alloc);  // count reaches 2^31
    EXPECT_THROW(Resize(d, 1 << 29, 0), std::bad_alloc);     // row length in bytes overflows an int
    EXPECT_EQ(d.W, 0);                                         // a refused size leaves the record as it was
    Resize(d, 2, 2);
    // After the refused sizes, a valid resize recomputes the stride as 2·8 = 16.
    EXPECT_EQ(d.Wstride, 16);
}

TEST(F2DTModel, ResizeDiscardsAndAssignmentCopies)
{
    F2DTModel<CompX> c(2, 2);
    c(1, 1) = CompX(3, 3);
    Resize(c, 2, 2);
    EXPECT_EQ(c(1, 1), CompX());

    F2DTModel<int> small(3, 2), big(10, 10);
    for (int i = 0; i < 6; ++i) small(i) = i * 11;
    // The target takes the source's sizes, with stride 3·4 = 12, and a separate block.
    big = small;
    EXPECT_EQ(big.W, 3);
    EXPECT_EQ(big.H, 2);
    EXPECT_EQ(big.Wstride, 12);
    EXPECT_NE(big.data, small.data);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(big(i), i * 11);

    F2DTModel<int>& self = big;
    // Self-assignment keeps the contents: big(5) is still 5·11.
    big = self;
    EXPECT_EQ(big(5), 55);

    F2DTModel<int> copy(big);
    copy(0) = -1;
    EXPECT_EQ(big(0), 0);
}

TEST(F3DTModel, LayoutAndResize)
{
    F3DTModel<float> v;
    EXPECT_EQ(v.Wstride, 0);
    EXPECT_EQ(v(0), 0.0f);
    Resize(v, 4, 3, 2);
    EXPECT_EQ(GetW(v) * GetH(v) * GetZ(v), 24);
    // 4 floats per row · 4 bytes = 32.
    EXPECT_EQ(v.Wstride, 32);
    for (int i = 0; i < 24; ++i) v(static_cast<std::int64_t>(i)) = static_cast<float>(i);
    // The arguments are plane, row and column: 1·12 + 2·4 + 3 = 23, the last element.
    EXPECT_EQ(v(1, 2, 3), 23.0f);
    F3DTModel<CompX> c;
    Create(c, 2, 2, 2);
    EXPECT_EQ(c(1, 1, 1), CompX());
    EXPECT_THROW(Resize(v, 3, -1, 2), std::bad_alloc);
    Resize(v, 1, 1, 1);
    EXPECT_EQ(v.Z, 1);
}

TEST(SuperF3DTModel, BlockStructure)
{
    SuperF3DTModel<uchar> s;
    Resize(s, 10, 10, 10);
    // Every linear index maps to a distinct address inside the single block.
    EXPECT_EQ(s.GetsizeDT(), 1);
    std::set<uchar*> addresses;
    for (std::int64_t p = 0; p < 1000; ++p) addresses.insert(&s(p));
    EXPECT_EQ(addresses.size(), 1000u);

    const std::int64_t two28 = std::int64_t(1) << 28;
    // The block count is N / 2^28 + 1, and the last block holds N mod 2^28 elements. An exact 2^28
    // therefore still counts a second, empty block.
    EXPECT_EQ(GetSuperF3DTLayout(two28).sizeDT, 2);
    EXPECT_EQ(GetSuperF3DTLayout(two28).lastBlock, 0);
    EXPECT_EQ(GetSuperF3DTLayout(two28 + 5).sizeDT, 2);
    EXPECT_EQ(GetSuperF3DTLayout(two28 + 5).lastBlock, 5);

    int pos = -1;
    std::int64_t off = -1;
    // The block is 2^28 + 7 shifted right by 28, which is 1. The offset is the low 28 bits, 7,
    // masked with superF3DTmodulus.
    EXPECT_TRUE(returnpossuperF3DT(two28 + 7, pos, off));
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(off, 7);
    EXPECT_EQ(superF3DTmodulus, two28 - 1);

    // A real 2^28 + 5 byte volume: untouched pages cost no memory.
    Resize(s, 5, 1, static_cast<int>(two28 / 5) + 1);  // N = 2^28 + 4
    EXPECT_EQ(s.GetsizeDT(), 2);
    s(two28 + 3) = 77;
    // Index 2^28 + 3 is element 3 of block 1.
    EXPECT_EQ(s.blocks[1][3], 77);

    SuperF3DTModel<int> c;
    Resize(c, 3, 2, 1);
    for (std::int64_t p = 0; p < 6; ++p) c(p) = static_cast<int>(p);
    SuperF3DTModel<int> d(c);
    d(0) = 100;
    EXPECT_EQ(c(0), 0);
    EXPECT_EQ(d(5), 5);
    EXPECT_THROW(Resize(c, -1, 2, 2), std::bad_alloc);
    Resize(c, 2, 2, 2);
    EXPECT_EQ(c.GetsizeDT(), 1);
}

TEST(SuperF3DTModel, SetsizeDTLeavesTheOwnedBlocksAlone)
{
    // SetsizeDT only records a number: resizing, copying and destroying the
    // record still free exactly the blocks it took.
    for (int recorded : {0, 1, 7}) {
        SuperF3DTModel<double> s;
        Resize(s, 4, 3, 2);
        s(23) = 2.5;
        // SetsizeDT only changes the reported count, and the next Resize reports the real count
        // again.
        s.SetsizeDT(recorded);
        EXPECT_EQ(s.GetsizeDT(), recorded);
        EXPECT_EQ(s(23), 2.5);
        SuperF3DTModel<double> copy(s);
        EXPECT_EQ(copy(23), 2.5);
        Resize(s, 2, 2, 2);
        EXPECT_EQ(s.GetsizeDT(), 1);
        s.SetsizeDT(recorded);
    }
}

TEST(SuperF3DTModel, BlockAndOffsetIntoAnySigned64BitOffset)
{
    const long long two28 = 1LL << 28;
    int pos = -1;
    long long off = -1;  // long long is not std::int64_t on every platform
    // The same call accepts long long and std::int64_t offsets: 3·2^28 + 11 is block 3, offset 11.
    EXPECT_TRUE(returnpossuperF3DT(3 * two28 + 11, pos, off));
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(off, 11);
    std::int64_t off64 = -1;
    EXPECT_TRUE(returnpossuperF3DT(two28 - 1, pos, off64));
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(off64, two28 - 1);
}
