/*
 * Checks lumen's binary array files: a one-dimensional byte list with a code and a count, headed
 * 2-D and 3-D images of bytes, ints, floats, doubles and complex values, three-plane colour
 * images, and headerless byte volumes. Most expected files are built byte by byte with the Bytes
 * builder, so the layout is fixed by the tests and not taken from a writer. A refused load must
 * leave its output exactly as it was, which the sentinel helpers check. The kLoaders table then
 * runs every headed loader through the same short bodies, cut headers, zero widths and oversized
 * counts.
 */
#include "lumen/io/arrays/array_files.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "lumen_test_support.hpp"
#include "image_fixtures.hpp"

using namespace lumen;
using lumen_test::ReadBytes;
using lumen_test::TempDir;
using lumen_test::WriteBytes;

namespace {

using lumen_test::Bytes;


// Builds a W by H image and fills its first elements from v in memory order; an empty list leaves
// every element as the constructor made it.
template <class T>
F2DTModel<T> Image(int W, int H, std::initializer_list<T> v)
{
    F2DTModel<T> I(W, H);
    int k = 0;
    for (T x : v) I.data[k++] = x;
    return I;
}

// Flattens an image into its W*H elements in memory order, so whole contents compare in one
// EXPECT_EQ.
template <class T>
std::vector<T> Elements(const F2DTModel<T>& I)
{
    return std::vector<T>(I.data, I.data + static_cast<std::ptrdiff_t>(I.W) * I.H);
}
template <class T>
std::vector<T> Elements(const F3DTModel<T>& I)
{
    return std::vector<T>(I.data, I.data + I.W * I.H * I.Z);
}

// An image with recognisable contents, to see that a refused load leaves it alone.
template <class T>
F2DTModel<T> Sentinel2D()
{
    // The 2 by 1 size is checked along with the values, so a loader that only replaces the size is
    // caught as well.
    return Image<T>(2, 1, {T(7), T(9)});
}
template <class T>
F3DTModel<T> Sentinel3D()
{
    // A 1 by 1 by 2 volume holding 5 and 6 marks an untouched 3-D output in the same way.
    F3DTModel<T> V;
    Resize(V, 1, 1, 2);
    V.data[0] = T(5);
    V.data[1] = T(6);
    return V;
}

template <class T>
void ExpectSentinel(const F2DTModel<T>& I)
{
    // The size is asserted before the reads below, so they never index past a buffer of another
    // size.
    ASSERT_EQ(I.W, 2);
    ASSERT_EQ(I.H, 1);
    EXPECT_EQ(I.data[0], T(7));
    EXPECT_EQ(I.data[1], T(9));
}
template <class T>
void ExpectSentinel(const F3DTModel<T>& V)
{
    ASSERT_EQ(V.W, 1);
    ASSERT_EQ(V.H, 1);
    ASSERT_EQ(V.Z, 2);
    EXPECT_EQ(V.data[0], T(5));
    EXPECT_EQ(V.data[1], T(6));
}

} // namespace

// ------------------------------------------------------------------ 1-D files

TEST(SaveFUC, WritesCodeCountAndBytes)
{
    TempDir d;
    FDTModel<uchar> I(3);
    I[0] = 1;
    I[1] = 200;
    I[2] = 255;
    ASSERT_TRUE(SaveFUC(I, d.file("a.fuc")));
    // The expected file holds code 100 and the count 3 as 32-bit integers, followed by one byte
    // per element.
    EXPECT_EQ(ReadBytes(d.file("a.fuc")), std::vector<std::uint8_t>(Bytes().i32(100).i32(3).u8({1, 200, 255})));

    FDTModel<uchar> L = LoadFUC(d.file("a.fuc"));
    ASSERT_EQ(L.W, 3);
    EXPECT_EQ(L[0], 1);
    EXPECT_EQ(L[1], 200);
    EXPECT_EQ(L[2], 255);
}

TEST(SaveFUC, NeverOverwritesAnExistingFile)
{
    TempDir d;
    const std::string fn = d.file("keep.fuc");
    WriteBytes(fn, {1, 2, 3});
    FDTModel<uchar> I(4);
    EXPECT_FALSE(SaveFUC(I, fn));
    EXPECT_EQ(ReadBytes(fn), (std::vector<std::uint8_t>{1, 2, 3}));
    // Not even through a dangling symbolic link to a file that does not exist yet.
    std::filesystem::create_symlink(d.file("target.fuc"), d.file("link.fuc"));
    EXPECT_FALSE(SaveFUC(I, d.file("link.fuc")));
    // The missing target shows that SaveFUC did not follow the link and create the file at its far
    // end.
    EXPECT_FALSE(std::filesystem::exists(d.file("target.fuc")));
}

TEST(SaveFUC, FailsWhenTheFileCannotBeCreatedOrWritten)
{
    TempDir d;
    FDTModel<uchar> I(4);
    // The parent folders do not exist, so the file cannot be created and SaveFUC reports false.
    EXPECT_FALSE(SaveFUC(I, d.file("no/such/dir/a.fuc")));
}

