/*
 * Checks the TIFF readers and writers against fixture files whose expected samples sit beside them
 * in ".expected" text files, and against files the tests write themselves. Most read checks fill a
 * TiffOutputs and compare its Type, its 2-D planes and its volumes with the loaded samples. The
 * other checks cover the page-count and size queries, the nested-vector and int-array readers, and
 * the bitmap loader. Round trips through the writers, damaged or empty files, and mixed page sizes
 * confirm how each entry point fails: by returning false or empty, or by throwing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "lumen/arrays/conversions.hpp"
#include "lumen/arrays/display_mapping.hpp"
#include "lumen/io/images/bitmap_io.hpp"
#include "lumen/io/images/tiff_io.hpp"
#include "lumen/io/codecs/detail/tiff_pages.hpp"
#include "lumen_test_support.hpp"
#include "tiff_outputs.hpp"

using namespace lumen;
using lumen_test::DataPath;
using lumen_test::ReadBytes;
using lumen_test::TempDir;
using lumen_test::WriteBytes;

namespace {

// Fixtures live under the "tiff" directory of the test data; the matching samples file is the same
// path plus ".expected".
std::string Fx(const std::string& name) { return DataPath("tiff/" + name); }

// Samples of a fixture as the other program stored them.
struct Samples {
    // Width, height, page count and samples per pixel, read from the head of the samples file.
    int W = 0, H = 0, Z = 0, S = 0;
    std::vector<double> v;
    double at(int z, int y, int x, int s = 0) const
    {
        // Pages are stored one after another, rows within a page, and the samples of a pixel
        // interleaved innermost; for W = 6, H = 4, S = 1, at(0, 3, 5) reads index 3 * 6 + 5 = 23.
        return v[static_cast<std::size_t>(((z * H + y) * W + x) * S + s)];
    }
};

Samples Load(const std::string& name)
{
    // The header line gives W H Z S, and every remaining number is one sample in the order at()
    // indexes.
    std::ifstream in(Fx(name) + ".expected");
    Samples e;
    in >> e.W >> e.H >> e.Z >> e.S;
    double x;
    while (in >> x) e.v.push_back(x);
    // A short or long samples file is reported, tagged with the fixture name, but the partial
    // Samples is still returned.
    EXPECT_EQ(e.v.size(), static_cast<std::size_t>(e.W) * e.H * e.Z * e.S) << name;
    return e;
}

using Fda = lumen_test::TiffOutputs;

// For pages with one channel, the green, blue and mean planes must be byte-for-byte copies of the
// red plane, over the red plane's W * H pixels.
void ExpectCopies(const Fda& f)
{
    for (int i = 0; i < f.IR.W * f.IR.H; ++i) {
        ASSERT_EQ(f.IG.data[i], f.IR.data[i]);
        ASSERT_EQ(f.IB.data[i], f.IR.data[i]);
        ASSERT_EQ(f.IM.data[i], f.IR.data[i]);
    }
}

} // namespace

TEST(TiffRead, EightBitGreyAndPalettePages)
{
    // An uncompressed page, an LZW page and a palette page must all decode to the same kind of
    // 8-bit grey result.
    for (const char* name : {"grey8.tif", "grey8_lzw.tif", "palette.tif"}) {
        const Samples e = Load(name);
        Fda f;
        ASSERT_TRUE(f.Read(Fx(name))) << name;
        EXPECT_EQ(f.Type, 200);
        ASSERT_EQ(f.IM.W, e.W);
        ASSERT_EQ(f.IM.H, e.H);
        for (int y = 0; y < e.H; ++y)
            for (int x = 0; x < e.W; ++x) ASSERT_EQ(f.IM(y, x), e.at(0, y, x)) << name;
        ExpectCopies(f);
        EXPECT_EQ(f.II.data[0], 77);  // integer image untouched
    }
}

TEST(TiffRead, SixteenBitPageKeepsSamplesAndMapsItsOwnRange)
{
    // The little-endian and big-endian fixtures hold the same samples, so byte order must not
    // change the result.
    for (const char* name : {"grey16.tif", "bigendian16.tif"}) {
        const Samples e = Load(name);
        Fda f;
        ASSERT_TRUE(f.Read(Fx(name))) << name;
        EXPECT_EQ(f.Type, 201);
        ASSERT_EQ(f.II.W, e.W);
        for (int y = 0; y < e.H; ++y)
            for (int x = 0; x < e.W; ++x) ASSERT_EQ(f.II(y, x), e.at(0, y, x)) << name;
        // The integer plane keeps the raw 16-bit values, while the 8-bit planes stretch this
        // page's own minimum (1000) to 0 and its maximum (3000) to 255.
        EXPECT_EQ(f.II(0, 0), 1000);
        EXPECT_EQ(f.II(3, 5), 3000);
        EXPECT_EQ(f.IR(0, 0), 0);
        EXPECT_EQ(f.IR(3, 5), 255);
        ExpectCopies(f);
    }
}

TEST(TiffRead, TiledPage)
{
    const Samples e = Load("tiled16.tif");
    Fda f;
    ASSERT_TRUE(f.Read(Fx("tiled16.tif")));
    EXPECT_EQ(f.Type, 201);
    // Tiles must be assembled into the full 40 x 20 page, checked pixel by pixel.
    ASSERT_EQ(f.II.W, 40);
    ASSERT_EQ(f.II.H, 20);
    for (int y = 0; y < e.H; ++y)
        for (int x = 0; x < e.W; ++x) ASSERT_EQ(f.II(y, x), e.at(0, y, x)) << y << "," << x;
}

TEST(TiffRead, FloatPageIsTruncatedButFloatStackIsNot)
{
    Fda one;
    ASSERT_TRUE(one.Read(Fx("float1.tif")));
    EXPECT_EQ(one.Type, 202);
    const Samples e = Load("float1.tif");
    for (int y = 0; y < e.H; ++y)
        for (int x = 0; x < e.W; ++x) EXPECT_EQ(one.IF(y, x), std::trunc(static_cast<float>(e.at(0, y, x))));
    EXPECT_EQ(one.IF(0, 0), 0.0f);   // 0.5
    EXPECT_EQ(one.IF(0, 1), 1.0f);   // 1.5
    EXPECT_EQ(one.IF(0, 2), -1.0f);  // -1.5
    EXPECT_EQ(one.IF(1, 0), -2.0f);  // -2.7
    EXPECT_EQ(one.IR(1, 2), 0);      // -3.5 -> -3, the minimum
    EXPECT_GE(one.IR(1, 1), 254);    // 100.25 -> 100, the maximum (255/103 is inexact)
    F2DTModel<uchar> mapped;
    // The 8-bit planes of a single float page must equal this mapping of the truncated float
    // plane; the 8 compared bytes are the whole page.
    F2FtoF2UC(one.IF, mapped, 3.4028234663852886e+38, 1.1754943508222875e-38, false, 0.0);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(one.IR.data[i], mapped.data[i]);
    ExpectCopies(one);

    Fda two;
    ASSERT_TRUE(two.Read(Fx("float_2pages.tif")));
    EXPECT_EQ(two.Type, 302);
    const Samples s = Load("float_2pages.tif");
    // A two-page float stack keeps fractional samples exactly, unlike the single page above.
    ASSERT_EQ(two.VolF.Z, 2);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < s.H; ++y)
            for (int x = 0; x < s.W; ++x) ASSERT_EQ(two.VolF(z, y, x), static_cast<float>(s.at(z, y, x)));
    EXPECT_EQ(two.VolF(0, 0, 0), 0.5f);
    EXPECT_EQ(two.VolF(0, 0, 2), -1.5f);
    F3DTModel<uchar> ref;
    // The 8-bit volume must be the whole-stack mapping of the float volume; 16 bytes are both
    // pages of 8 pixels.
    F3FtoF3UC(two.VolF, ref);
    ASSERT_EQ(ref.W * ref.H * ref.Z, two.VolUC.W * two.VolUC.H * two.VolUC.Z);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(two.VolUC.data[i], ref.data[i]);
    EXPECT_EQ(two.IM.data[0], 77);  // 2-D planes untouched

    F3DTModel<float> I;
    // The float-stack reader agrees with the TiffOutputs volume but accepts only float files of
    // two or more pages.
    ASSERT_TRUE(TiffMPToF3F(Fx("float_2pages.tif"), I));
    ASSERT_EQ(I.Z, 2);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(I.data[i], two.VolF.data[i]);
    EXPECT_FALSE(TiffMPToF3F(Fx("float1.tif"), I));        // one page
    EXPECT_FALSE(TiffMPToF3F(Fx("grey8_3pages.tif"), I));  // not float
    EXPECT_FALSE(TiffMPToF3F(Fx("missing.tif"), I));
}

TEST(TiffRead, ColourPagesFollowTheLayoutSampleOrder)
{
    struct Case {
        const char* name;
        bool redFirst;
    } cases[] = {{"rgb.tif", true}, {"rgb_planar.tif", true}, {"rgba.tif", false}};
    for (const Case& c : cases) {
        const Samples e = Load(c.name);
        Fda f;
        ASSERT_TRUE(f.Read(Fx(c.name))) << c.name;
        EXPECT_EQ(f.Type, 210);
        for (int y = 0; y < e.H; ++y)
            for (int x = 0; x < e.W; ++x) {
                const int r = static_cast<int>(e.at(0, y, x, 0)), g = static_cast<int>(e.at(0, y, x, 1)),
                          b = static_cast<int>(e.at(0, y, x, 2));
                ASSERT_EQ(f.IR(y, x), c.redFirst ? r : b) << c.name;
                ASSERT_EQ(f.IG(y, x), g);
                ASSERT_EQ(f.IB(y, x), c.redFirst ? b : r);
                // The mean plane is the integer average of the three colour samples, rounded down.
                ASSERT_EQ(f.IM(y, x), (r + g + b) / 3);
            }
    }
    // JPEG-compressed colour by ImageMagick: a red to blue gradient.
    Fda j;
    ASSERT_TRUE(j.Read(Fx("jpeg_rgb.tif")));
    EXPECT_EQ(j.Type, 210);
    // JPEG is lossy, so the red and blue ends of the gradient are only checked to within 6 levels.
    EXPECT_NEAR(j.IR(0, 8), 255, 6);
    EXPECT_NEAR(j.IB(0, 8), 0, 6);
    EXPECT_NEAR(j.IR(15, 8), 0, 6);
    EXPECT_NEAR(j.IB(15, 8), 255, 6);
}

TEST(TiffRead, SixtyFourBitColourGivesTheMeanOfItsSamples)
{
    Fda f;
    ASSERT_TRUE(f.Read(Fx("rgba16.tif")));
    EXPECT_EQ(f.Type, 201);
    EXPECT_EQ(f.II(0, 0), 30000);
    // Four 16-bit samples per pixel go into the integer plane as the rounded-down mean of the
    // first three: (1 + 2 + 4) / 3 = 2.
    EXPECT_EQ(f.II(1, 2), (1 + 2 + 4) / 3);
    // The 8-bit planes map the mean plane's range, so its maximum gives 255 and its minimum 0.
    EXPECT_EQ(f.IR(0, 0), 255);
    EXPECT_EQ(f.IR(1, 2), 0);
    ExpectCopies(f);
    // The same layout on two pages is not taken.
    Fda g;
    EXPECT_FALSE(g.Read(Fx("rgb48_2pages.tif")));
}

TEST(TiffRead, StacksFillTheVolumesPageByPage)
{
    // A classic and a BigTIFF file with three 8-bit pages must fill the same 8-bit volume.
    for (const char* name : {"grey8_3pages.tif", "bigtiff8.tif"}) {
        const Samples e = Load(name);
        Fda f;
        ASSERT_TRUE(f.Read(Fx(name))) << name;
        EXPECT_EQ(f.Type, 300);
        ASSERT_EQ(f.VolUC.Z, 3);
        for (int z = 0; z < 3; ++z)
            for (int y = 0; y < e.H; ++y)
                for (int x = 0; x < e.W; ++x) ASSERT_EQ(f.VolUC(z, y, x), e.at(z, y, x)) << name;
        // Reading a stack leaves the 1-pixel 2-D planes as they were, neither resized nor filled.
        EXPECT_EQ(f.IM.data[0], 77);
        EXPECT_EQ(f.IM.W, 1);
    }
    for (const char* name : {"grey16_5pages.tif", "deflate16.tif"}) {
        const Samples e = Load(name);
        Fda f;
        ASSERT_TRUE(f.Read(Fx(name))) << name;
        EXPECT_EQ(f.Type, 301);
        ASSERT_EQ(f.VolI.Z, 5);
        for (int z = 0; z < 5; ++z)
            for (int y = 0; y < e.H; ++y)
                for (int x = 0; x < e.W; ++x) ASSERT_EQ(f.VolI(z, y, x), e.at(z, y, x)) << name;
        F3DTModel<uchar> ref;
        F3ItoF3UC(f.VolI, ref);
        // For 16-bit stacks, the 8-bit volume must equal one mapping of the whole integer volume
        // (6 * 4 * 5 = 120 bytes), not a per-page mapping.
        for (int i = 0; i < 6 * 4 * 5; ++i) ASSERT_EQ(f.VolUC.data[i], ref.data[i]);
    }
    const Samples e = Load("rgb_2pages.tif");
    Fda c;
    ASSERT_TRUE(c.Read(Fx("rgb_2pages.tif")));
    EXPECT_EQ(c.Type, 310);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < e.H; ++y)
            for (int x = 0; x < e.W; ++x) {
                ASSERT_EQ(c.VolUCR(z, y, x), e.at(z, y, x, 0));
                ASSERT_EQ(c.VolUCB(z, y, x), e.at(z, y, x, 2));
                // Colour stacks also fill a grey volume holding the rounded-down mean of the three
                // colour volumes.
                ASSERT_EQ(c.VolUC(z, y, x), (c.VolUCR(z, y, x) + c.VolUCG(z, y, x) + c.VolUCB(z, y, x)) / 3);
            }
}

TEST(TiffRead, PageCountsAndSizes)
{
    EXPECT_EQ(TiffMPGetZ(Fx("grey8_3pages.tif")), 3);
    EXPECT_EQ(TiffMPGetZ(Fx("grey8.tif")), 1);
    // A missing file counts as zero pages rather than throwing, and the size query returns false
    // for it.
    EXPECT_EQ(TiffMPGetZ(Fx("missing.tif")), 0);
    int W = 0, H = 0, Z = 0;
    ASSERT_TRUE(TiffMPGetWHZ(Fx("tiled16.tif"), W, H, Z));
    EXPECT_EQ(W, 40);
    EXPECT_EQ(H, 20);
    EXPECT_EQ(Z, 1);
    EXPECT_FALSE(TiffMPGetWHZ(Fx("missing.tif"), W, H, Z));
}

TEST(TiffRead, OnePageIntoBitmapPlanes)
{
    const Samples e = Load("grey8_3pages.tif");
    V2UC IM, IR, IG, IB;
    int number = 7;
    // The page number is clamped into 0 .. pages - 1 and written back, here 7 becoming 2; the
    // return value is the page count.
    EXPECT_EQ(TiffMPToV2UC(Fx("grey8_3pages.tif"), number, IM, IR, IG, IB), 3);
    EXPECT_EQ(number, 2);
    ASSERT_EQ(IM.size(), 4u);
    EXPECT_EQ(IM[1][3], e.at(2, 1, 3));
    number = -4;
    EXPECT_EQ(TiffMPToV2UC(Fx("grey8_3pages.tif"), number, IM, IR, IG, IB), 3);
    EXPECT_EQ(number, 0);
    // A negative number clamps to the first page, and grey pages also fill the colour planes.
    EXPECT_EQ(IM[1][3], e.at(0, 1, 3));
    EXPECT_EQ(IR[1][3], e.at(0, 1, 3));
    // A page number given as a value is clamped the same way.
    V2UC JM, JR, JG, JB;
    EXPECT_EQ(TiffMPToV2UC(Fx("grey8_3pages.tif"), 7, JM, JR, JG, JB), 3);
    ASSERT_EQ(JM.size(), 4u);
    EXPECT_EQ(JM[1][3], e.at(2, 1, 3));
    number = 0;
    // A 16-bit file is refused with -10, while a missing file gives 0.
    EXPECT_EQ(TiffMPToV2UC(Fx("grey16.tif"), number, IM, IR, IG, IB), -10);
    EXPECT_EQ(TiffMPToV2UC(Fx("missing.tif"), number, IM, IR, IG, IB), 0);

    // The bitmap loader takes the first page, in the layout a PNG gives it.
    std::optional<Bitmap> first = GetBitmap(Fx("grey8_3pages.tif"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Format, PixelFormat::Indexed8);
    EXPECT_EQ(first->Row(1)[3], e.at(0, 1, 3));
    std::optional<Bitmap> sixteen = GetBitmap(Fx("grey16.tif"));
    ASSERT_TRUE(sixteen);
    EXPECT_EQ(sixteen->Format, PixelFormat::Gray16);
    std::optional<Bitmap> rgba = GetBitmap(Fx("rgba.tif"));
    ASSERT_TRUE(rgba);
    EXPECT_EQ(rgba->Format, PixelFormat::Bgra32);

    const V3UC v = TiffMPToV3UC(Fx("grey8_3pages.tif"));
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[2][3][5], e.at(2, 3, 5));
    // The nested volume reader wants at least two pages, so a single page gives an empty result.
    EXPECT_TRUE(TiffMPToV3UC(Fx("grey8.tif")).empty());
    EXPECT_TRUE(TiffMPToV3UC(Fx("missing.tif")).empty());
}

TEST(TiffRead, GreyIntArraysOfPageWindows)
{
    TempDir dir;
    F3DTModel<uchar> vol;
    Resize(vol, 3, 2, 10);
    for (int i = 0; i < 60; ++i) vol.data[i] = static_cast<uchar>(i);
    // Ten 3 x 2 pages whose bytes count 0 .. 59, so page p starts with value 6 * p.
    ASSERT_TRUE(F3UCToTif(vol, dir.file("ten.tif")));
    struct Case {
        int start, count, firstPage, Z;
    } cases[] = {{8, 4, 6, 4}, {0, 20, 0, 10}, {-3, 2, 0, 10}, {2, 3, 2, 3}};
    for (const Case& c : cases) {
        int W = 0, H = 0, Z = 0;
        std::unique_ptr<int[]> a = TiffMPToI(dir.file("ten.tif"), W, H, Z, c.start, c.count);
        ASSERT_TRUE(a) << c.start;
        EXPECT_EQ(W, 3);
        EXPECT_EQ(H, 2);
        EXPECT_EQ(Z, c.Z);
        for (int i = 0; i < W * H * Z; ++i) ASSERT_EQ(a[i], 6 * c.firstPage + i) << c.start;
    }
    int W = 0, H = 0, Z = 0;
    std::unique_ptr<int[]> all = TiffMPToI(dir.file("ten.tif"), W, H, Z);
    ASSERT_TRUE(all);
    EXPECT_EQ(Z, 10);
    EXPECT_EQ(all[59], 59);
    // A single-page file is not read as a stack by either form.
    EXPECT_FALSE(TiffMPToI(Fx("grey8.tif"), W, H, Z));
    Z = -1;
    EXPECT_FALSE(TiffMPToI(Fx("grey8.tif"), W, H, Z, 0, 1));
    EXPECT_EQ(Z, 1);  // the window form sets the page count before it gives up
    EXPECT_FALSE(TiffMPToI(Fx("missing.tif"), W, H, Z));

    // Pages of two sizes.
    {
        auto w = detail::TiffWriter::Create(dir.file("mixed.tif"));
        w->WritePage(Bitmap(3, 2, PixelFormat::Gray8), 0, 2);
        w->WritePage(Bitmap(4, 2, PixelFormat::Gray8), 1, 2);
        w->Close();
    }
    // Pages of different sizes are refused by the int-array reader, the nested volume reader and
    // TiffOutputs alike.
    EXPECT_FALSE(TiffMPToI(dir.file("mixed.tif"), W, H, Z));
    EXPECT_TRUE(TiffMPToV3UC(dir.file("mixed.tif")).empty());
    Fda f;
    EXPECT_FALSE(f.Read(dir.file("mixed.tif")));
}

TEST(TiffRead, NestedSixteenBitAndFloatPages)
{
    const Samples e = Load("grey16.tif");
    // The nested int reader takes only 16-bit pages and the nested double reader only float pages;
    // each gives empty for the other kind.
    const V2I i = TiffToV2I(Fx("grey16.tif"));
    ASSERT_EQ(i.size(), 4u);
    ASSERT_EQ(i[0].size(), 6u);
    EXPECT_EQ(i[3][5], e.at(0, 3, 5));
    EXPECT_TRUE(TiffToV2I(Fx("float1.tif")).empty());
    EXPECT_TRUE(TiffToV2I(Fx("missing.tif")).empty());

    const V2D d = TiffToV2D(Fx("float1.tif"));
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0][0], 0.5);
    EXPECT_EQ(d[1][2], 0.0);  // -3.5
    // The sample is stored as a float, so it comes back as 2.7f widened to double, not as the
    // double 2.7.
    EXPECT_EQ(d[0][3], static_cast<double>(2.7f));
    EXPECT_TRUE(TiffToV2D(Fx("grey16.tif")).empty());
}

TEST(TiffRead, DamagedFilesFailCleanlyAndSilently)
{
    TempDir dir;
    std::vector<std::uint8_t> bytes = ReadBytes(Fx("grey16_5pages.tif"));
    // Cutting the 5-page file in half leaves directories or strips pointing past its end.
    bytes.resize(bytes.size() / 2);
    WriteBytes(dir.file("cut.tif"), bytes);
    WriteBytes(dir.file("text.tif"), {'n', 'o', 't', ' ', 'a', ' ', 't', 'i', 'f', 'f'});
    // A page that claims 100000 x 100000 uncompressed pixels in a tiny file.
    bytes = ReadBytes(Fx("grey8.tif"));
    std::vector<std::uint8_t> huge = bytes;
    bool patched = false;
    // Scans for a 12-byte directory entry whose tag bytes, type SHORT or LONG, and count of one
    // mark the width; the type becomes LONG so the 4-byte value field can hold the new width.
    for (std::size_t i = 8; i + 12 <= huge.size(); ++i)
        if (huge[i] == 0x00 && huge[i + 1] == 0x01 && (huge[i + 2] == 3 || huge[i + 2] == 4) && huge[i + 3] == 0 &&
            huge[i + 4] == 1 && huge[i + 5] == 0 && huge[i + 6] == 0 && huge[i + 7] == 0) {  // ImageWidth, one value
            huge[i + 2] = 4;  // LONG
            huge[i + 8] = 0xA0;
            huge[i + 9] = 0x86;
            huge[i + 10] = 0x01;
            huge[i + 11] = 0x00;
            patched = true;
            break;
        }
    // Fails loudly if the fixture's layout ever stops matching the pattern.
    ASSERT_TRUE(patched);
    WriteBytes(dir.file("huge.tif"), huge);

    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    for (const char* n : {"cut.tif", "text.tif", "huge.tif"}) {
        Fda f;
        // TiffOutputs::Read reports damage by returning false, while the free functions below
        // throw std::runtime_error.
        EXPECT_FALSE(f.Read(dir.file(n))) << n;
        V2UC IM, IR, IG, IB;
        int number = 0;
        EXPECT_THROW(TiffMPToV2UC(dir.file(n), number, IM, IR, IG, IB), std::runtime_error) << n;
    }
    EXPECT_THROW(TiffToV2I(dir.file("cut.tif")), std::runtime_error);
    int W, H, Z;
    F3DTModel<float> I;
    EXPECT_THROW(TiffMPToI(dir.file("cut.tif"), W, H, Z), std::runtime_error);
    EXPECT_THROW(TiffMPToF3F(dir.file("cut.tif"), I), std::runtime_error);
    EXPECT_THROW(TiffMPGetWHZ(dir.file("cut.tif"), W, H, Z), std::runtime_error);
    EXPECT_THROW(TiffMPGetZ(dir.file("text.tif")), std::runtime_error);
    // Two float pages each claiming 1073741828 x 2 samples in 515 bytes (found
    // by fuzzing): refused before the volume is allocated.
    Fda big;
    EXPECT_FALSE(big.Read(Fx("huge_two_pages.tif")));
    EXPECT_THROW(TiffMPToF3F(Fx("huge_two_pages.tif"), I), std::runtime_error);
    EXPECT_THROW(TiffMPToI(Fx("huge_two_pages.tif"), W, H, Z), std::runtime_error);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(TiffRead, HeaderWithoutPagesIsAFileOfNoPage)
{
    TempDir dir;
    // A little-endian classic header, a big-endian classic header and a BigTIFF header, each with
    // a first-page offset of zero.
    const std::vector<std::vector<std::uint8_t>> headers = {
        {'I', 'I', 42, 0, 0, 0, 0, 0},
        {'M', 'M', 0, 42, 0, 0, 0, 0},
        {'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const std::string fn = dir.file("empty" + std::to_string(i) + ".tif");
        WriteBytes(fn, headers[i]);
        EXPECT_EQ(TiffMPGetZ(fn), 0) << i;
        V2UC IM, IR, IG, IB;
        int number = 3;
        EXPECT_EQ(TiffMPToV2UC(fn, number, IM, IR, IG, IB), 0) << i;
        EXPECT_TRUE(TiffMPToV3UC(fn).empty()) << i;
        int W = 0, H = 0, Z = 0;
        EXPECT_FALSE(TiffMPToI(fn, W, H, Z)) << i;
        EXPECT_FALSE(TiffMPToI(fn, W, H, Z, 0, 2)) << i;
        EXPECT_TRUE(TiffToV2I(fn).empty()) << i;
        EXPECT_TRUE(TiffToV2D(fn).empty()) << i;
        F3DTModel<float> F;
        EXPECT_FALSE(TiffMPToF3F(fn, F)) << i;
        Fda f;
        EXPECT_FALSE(f.Read(fn)) << i;
        // A failed read leaves Type at -1.
        EXPECT_EQ(f.Type, -1);
        EXPECT_FALSE(GetBitmap(fn)) << i;
    }
    // A first page offset that leads nowhere is a damaged file, not an empty one.
    WriteBytes(dir.file("nowhere.tif"), {'I', 'I', 42, 0, 0, 1, 0, 0});
    EXPECT_THROW(TiffMPGetZ(dir.file("nowhere.tif")), std::runtime_error);
}

TEST(TiffWrite, EightBitAndColourRoundTrips)
{
    TempDir dir;
    // Three 5 x 3 planes with distinct patterns, so any swap of planes or pixels shows up.
    F2DTModel<uchar> a(5, 3), b(5, 3), c(5, 3);
    for (int i = 0; i < 15; ++i) {
        a.data[i] = static_cast<uchar>(i * 17);
        b.data[i] = static_cast<uchar>(250 - i);
        c.data[i] = static_cast<uchar>(i * i);
    }
    ASSERT_TRUE(F2UCToTif(a, dir.file("g.tif")));
    Fda g;
    ASSERT_TRUE(g.Read(dir.file("g.tif")));
    EXPECT_EQ(g.Type, 200);
    for (int i = 0; i < 15; ++i) ASSERT_EQ(g.IM.data[i], a.data[i]);

    ASSERT_TRUE(F2UCToTif(a, b, c, dir.file("c.tif")));
    Fda col;
    ASSERT_TRUE(col.Read(dir.file("c.tif")));
    EXPECT_EQ(col.Type, 210);
    for (int i = 0; i < 15; ++i) {
        ASSERT_EQ(col.IR.data[i], a.data[i]);
        ASSERT_EQ(col.IG.data[i], b.data[i]);
        ASSERT_EQ(col.IB.data[i], c.data[i]);
    }
    // Three-plane writing into a missing directory returns false, whereas the one-plane writer
    // throws std::system_error there.
    EXPECT_FALSE(F2UCToTif(a, b, c, dir.file("no/such/dir.tif")));
    // Planes of different sizes give the 1 x 1 picture of the bitmap builder.
    ASSERT_TRUE(F2UCToTif(a, b, F2DTModel<uchar>(5, 2), dir.file("one.tif")));
    int W = 0, H = 0, Z = 0;
    ASSERT_TRUE(TiffMPGetWHZ(dir.file("one.tif"), W, H, Z));
    EXPECT_EQ(W * H * Z, 1);
}

TEST(TiffWrite, SixteenBitWritersKeepTheLow16Bits)
{
    TempDir dir;
    F2DTModel<int> I(4, 1);
    // Values outside 0 .. 65535 keep their low 16 bits: -1 becomes 65535 and 70000 becomes 70000 -
    // 65536 = 4464.
    const int in[] = {-1, 0, 65535, 70000};
    for (int i = 0; i < 4; ++i) I.data[i] = in[i];
    ASSERT_TRUE(F2IToTif(I, dir.file("i.tif")));
    const V2I back = TiffToV2I(dir.file("i.tif"));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], (VI{65535, 0, 65535, 4464}));

    ASSERT_TRUE(V2IToTiff16bits(V2I{{-1, 0}, {65535, 70000}}, dir.file("v.tif")));
    EXPECT_EQ(TiffToV2I(dir.file("v.tif")), (V2I{{65535, 0}, {65535, 4464}}));
    EXPECT_FALSE(V2IToTiff16bits(V2I{}, dir.file("e.tif")));
    // An empty array or ragged rows are refused.
    EXPECT_FALSE(V2IToTiff16bits(V2I{{1, 2}, {3}}, dir.file("r.tif")));

    F2DTModel<float> F(3, 1);
    F.data[0] = 1.0f;
    F.data[1] = 2.0f;
    F.data[2] = 3.0f;
    ASSERT_TRUE(F2FToTif(F, dir.file("f.tif")));
    // Floats are stretched over the full 16-bit range: 1 -> 0, 2 -> 65535 / 2 rounded down to
    // 32767, 3 -> 65535.
    EXPECT_EQ(TiffToV2I(dir.file("f.tif")), (V2I{{0, 32767, 65535}}));

    F3DTModel<int> V;
    Resize(V, 2, 1, 3);
    const int vin[] = {-1, 1, 65536, 3, 100000, -70000};
    for (int i = 0; i < 6; ++i) V.data[i] = vin[i];
    ASSERT_TRUE(F3IToTif(V, dir.file("v3.tif")));
    Fda f;
    ASSERT_TRUE(f.Read(dir.file("v3.tif")));
    EXPECT_EQ(f.Type, 301);
    // Low 16 bits of each value: 65536 -> 0, 100000 -> 34464, -70000 -> -70000 + 131072 = 61072.
    const int want[] = {65535, 1, 0, 3, 34464, 61072};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f.VolI.data[i], want[i]) << i;

    F3DTModel<float> VF;
    Resize(VF, 2, 1, 2);
    const float fin[] = {2.7f, -1.0f, 70000.5f, 3.0e9f};
    for (int i = 0; i < 4; ++i) VF.data[i] = fin[i];
    ASSERT_TRUE(F3FToTif(VF, dir.file("vf.tif")));
    Fda g;
    ASSERT_TRUE(g.Read(dir.file("vf.tif")));
    EXPECT_EQ(g.Type, 301);
    const int wantf[] = {2, 65535, 4464, 65535};  // truncated to int, then the low 16 bits
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.VolI.data[i], wantf[i]) << i;
}

TEST(TiffWrite, VolumeWriters)
{
    TempDir dir;
    F3DTModel<uchar> R, G, B;
    Resize(R, 3, 2, 4);
    Resize(G, 3, 2, 4);
    Resize(B, 3, 2, 4);
    for (int i = 0; i < 24; ++i) {
        R.data[i] = static_cast<uchar>(i);
        G.data[i] = static_cast<uchar>(100 + i);
        B.data[i] = static_cast<uchar>(255 - i);
    }
    ASSERT_TRUE(F3UCToTif(R, dir.file("g.tif")));
    Fda g;
    ASSERT_TRUE(g.Read(dir.file("g.tif")));
    EXPECT_EQ(g.Type, 300);
    ASSERT_EQ(g.VolUC.Z, 4);
    for (int i = 0; i < 24; ++i) ASSERT_EQ(g.VolUC.data[i], R.data[i]);

    ASSERT_TRUE(F3UCToTif(R, G, B, dir.file("c.tif")));
    Fda c;
    ASSERT_TRUE(c.Read(dir.file("c.tif")));
    EXPECT_EQ(c.Type, 310);
    for (int i = 0; i < 24; ++i) {
        ASSERT_EQ(c.VolUCR.data[i], R.data[i]);  // red-first pages: red = IR comes first
        ASSERT_EQ(c.VolUCG.data[i], G.data[i]);
        ASSERT_EQ(c.VolUCB.data[i], B.data[i]);
    }
    F3DTModel<uchar> short3;
    Resize(short3, 3, 2, 3);
    // A third volume with fewer pages is refused before any file is created.
    EXPECT_FALSE(F3UCToTif(R, G, short3, dir.file("bad.tif")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.tif")));

    V3UC v(2, V2UC(2, VUC(3)));
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) v[z][y][x] = static_cast<uchar>(z * 100 + y * 10 + x);
    ASSERT_TRUE(V3UCToTiffMP(v, dir.file("v.tif")));
    Fda m;
    ASSERT_TRUE(m.Read(dir.file("v.tif")));
    // Grey pages written this way come back as a colour stack, with every colour plane and the
    // mean holding the grey value.
    EXPECT_EQ(m.Type, 310);
    EXPECT_EQ(m.VolUCR(1, 1, 2), 112);
    EXPECT_EQ(m.VolUCG(1, 1, 2), 112);
    EXPECT_EQ(m.VolUC(1, 1, 2), 112);
    EXPECT_EQ(TiffMPToV3UC(dir.file("v.tif")), v);
    EXPECT_FALSE(V3UCToTiffMP(V3UC{}, dir.file("e.tif")));
}

TEST(TiffWrite, EmptyArraysAndUncreatableFiles)
{
    TempDir dir;
    F2DTModel<uchar> empty;
    // A zero width, a zero height and zero pages are each refused, and no file is left behind.
    Resize(empty, 0, 0);
    EXPECT_FALSE(F2UCToTif(empty, dir.file("e.tif")));
    F2DTModel<int> emptyI;
    Resize(emptyI, 0, 3);
    EXPECT_FALSE(F2IToTif(emptyI, dir.file("e.tif")));
    F3DTModel<uchar> emptyV;
    Resize(emptyV, 2, 2, 0);
    EXPECT_FALSE(F3UCToTif(emptyV, dir.file("e.tif")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("e.tif")));
    const F2DTModel<uchar> one(2, 2);
    EXPECT_THROW(F2UCToTif(one, dir.file("missing/dir/x.tif")), std::system_error);
}

TEST(TiffRead, SixteenBitStacksGiveTheirSamplesAndTheStackMapping)
{
    TempDir dir;
    const std::string fn = dir.file("stack16.tif");
    F3DTModel<int> V;
    Resize(V, 5, 3, 3);
    // Values run from 1000 to 1000 + 1400 * 44 = 62600, so they need the full 16 bits.
    for (int i = 0; i < 45; ++i) V.data[i] = 1000 + 1400 * i;  // 1000 .. 62600, beyond 8 bits
    ASSERT_TRUE(F3IToTif(V, fn));

    int W = 0, H = 0, Z = 0;
    const std::unique_ptr<int[]> all = TiffMPToI(fn, W, H, Z);
    ASSERT_TRUE(all);
    EXPECT_EQ(W, 5);
    EXPECT_EQ(H, 3);
    EXPECT_EQ(Z, 3);
    for (int i = 0; i < 45; ++i) EXPECT_EQ(all[i], V.data[i]) << i;
    // A window of pages: the second and third.
    const std::unique_ptr<int[]> window = TiffMPToI(fn, W, H, Z, 1, 2);
    ASSERT_TRUE(window);
    EXPECT_EQ(Z, 2);
    // A window starting at page 1 begins at element 15, one 5 x 3 page in, and returns 30 values.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(window[i], V.data[15 + i]) << i;

    // The 8-bit planes are the mapping TiffToFDA gives the whole volume.
    Fda fda;
    ASSERT_TRUE(fda.Read(fn));
    ASSERT_EQ(fda.Type, 301);
    const F3DTModel<uchar>& VolUC = fda.VolUC;
    const V3UC planes = TiffMPToV3UC(fn);
    ASSERT_EQ(planes.size(), 3u);
    bool spread = false;
    for (int z = 0; z < 3; ++z) {
        ASSERT_EQ(planes[z].size(), 3u);
        for (int y = 0; y < 3; ++y) {
            ASSERT_EQ(planes[z][y].size(), 5u);
            for (int x = 0; x < 5; ++x) {
                // The nested 8-bit volume must use the same whole-stack mapping as the TiffOutputs
                // 8-bit volume.
                EXPECT_EQ(planes[z][y][x], VolUC(z, y, x)) << z << " " << y << " " << x;
                spread = spread || planes[z][y][x] > 200;
            }
        }
    }
    // The maximum sample must map high in the 8-bit range, and the minimum to 0.
    EXPECT_TRUE(spread);  // not a plane of zeros
    EXPECT_EQ(planes[0][0][0], 0);
}