TEST(LoadFUC, MissingFileGivesOneElement)
{
    TempDir d;
    // A missing file loads as one element, not as an empty array.
    EXPECT_EQ(LoadFUC(d.file("missing")).W, 1);
}

TEST(LoadFUC, ShortHeadersAndBodiesCountAsZero)
{
    TempDir d;
    struct Case {
        std::vector<std::uint8_t> file;
        std::vector<std::uint8_t> expected;
    };
    // Each case pairs a file with the elements LoadFUC should return. Missing header or body bytes
    // read as zero: in the second case the bytes 02 00 give W = 2, and with no body both elements
    // are 0.
    const Case cases[] = {
        {Bytes().i32(100), {}},                                 // 4 bytes: W reads as 0
        {Bytes().i32(100).u8({2, 0}), {0, 0}},                  // W's high bytes missing
        {Bytes().i32(555).i32(5).u8({9, 8}), {9, 8, 0, 0, 0}},  // code not examined, body padded
        {Bytes().i32(100).i32(2).u8({4, 5, 6}), {4, 5}},        // bytes after the body ignored
    };
    // The same file name is rewritten for every case.
    for (const Case& c : cases) {
        WriteBytes(d.file("f"), c.file);
        FDTModel<uchar> L = LoadFUC(d.file("f"));
        ASSERT_EQ(L.W, static_cast<int>(c.expected.size()));
        EXPECT_EQ(std::vector<std::uint8_t>(L.data, L.data + L.W), c.expected);
    }
}

TEST(LoadFUC, HostileCountsGiveOneElement)
{
    TempDir d;
    // Negative counts, both int32 extremes, and a count that needs kLoadFUCMaxPadding + 1 zero
    // bytes beyond the two present all fall back to one element.
    for (std::int32_t W : {-1, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                           static_cast<std::int32_t>(kLoadFUCMaxPadding + 3)}) {
        WriteBytes(d.file("f"), Bytes().i32(100).i32(W).u8({1, 2}));
        EXPECT_EQ(LoadFUC(d.file("f")).W, 1) << W;
    }
    // The largest padding allowed still loads.
    WriteBytes(d.file("f"), Bytes().i32(100).i32(static_cast<std::int32_t>(kLoadFUCMaxPadding + 2)).u8({1, 2}));
    // The body holds 2 bytes, so a count of kLoadFUCMaxPadding + 2 pads exactly kLoadFUCMaxPadding
    // zeros: element 1 is the file's 2 and the last element is padding.
    FDTModel<uchar> L = LoadFUC(d.file("f"));
    ASSERT_EQ(L.W, kLoadFUCMaxPadding + 2);
    EXPECT_EQ(L[1], 2);
    EXPECT_EQ(L[L.W - 1], 0);
}

TEST(GetTypeFastDAtA, ReadsTheFirstIntegerOnly)
{
    TempDir d;
    // GetTypeFastDAtA returns the file's first 32-bit integer, or 0 when the file is missing,
    // holds fewer than four bytes, or is a directory; negative values come back as they are.
    EXPECT_EQ(GetTypeFastDAtA(d.file("missing")), 0);
    WriteBytes(d.file("two"), {0xCA, 0x00});
    EXPECT_EQ(GetTypeFastDAtA(d.file("two")), 0);
    WriteBytes(d.file("code"), Bytes().i32(202));
    EXPECT_EQ(GetTypeFastDAtA(d.file("code")), 202);
    WriteBytes(d.file("neg"), Bytes().i32(-70000).i32(1));
    EXPECT_EQ(GetTypeFastDAtA(d.file("neg")), -70000);
    EXPECT_EQ(GetTypeFastDAtA(d.path().string()), 0);  // a directory
}

// ------------------------------------------------------------------ 2-D files

template <class T>
class LoadF2DTTyped : public ::testing::Test {};
using F2Types = ::testing::Types<uchar, int, float, double>;
// Each typed test below runs once for uchar, int, float and double.
TYPED_TEST_SUITE(LoadF2DTTyped, F2Types);

TYPED_TEST(LoadF2DTTyped, ReadsAHandWrittenFileWithBothGenerations)
{
    using T = TypeParam;
    TempDir d;
    // The second value is 250 for uchar and -2.5 otherwise. The conversion to T happens here, so
    // for int the expectation already holds -2, and 3 in place of 3.25.
    const std::vector<T> values = {T(1), T(std::is_signed_v<T> ? -2.5 : 250), T(100), T(3.25), T(0), T(42)};
    Bytes f;
    // The header is the element type's code from GetFormat, then W = 3 and H = 2, followed by six
    // elements in row order.
    f.i32(GetFormat(F2DTModel<T>())).i32(3).i32(2);
    for (T v : values) f.val(v);
    WriteBytes(d.file("img"), f);

    // Both loader generations must read the same file to the same result.
    for (auto load : {&LoadF2DT<T>, &LoadF2DT_2<T>}) {
        F2DTModel<T> R;
        ASSERT_TRUE(load(d.file("img"), R));
        EXPECT_EQ(R.W, 3);
        EXPECT_EQ(R.H, 2);
        // Wstride counts bytes, not elements: 3 elements of sizeof(T) each.
        EXPECT_EQ(R.Wstride, 3 * static_cast<int>(sizeof(T)));
        EXPECT_EQ(Elements(R), values);
        // R(1, 2) is row 1, column 2, which is element 1*3+2 = 5, the last one.
        EXPECT_EQ(R(1, 2), values[5]);
    }
}

TYPED_TEST(LoadF2DTTyped, RefusesOtherCodesAndLeavesTheImage)
{
    using T = TypeParam;
    TempDir d;
    const int own = GetFormat(F2DTModel<T>());
    // 300 is the code kLoaders pairs with a 3-D loader; 0 and -1 are paired with none. The image's
    // own code is skipped because that file would load.
    for (int code : {200, 201, 202, 203, 204, 300, 0, -1}) {
        if (code == own) continue;
        // The body is one double, 8 bytes, enough for a 1 by 1 image of any tested type, so only
        // the code can cause the refusal.
        WriteBytes(d.file("img"), Bytes().i32(code).i32(1).i32(1).f64(0));
        F2DTModel<T> R = Sentinel2D<T>();
        EXPECT_FALSE(LoadF2DT<T>(d.file("img"), R)) << code;
        ExpectSentinel(R);
    }
}

TYPED_TEST(LoadF2DTTyped, ZeroWidthIsAnEmptyImage)
{
    using T = TypeParam;
    TempDir d;
    // W = 0 with H = 5 needs no body; the load succeeds and replaces the sentinel with a 0 by 5
    // image.
    WriteBytes(d.file("img"), Bytes().i32(GetFormat(F2DTModel<T>())).i32(0).i32(5));
    F2DTModel<T> R = Sentinel2D<T>();
    ASSERT_TRUE(LoadF2DT<T>(d.file("img"), R));
    EXPECT_EQ(R.W, 0);
    EXPECT_EQ(R.H, 5);
}

TEST(LoadF2DT, ColourFileReadAsGreyImage)
{
    TempDir d;
    // The planes are R = {255, 0}, G = {255, 1} and B = {254, 2}, each 2 by 1.
    WriteBytes(d.file("rgb"), Bytes().i32(210).i32(2).i32(1).u8({255, 0}).u8({255, 1}).u8({254, 2}));
    F2DTModel<uchar> R;
    // LoadF2DT<uchar> accepts a colour file and returns the truncated mean of the planes:
    // (255+255+254)/3 = 254 and (0+1+2)/3 = 1.
    ASSERT_TRUE(LoadF2DT<uchar>(d.file("rgb"), R));
    EXPECT_EQ(R.W, 2);
    EXPECT_EQ(R.H, 1);
    EXPECT_EQ(Elements(R), (std::vector<uchar>{254, 1}));

    F2DTModel<int> RI = Sentinel2D<int>();
    // Only the byte loader takes a colour file; the int loader refuses it and keeps the sentinel.
    EXPECT_FALSE(LoadF2DT<int>(d.file("rgb"), RI));
    ExpectSentinel(RI);

    // A damaged colour file leaves the grey image alone too.
    WriteBytes(d.file("rgb"), Bytes().i32(210).i32(2).i32(1).u8({255, 0, 255}));
    // Only 3 of the 6 body bytes are present.
    F2DTModel<uchar> R2 = Sentinel2D<uchar>();
    EXPECT_FALSE(LoadF2DT<uchar>(d.file("rgb"), R2));
    ExpectSentinel(R2);
}

TEST(LoadF2DT, MissingFileIsRefused)
{
    TempDir d;
    F2DTModel<float> R = Sentinel2D<float>();
    EXPECT_FALSE(LoadF2DT<float>(d.file("missing"), R));
    ExpectSentinel(R);
    // A directory is refused too, and the sentinel is still intact afterwards.
    EXPECT_FALSE(LoadF2DT<float>(d.path().string(), R));  // a directory
    ExpectSentinel(R);
}

TEST(LoadF2CX, ReadsRealThenImaginaryPlanesWithAllGenerations)
{
    TempDir d;
    // The body is the real plane (1.5, -2) followed by the imaginary plane (0.25, 8), so element k
    // pairs real[k] with imag[k].
    WriteBytes(d.file("cx"), Bytes().i32(204).i32(2).i32(1).f64(1.5).f64(-2).f64(0.25).f64(8));
    for (auto load : {&LoadF2CX, &LoadF2CX_1, &LoadF2CX_2}) {
        F2DTModel<CompX> R;
        ASSERT_TRUE(load(d.file("cx"), R));
        ASSERT_EQ(R.W, 2);
        ASSERT_EQ(R.H, 1);
        EXPECT_EQ(R.data[0], CompX(1.5, 0.25));
        EXPECT_EQ(R.data[1], CompX(-2, 8));
    }
    // Code 203 with a body large enough for a 1 by 1 complex image: the bytes suffice, but all
    // three loaders refuse the code.
    WriteBytes(d.file("cx"), Bytes().i32(203).i32(1).i32(1).f64(1).f64(1));
    for (auto load : {&LoadF2CX, &LoadF2CX_1, &LoadF2CX_2}) {
        F2DTModel<CompX> R = Sentinel2D<CompX>();
        EXPECT_FALSE(load(d.file("cx"), R));
        ExpectSentinel(R);
    }
}

// ------------------------------------------------------------------ colour images

TEST(SaveRGBF2UC, BothGenerationsWriteTheSameBytesAndLoadWithBothLoaders)
{
    TempDir d;
    const auto IR = Image<uchar>(3, 2, {1, 2, 3, 4, 5, 6});
    const auto IG = Image<uchar>(3, 2, {10, 20, 30, 40, 50, 60});
    const auto IB = Image<uchar>(3, 2, {255, 255, 254, 0, 1, 2});
    ASSERT_TRUE(SaveRGBF2UC_1(IR, IG, IB, d.file("one")));
    ASSERT_TRUE(SaveRGBF2UC_2(IR, IG, IB, d.file("two")));
    ASSERT_TRUE(SaveRGBF2UC(IR, IG, IB, d.file("plain")));
    // The layout is code 210, W and H, then the whole R plane, the whole G plane and the whole B
    // plane.
    const std::vector<std::uint8_t> expected =
        Bytes().i32(210).i32(3).i32(2).u8({1, 2, 3, 4, 5, 6}).u8({10, 20, 30, 40, 50, 60}).u8({255, 255, 254, 0, 1, 2});
    EXPECT_EQ(ReadBytes(d.file("one")), expected);
    EXPECT_EQ(ReadBytes(d.file("two")), expected);
    EXPECT_EQ(ReadBytes(d.file("plain")), expected);

    // Every loader must read the files from both writer generations.
    for (auto load : {&LoadRGBF2UC, &LoadRGBF2UC_1, &LoadRGBF2UC_2}) {
        for (const char* name : {"one", "two"}) {
            F2DTModel<uchar> R, G, B, I;
            ASSERT_TRUE(load(d.file(name), R, G, B, I));
            EXPECT_EQ(Elements(R), Elements(IR));
            EXPECT_EQ(Elements(G), Elements(IG));
            EXPECT_EQ(Elements(B), Elements(IB));
            // The fourth output is the truncated mean of the planes: (1+10+255)/3 = 88 and
            // (4+40+0)/3 = 14.
            EXPECT_EQ(Elements(I), (std::vector<uchar>{88, 92, 95, 14, 18, 22}));
            EXPECT_EQ(I.W, 3);
            EXPECT_EQ(I.H, 2);
        }
    }
}

TEST(SaveRGBF2UC, FirstGenerationNeverOverwritesSecondReplaces)
{
    TempDir d;
    const auto P = Image<uchar>(1, 1, {9});
    const std::string fn = d.file("c");
    // A file already exists. SaveRGBF2UC_1 refuses it and leaves its two bytes, while
    // SaveRGBF2UC_2 and SaveRGBF2UC replace it.
    WriteBytes(fn, {7, 7});
    EXPECT_FALSE(SaveRGBF2UC_1(P, P, P, fn));
    EXPECT_EQ(ReadBytes(fn), (std::vector<std::uint8_t>{7, 7}));
    EXPECT_TRUE(SaveRGBF2UC_2(P, P, P, fn));
    EXPECT_EQ(ReadBytes(fn), std::vector<std::uint8_t>(Bytes().i32(210).i32(1).i32(1).u8({9, 9, 9})));
    WriteBytes(fn, {7, 7});
    EXPECT_TRUE(SaveRGBF2UC(P, P, P, fn));
    // A 12-byte header plus three planes of one byte gives 15.
    EXPECT_EQ(ReadBytes(fn).size(), 15u);
}

TEST(SaveRGBF2UC, MismatchedPlanesAreRefusedWithoutTouchingFiles)
{
    TempDir d;
    const auto big = Image<uchar>(2, 2, {1, 2, 3, 4});
    const auto small = Image<uchar>(1, 2, {1, 2});
    const auto flat = Image<uchar>(4, 1, {1, 2, 3, 4});
    // SaveRGBF2UC_2 and SaveRGBF2UC require equal W and H in all planes. SaveRGBF2UC_1 only
    // requires equal element counts, so 2 by 2 with 1 by 2 fails it while 2 by 2 with 4 by 1
    // passes.
    EXPECT_FALSE(SaveRGBF2UC_2(big, small, big, d.file("a")));
    EXPECT_FALSE(SaveRGBF2UC_2(big, big, flat, d.file("a")));
    EXPECT_FALSE(SaveRGBF2UC(big, flat, big, d.file("a")));
    EXPECT_FALSE(SaveRGBF2UC_1(big, big, small, d.file("a")));  // would read past the plane
    // None of the refused calls created the file.
    EXPECT_FALSE(std::filesystem::exists(d.file("a")));
    // The first generation writes planes of the same element count in block order.
    ASSERT_TRUE(SaveRGBF2UC_1(big, flat, big, d.file("b")));
    // 12 header bytes plus three planes of 4 bytes.
    EXPECT_EQ(ReadBytes(d.file("b")).size(), 12u + 3 * 4);
}

TEST(SaveRGBF2UC, WriteFailureIsReported)
{
    const auto P = Image<uchar>(64, 64, {});
    // Writes to /dev/full fail with no space left. A false result here therefore comes from the
    // write path, whatever the image holds.
    EXPECT_FALSE(SaveRGBF2UC_2(P, P, P, "/dev/full"));
    EXPECT_FALSE(SaveRGBF2UC(P, P, P, "/dev/full"));
}

// ------------------------------------------------------------------ 3-D files

template <class T>
class LoadF3DTTyped : public ::testing::Test {};
using F3Types = ::testing::Types<uchar, int, float, double>;
// The 3-D typed tests cover the same four element types.
TYPED_TEST_SUITE(LoadF3DTTyped, F3Types);

TYPED_TEST(LoadF3DTTyped, ReadsAHandWrittenVolume)
{
    using T = TypeParam;
    TempDir d;
    std::vector<T> values;
    // The values run from -7 to 26 in steps of 3. For uchar the negatives are converted here, so
    // the file and the expectation match.
    for (int k = 0; k < 2 * 3 * 2; ++k) values.push_back(T(k * 3 - 7));
    Bytes f;
    // The header holds the type's 3-D code, W = 2, H = 3 and Z = 2, followed by 12 elements plane
    // by plane.
    f.i32(GetFormat(F3DTModel<T>())).i32(2).i32(3).i32(2);
    for (T v : values) f.val(v);
    WriteBytes(d.file("vol"), f);
    for (auto load : {&LoadF3DT<T>, &LoadF3DT_2<T>}) {
        F3DTModel<T> R;
        ASSERT_TRUE(load(d.file("vol"), R));
        EXPECT_EQ(R.W, 2);
        EXPECT_EQ(R.H, 3);
        EXPECT_EQ(R.Z, 2);
        EXPECT_EQ(Elements(R), values);
        // R(1, 2, 1) is plane 1, row 2, column 1, which is element (1*3+2)*2+1 = 11.
        EXPECT_EQ(R(1, 2, 1), values[(3 * 1 + 2) * 2 + 1]);
    }
    F3DTModel<T> R = Sentinel3D<T>();
    // A 2-D code in front of a 3-D header is refused and the volume is kept.
    WriteBytes(d.file("vol"), Bytes().i32(GetFormat(F2DTModel<T>())).i32(1).i32(1).i32(1).f64(0));
    EXPECT_FALSE(LoadF3DT<T>(d.file("vol"), R));
    ExpectSentinel(R);
}

TEST(SaveF3CX, WritesPlanesAndReloads)
{
    TempDir d;
    F3DTModel<CompX> I;
    // A 2 by 1 by 2 complex volume; 1e300 in an imaginary part must survive the round trip
    // exactly.
    Resize(I, 2, 1, 2);
    I.data[0] = CompX(1, -1);
    I.data[1] = CompX(2.5, 0);
    I.data[2] = CompX(-3, 1e300);
    I.data[3] = CompX(4, 0.125);
    const std::string fn = d.file("cx");
    WriteBytes(fn, std::vector<std::uint8_t>(100, 0xEE));  // replaced
    // The 100 existing bytes are replaced. Code 304, W, H and Z come first, then all four real
    // parts, then all four imaginary parts.
    ASSERT_TRUE(SaveF3CX(I, fn));
    EXPECT_EQ(ReadBytes(fn), std::vector<std::uint8_t>(Bytes()
                                                           .i32(304)
                                                           .i32(2)
                                                           .i32(1)
                                                           .i32(2)
                                                           .f64(1)
                                                           .f64(2.5)
                                                           .f64(-3)
                                                           .f64(4)
                                                           .f64(-1)
                                                           .f64(0)
                                                           .f64(1e300)
                                                           .f64(0.125)));
    // Both 3-D loader generations read the complex file back element for element.
    for (auto load : {&LoadF3DT<CompX>, &LoadF3DT_2<CompX>}) {
        F3DTModel<CompX> R;
        ASSERT_TRUE(load(fn, R));
        EXPECT_EQ(R.W, 2);
        EXPECT_EQ(R.H, 1);
        EXPECT_EQ(R.Z, 2);
        EXPECT_EQ(Elements(R), Elements(I));
    }
    // A missing folder and a full device both give false.
    EXPECT_FALSE(SaveF3CX(I, d.file("no/dir/cx")));
    EXPECT_FALSE(SaveF3CX(I, "/dev/full"));
}

TEST(SaveRGBF3UC, WritesPlanesAndReloadsWithGreyAverage)
{
    TempDir d;
    F3DTModel<uchar> R, G, B;
    // Three 2 by 1 by 2 byte volumes, one per colour.
    for (auto* V : {&R, &G, &B}) Resize(*V, 2, 1, 2);
    const uchar r[] = {255, 0, 30, 3}, g[] = {255, 0, 60, 3}, b[] = {254, 2, 90, 4};
    std::memcpy(R.data, r, 4);
    std::memcpy(G.data, g, 4);
    std::memcpy(B.data, b, 4);
    const std::string fn = d.file("rgb3");
    WriteBytes(fn, {1});
    // The one-byte file is replaced with code 310, W, H, Z and the three planes in R, G, B order.
    ASSERT_TRUE(SaveRGBF3UC(R, G, B, fn));
    EXPECT_EQ(ReadBytes(fn), std::vector<std::uint8_t>(
                                 Bytes().i32(310).i32(2).i32(1).i32(2).u8({255, 0, 30, 3}).u8({255, 0, 60, 3}).u8({254, 2, 90, 4})));
    F3DTModel<uchar> LR, LG, LB, LI;
    ASSERT_TRUE(LoadRGBF3UC(fn, LR, LG, LB, LI));
    EXPECT_EQ(Elements(LR), Elements(R));
    EXPECT_EQ(Elements(LG), Elements(G));
    EXPECT_EQ(Elements(LB), Elements(B));
    // The grey volume is the truncated mean: (255+255+254)/3 = 254, (0+0+2)/3 = 0, (30+60+90)/3 =
    // 60, (3+3+4)/3 = 3.
    EXPECT_EQ(Elements(LI), (std::vector<uchar>{254, 0, 60, 3}));
    EXPECT_EQ(LI.Z, 2);

    F3DTModel<uchar> other;
    Resize(other, 2, 2, 1);
    // The 2 by 2 by 1 volume has the same element count but a different shape, and it is still
    // refused without creating a file.
    EXPECT_FALSE(SaveRGBF3UC(R, other, B, d.file("x")));
    EXPECT_FALSE(SaveRGBF3UC(R, G, other, d.file("x")));
    EXPECT_FALSE(std::filesystem::exists(d.file("x")));
    EXPECT_FALSE(SaveRGBF3UC(R, G, B, "/dev/full"));

    F3DTModel<uchar> S1 = Sentinel3D<uchar>(), S2 = Sentinel3D<uchar>(), S3 = Sentinel3D<uchar>(),
                     S4 = Sentinel3D<uchar>();
    // A 2-D colour code in front of a 3-D header is refused. Only the first and fourth outputs are
    // checked for the sentinel.
    WriteBytes(fn, Bytes().i32(210).i32(1).i32(1).i32(1).u8({1, 2, 3}));
    EXPECT_FALSE(LoadRGBF3UC(fn, S1, S2, S3, S4));
    ExpectSentinel(S1);
    ExpectSentinel(S4);
}

TEST(RawToF3UC, ResizesFirstAndReadsWhatTheFileHolds)
{
    TempDir d;
    F3DTModel<uchar> I;
    // RawToF3UC sizes the volume to 3 by 2 by 2 before opening the file, so even a missing file
    // leaves the new size.
    EXPECT_FALSE(RawToF3UC(d.file("missing"), 3, 2, 2, I));
    EXPECT_EQ(I.W, 3);
    EXPECT_EQ(I.H, 2);
    EXPECT_EQ(I.Z, 2);

    std::vector<std::uint8_t> body(12);
    for (int k = 0; k < 12; ++k) body[k] = static_cast<std::uint8_t>(k * 10);
    WriteBytes(d.file("raw"), body);
    // Twelve bytes fill 3 by 2 by 2 exactly. I(1, 1, 2) is element (1*2+1)*3+2 = 11, which holds
    // 110.
    ASSERT_TRUE(RawToF3UC(d.file("raw"), 3, 2, 2, I));
    EXPECT_EQ(Elements(I), std::vector<uchar>(body.begin(), body.end()));
    EXPECT_EQ(I(1, 1, 2), 110);

    // Only the first 8 of the 12 bytes are taken.
    ASSERT_TRUE(RawToF3UC(d.file("raw"), 2, 2, 2, I));  // longer file: the rest is ignored
    EXPECT_EQ(Elements(I), std::vector<uchar>(body.begin(), body.begin() + 8));

    WriteBytes(d.file("short"), {1, 2, 3});
    // Three bytes for four elements still returns true, and the first three elements are the
    // file's.
    ASSERT_TRUE(RawToF3UC(d.file("short"), 4, 1, 1, I));
    EXPECT_EQ(I.W, 4);
    EXPECT_EQ(I.data[2], 3);

    // Sizes that cannot be allocated give false and a valid empty volume.
    EXPECT_FALSE(RawToF3UC(d.file("raw"), -1, 2, 2, I));
    EXPECT_EQ(I.W * I.H * I.Z, 0);
    // A refused size leaves zero elements but still a non-null data pointer.
    EXPECT_NE(I.data, nullptr);
}

// ------------------------------------------------------------------ damaged headers and bodies

namespace {

// Every loader of a headed file, as (file) -> loaded? with outputs that
// start as sentinels and must come back untouched on a refused load.
struct Loader {
    const char* name;
    // The code written at the start of the header, which the loader must accept.
    int code;
    // 2 or 3; only 3-D headers carry Z.
    int dims;
    int elemBytes;  // per element, all planes together
    // Loads fn into outputs that start as sentinels, returns the load's result, and sets untouched
    // when every output still equals its sentinel.
    bool (*run)(const std::string& fn, bool& untouched);
};

// The loader is a template argument, so each instantiation is a plain function matching
// Loader::run.
template <class T, bool (*Load)(const std::string&, F2DTModel<T>&)>
bool Run2D(const std::string& fn, bool& untouched)
{
    F2DTModel<T> R = Sentinel2D<T>();
    const bool ok = Load(fn, R);
    untouched = R.W == 2 && R.H == 1 && R.data[0] == T(7) && R.data[1] == T(9);
    return ok;
}
template <class T, bool (*Load)(const std::string&, F3DTModel<T>&)>
bool Run3D(const std::string& fn, bool& untouched)
{
    F3DTModel<T> R = Sentinel3D<T>();
    const bool ok = Load(fn, R);
    untouched = R.W == 1 && R.H == 1 && R.Z == 2 && R.data[0] == T(5) && R.data[1] == T(6);
    return ok;
}
template <bool (*Load)(const std::string&, F2DTModel<uchar>&, F2DTModel<uchar>&, F2DTModel<uchar>&,
                       F2DTModel<uchar>&)>
bool RunRGB2D(const std::string& fn, bool& untouched)
{
    // All four outputs, including the grey one, start as copies of the sentinel.
    F2DTModel<uchar> a = Sentinel2D<uchar>(), b = a, c = a, e = a;
    const bool ok = Load(fn, a, b, c, e);
    untouched = true;
    // Only W and the two values are compared here; H is not.
    for (auto* P : {&a, &b, &c, &e}) untouched = untouched && P->W == 2 && P->data[0] == 7 && P->data[1] == 9;
    return ok;
}
bool RunRGB3D(const std::string& fn, bool& untouched)
{
    F3DTModel<uchar> a = Sentinel3D<uchar>(), b = a, c = a, e = a;
    const bool ok = LoadRGBF3UC(fn, a, b, c, e);
    untouched = true;
    for (auto* P : {&a, &b, &c, &e}) untouched = untouched && P->Z == 2 && P->data[0] == 5 && P->data[1] == 6;
    return ok;
}

// Each entry's code is the one its loader accepts. elemBytes is 16 for two doubles of a complex
// value and 3 for one byte in each of three planes. LoadF2DT<uchar> appears again with code 210 to
// cover its colour path.
const Loader kLoaders[] = {
    {"LoadF2DT<uchar>", 200, 2, 1, &Run2D<uchar, &LoadF2DT<uchar>>},
    {"LoadF2DT_2<int>", 201, 2, 4, &Run2D<int, &LoadF2DT_2<int>>},
    {"LoadF2DT<float>", 202, 2, 4, &Run2D<float, &LoadF2DT<float>>},
    {"LoadF2DT<double>", 203, 2, 8, &Run2D<double, &LoadF2DT<double>>},
    {"LoadF2CX", 204, 2, 16, &Run2D<CompX, &LoadF2CX>},
    {"LoadF2CX_1", 204, 2, 16, &Run2D<CompX, &LoadF2CX_1>},
    {"LoadF2CX_2", 204, 2, 16, &Run2D<CompX, &LoadF2CX_2>},
    {"LoadRGBF2UC_1", 210, 2, 3, &RunRGB2D<&LoadRGBF2UC_1>},
    {"LoadRGBF2UC_2", 210, 2, 3, &RunRGB2D<&LoadRGBF2UC_2>},
    {"LoadF2DT<uchar> colour", 210, 2, 3, &Run2D<uchar, &LoadF2DT<uchar>>},
    {"LoadF3DT<uchar>", 300, 3, 1, &Run3D<uchar, &LoadF3DT<uchar>>},
    {"LoadF3DT<int>", 301, 3, 4, &Run3D<int, &LoadF3DT<int>>},
    {"LoadF3DT_2<float>", 302, 3, 4, &Run3D<float, &LoadF3DT_2<float>>},
    {"LoadF3DT<double>", 303, 3, 8, &Run3D<double, &LoadF3DT<double>>},
    {"LoadF3DT<CompX>", 304, 3, 16, &Run3D<CompX, &LoadF3DT<CompX>>},
    {"LoadRGBF3UC", 310, 3, 3, &RunRGB3D},
};

// Builds a header and then body bytes of 0x11. The body length is not tied to the sizes, so
// mismatched files can be made on purpose.
std::vector<std::uint8_t> File(int code, int dims, std::int32_t W, std::int32_t H, std::int32_t Z, std::size_t body)
{
    Bytes f;
    f.i32(code).i32(W).i32(H);
    if (dims == 3) f.i32(Z);
    // The body is appended straight onto the builder's byte vector.
    f.b.resize(f.b.size() + body, 0x11);
    return f;
}

} // namespace

TEST(DamagedFiles, EveryLoaderReadsAnExactBodyAndRefusesAShortOne)
{
    TempDir d;
    const std::string fn = d.file("f");
    for (const Loader& L : kLoaders) {
        SCOPED_TRACE(L.name);
        bool untouched = false;
        // The exact body is W*H*(Z for 3-D)*elemBytes: 2*3*16 = 96 bytes for the complex 2-D
        // loaders and 2*3*2*3 = 36 for LoadRGBF3UC.
        const std::size_t body = static_cast<std::size_t>(2 * 3 * (L.dims == 3 ? 2 : 1) * L.elemBytes);
        WriteBytes(fn, File(L.code, L.dims, 2, 3, 2, body));
        // A complete body must load and replace the sentinels.
        EXPECT_TRUE(L.run(fn, untouched));
        EXPECT_FALSE(untouched);
        // One byte short is refused, and the outputs stay untouched.
        WriteBytes(fn, File(L.code, L.dims, 2, 3, 2, body - 1));
        EXPECT_FALSE(L.run(fn, untouched));
        EXPECT_TRUE(untouched);
        // Header cut short.
        WriteBytes(fn, Bytes().i32(L.code).i32(2));
        // The header stops after W.
        EXPECT_FALSE(L.run(fn, untouched));
        EXPECT_TRUE(untouched);
        // Zero width: an empty array.
        WriteBytes(fn, File(L.code, L.dims, 0, 3, 2, 0));
        // W = 0 needs no body; it loads as an empty array and replaces the sentinels.
        EXPECT_TRUE(L.run(fn, untouched));
        EXPECT_FALSE(untouched);
    }
}

TEST(DamagedFiles, NegativeAndHugeSizesAreRefusedBeforeAllocating)
{
    TempDir d;
    const std::string fn = d.file("f");
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Sizes {
        std::int32_t W, H, Z;
    };
    const Sizes cases[] = {
        {-1, 1, 1},     {1, -1, 1},      {1, 1, -1},      {kMin, kMin, 1}, {-2, -3, 1},  // -2*-3 = 6 elements
        {65536, 65536, 1},                                                    // 2^32: wraps to 0 in 32 bits
        {46341, 46341, 1},                                                    // just above 2^31
        {kMax, kMax, kMax}, {kMax, 1, 1}, {1 << 20, 1 << 20, 1},
    };
    // Every loader must refuse each size before it allocates or reads the 64-byte body, and must
    // leave its outputs untouched. 46341*46341 = 2147488281, which is above the int maximum
    // 2147483647.
    for (const Loader& L : kLoaders) {
        SCOPED_TRACE(L.name);
        for (const Sizes& s : cases) {
            if (L.dims == 2 && s.W == 1 && s.H == 1) continue;  // only Z is bad, and 2-D files have none
            bool untouched = false;
            WriteBytes(fn, File(L.code, L.dims, s.W, s.H, s.Z, 64));
            EXPECT_FALSE(L.run(fn, untouched)) << s.W << " " << s.H << " " << s.Z;
            EXPECT_TRUE(untouched);
        }
    }
}

TEST(DamagedFiles, LoadersReadLittleEndianWhateverTheHost)
{
    TempDir d;
    // 0x3F800000 is 1.0f, 0x40490FDB about pi, stored low byte first.
    WriteBytes(d.file("f"), Bytes().i32(202).i32(2).i32(1).u8({0x00, 0x00, 0x80, 0x3F, 0xDB, 0x0F, 0x49, 0x40}));
    F2DTModel<float> R;
    ASSERT_TRUE(LoadF2DT<float>(d.file("f"), R));
    EXPECT_EQ(R.data[0], 1.0f);
    EXPECT_FLOAT_EQ(R.data[1], 3.14159265f);
    // The bytes 04 03 02 81, low byte first, give 0x81020304, which is negative as int32, so the
    // result is compared as unsigned.
    WriteBytes(d.file("i"), Bytes().i32(201).i32(1).i32(1).u8({0x04, 0x03, 0x02, 0x81}));
    F2DTModel<int> RI;
    ASSERT_TRUE(LoadF2DT<int>(d.file("i"), RI));
    EXPECT_EQ(static_cast<std::uint32_t>(RI.data[0]), 0x81020304u);
}

TEST(DamagedFiles, ZeroHeightRowsLongerThanAStrideCanMeasureAreRefused)
{
    TempDir d;
    const std::string fn = d.file("f");
    for (const Loader& L : kLoaders) {
        if (L.dims != 2) continue;
        SCOPED_TRACE(L.name);
        bool untouched = false;
        // A row of 2^29 elements of 4 bytes or more has no int byte stride.
        WriteBytes(fn, File(L.code, 2, 1 << 29, 0, 1, 0));
        // Codes 200 and 210 have one byte per element in each plane, so a row of 2^29 bytes still
        // has an int stride and the empty image loads. Wider types refuse it and keep their
        // sentinel.
        const bool byteRows = L.code == 200 || L.code == 210;
        EXPECT_EQ(L.run(fn, untouched), byteRows);
        EXPECT_EQ(untouched, !byteRows);
    }
    // The accepted byte image keeps W = 2^29 with H = 0.
    F2DTModel<uchar> R;
    WriteBytes(fn, File(200, 2, 1 << 29, 0, 1, 0));
    ASSERT_TRUE(LoadF2DT<uchar>(fn, R));
    EXPECT_EQ(R.W, 1 << 29);
    EXPECT_EQ(R.H, 0);
}
