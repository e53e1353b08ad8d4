/*
 * Tests the bitmap layer: fixture files written by other programs are read into a Bitmap and then
 * into byte planes, planes are written back into bitmaps and files, numbered slice series are
 * saved to and loaded from folders, and an image is sent to a clipboard tool. Fixtures come from
 * the data folder through DataPath, and written files go into a TempDir. Plane order follows
 * storage order, so the first plane holds the first stored byte of each pixel, which is blue in a
 * blue-first layout. Size mismatches give a 1 x 1 bitmap or a failed save, and damaged input gives
 * false, empty or null.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lumen/io/images/bitmap_io.hpp"
#include "lumen/io/codecs/detail/image_codecs.hpp"
#include "lumen_test_support.hpp"

using namespace lumen;
using lumen_test::DataPath;
using lumen_test::ReadBytes;
using lumen_test::TempDir;
using lumen_test::WriteBytes;

namespace {

// Expected planes of a fixture: per pixel the three storage-order bytes.
struct Expected {
    // W and H are the first two numbers of the file; a file that cannot be opened leaves both at 0
    // and v empty.
    int W = 0, H = 0;
    std::vector<int> v;  // (y*W + x)*3 + c
    // With W = 3, sample c = 0 of pixel (y 1, x 2) is at (1 * 3 + 2) * 3 + 0 = 15.
    int at(int y, int x, int c) const { return v[static_cast<std::size_t>((y * W + x) * 3 + c)]; }
};

// Reads every integer after "W H" until the stream stops, then checks the count against W * H * 3
// with EXPECT, so a short file is reported under its name but the test goes on.
Expected LoadExpected(const std::string& name)
{
    std::ifstream in(DataPath("images/" + name + ".expected"));
    Expected e;
    in >> e.W >> e.H;
    int x;
    while (in >> x) e.v.push_back(x);
    EXPECT_EQ(e.v.size(), static_cast<std::size_t>(e.W * e.H * 3)) << name;
    return e;
}

// Values are written in data order, so Plane(2, 2, {0, 90, 180, 255}) puts 180 at data[2].
F2DTModel<uchar> Plane(int W, int H, std::initializer_list<int> values)
{
    F2DTModel<uchar> p(W, H);
    int i = 0;
    for (int v : values) p.data[i++] = static_cast<uchar>(v);
    return p;
}

// Gives a fixed byte pattern per seed: seed 1 gives 101 at i = 0 and 138 at i = 1, so planes built
// with different seeds differ and a swap of two planes shows up.
F2DTModel<uchar> Pattern(int W, int H, int seed)
{
    F2DTModel<uchar> p(W, H);
    for (int i = 0; i < W * H; ++i) p.data[i] = static_cast<uchar>((i * 37 + seed * 101) % 256);
    return p;
}

// The ASSERTs here return from this helper only, so the calling test keeps running after a
// mismatch has been reported.
void ExpectSamePlane(const F2DTModel<uchar>& a, const F2DTModel<uchar>& b)
{
    ASSERT_EQ(a.W, b.W);
    ASSERT_EQ(a.H, b.H);
    for (int i = 0; i < a.W * a.H; ++i) ASSERT_EQ(a.data[i], b.data[i]) << "element " << i;
}

struct FixtureCase {
    const char* file;
    // The PixelFormat that GetBitmap must report for the file.
    PixelFormat format;
    bool colour;    // colour layout: IM is the mean
    // Largest difference per sample allowed by EXPECT_NEAR; only the JPEG fixture uses more than
    // 0.
    int tolerance;  // lossy files
};

// Runs once for each FixtureCase listed in the instantiation below.
class BitmapFixtures : public ::testing::TestWithParam<FixtureCase> {};

} // namespace

// Files written by other programs read to the bytes those programs stored.
TEST_P(BitmapFixtures, PlanesMatchWhatTheOtherProgramWrote)
{
    const FixtureCase& c = GetParam();
    const std::string fn = DataPath(std::string("images/") + c.file);
    const Expected e = LoadExpected(c.file);
    // GetBitmap returns an empty optional when the file cannot be read or decoded.
    std::optional<Bitmap> bmp = GetBitmap(fn);
    ASSERT_TRUE(bmp.has_value());
    EXPECT_EQ(bmp->Format, c.format);
    ASSERT_EQ(bmp->Width, e.W);
    ASSERT_EQ(bmp->Height, e.H);
    // Rows are padded to a multiple of 4 bytes whatever the pixel format.
    EXPECT_EQ(bmp->Stride % 4, 0);

    F2DTModel<uchar> IM, IR, IG, IB;
    // The result is only checked after the loop, against what the planes show.
    const bool r = BmpToF2UC(*bmp, IM, IR, IG, IB);
    bool colourSeen = false;
    for (int y = 0; y < e.H; ++y)
        for (int x = 0; x < e.W; ++x) {
            EXPECT_NEAR(IR(y, x), e.at(y, x, 0), c.tolerance) << c.file << " " << y << "," << x;
            EXPECT_NEAR(IG(y, x), e.at(y, x, 1), c.tolerance);
            EXPECT_NEAR(IB(y, x), e.at(y, x, 2), c.tolerance);
            // Set once any pixel has planes that differ, which makes it a colour picture rather
            // than grey in a colour layout.
            colourSeen |= IR(y, x) != IG(y, x) || IR(y, x) != IB(y, x);
            // The mean is truncated: stored bytes 255, 0, 0 give (255 + 0 + 0) / 3 = 85.
            if (c.colour)
                EXPECT_EQ(IM(y, x), (IR(y, x) + IG(y, x) + IB(y, x)) / 3);
            else
                EXPECT_EQ(IM(y, x), IR(y, x));
        }
    // A colour layout returns true only if some pixel has colour; an indexed layout always returns
    // true.
    EXPECT_EQ(r, c.colour ? colourSeen : true);

    // The file reader and the channel reader agree with the bitmap reader.
    bool isrgb = true;
    F2DTModel<uchar> JM, JR, JG, JB;
    // isrgb starts true so that the reader is seen to set it rather than leave it.
    ASSERT_TRUE(BitmapToF2UC(fn, JM, JR, JG, JB, isrgb));
    // isrgb follows the layout and not the content, as GreyPictureInAColourLayout shows for a grey
    // picture.
    EXPECT_EQ(isrgb, c.colour);
    ExpectSamePlane(JR, IR);
    ExpectSamePlane(JB, IB);
    // Channel 0 of the channel reader is red, the third stored byte, so it matches IB, and channel
    // 2 is blue, which matches IR.
    const V2UC red = BmpToV2UC(fn, 0), blue = BmpToV2UC(fn, 2);
    // The nested result has one inner vector per row.
    ASSERT_EQ(static_cast<int>(red.size()), e.H);
    EXPECT_EQ(red[0][0], IB(0, 0));
    EXPECT_EQ(blue[0][0], IR(0, 0));
}

INSTANTIATE_TEST_SUITE_P(
    OtherPrograms, BitmapFixtures,
    ::testing::Values(FixtureCase{"rgb24_3x2.bmp", PixelFormat::Bgr24, true, 0},
                      FixtureCase{"rgba32_3x2.bmp", PixelFormat::Bgra32, true, 0},
                      FixtureCase{"bgra32_pil_3x2.bmp", PixelFormat::Bgr32, true, 0},
                      FixtureCase{"rgb565_3x2.bmp", PixelFormat::Bgr24, true, 0},
                      FixtureCase{"topdown_2x3.bmp", PixelFormat::Bgr24, true, 0},
                      FixtureCase{"pal8_colour.bmp", PixelFormat::Indexed8, false, 0},
                      FixtureCase{"pal4.bmp", PixelFormat::Indexed8, false, 0},
                      FixtureCase{"grey8.png", PixelFormat::Indexed8, false, 0},
                      FixtureCase{"pal8.png", PixelFormat::Indexed8, false, 0},
                      FixtureCase{"rgb.png", PixelFormat::Bgr24, true, 0},
                      FixtureCase{"rgba.png", PixelFormat::Bgra32, true, 0},
                      FixtureCase{"baseline.jpg", PixelFormat::Bgr24, true, 2},
                      FixtureCase{"rgb_page.tif", PixelFormat::Bgr24, true, 0},
                      FixtureCase{"grey8.tif", PixelFormat::Indexed8, false, 0}),
    [](const auto& info) {
        // Turns each file name into a test name by replacing every character that is not a letter
        // or digit with an underscore, so "rgb24_3x2.bmp" becomes "rgb24_3x2_bmp", because
        // googletest takes only such names.
        std::string n = info.param.file;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(BitmapIo, PaletteOfANonGreyIndexedFileIsKeptButNotUsedForPlanes)
{
    std::optional<Bitmap> b = GetBitmap(DataPath("images/pal8_colour.bmp"));
    ASSERT_TRUE(b);
    // The fixture uses at least five palette entries, so all of them must be kept.
    ASSERT_GE(b->Palette.size(), 5u);
    EXPECT_EQ(b->Palette[0], 0xFFFF0000u);  // red
    EXPECT_EQ(b->Palette[3], 0xFFFAC80Au);
    F2DTModel<uchar> IM;
    // The one-plane overload gives the index stored at each pixel for an indexed file.
    EXPECT_TRUE(BmpToF2UC(*b, IM));
    EXPECT_EQ(IM(0, 1), 1);  // index 1, not a grey derived from green
}

TEST(BitmapIo, OneBitFilesGiveOnlyZeroAnd255)
{
    for (const char* f : {"mono_10x3.bmp", "pal1.png"}) {
        const Expected e = LoadExpected(f);
        std::optional<Bitmap> b = GetBitmap(DataPath(std::string("images/") + f));
        ASSERT_TRUE(b);
        // Both one-bit files, BMP and PNG, are reported as Indexed1.
        EXPECT_EQ(b->Format, PixelFormat::Indexed1) << f;
        F2DTModel<uchar> IM, IR, IG, IB;
        bool isrgb = true;
        ASSERT_TRUE(BitmapToF2UC(DataPath(std::string("images/") + f), IM, IR, IG, IB, isrgb));
        EXPECT_FALSE(isrgb);
        ASSERT_EQ(IM.W, e.W);
        for (int y = 0; y < e.H; ++y)
            for (int x = 0; x < e.W; ++x) {
                // The expected file stores the index, and any nonzero index must be read as 255.
                EXPECT_EQ(IM(y, x), e.at(y, x, 0) ? 255 : 0) << f << " " << y << "," << x;
                // Grey output puts the same bytes in the colour planes as in the mean plane.
                EXPECT_EQ(IR(y, x), IM(y, x));
            }
    }
}

TEST(BitmapIo, SixteenBitGreyPngKeepsItsSamples)
{
    std::optional<Bitmap> b = GetBitmap(DataPath("images/grey16.png"));
    ASSERT_TRUE(b);
    // Sixteen-bit grey keeps its own format, two bytes per sample, rather than being cut to 8
    // bits.
    ASSERT_EQ(b->Format, PixelFormat::Gray16);
    std::ifstream in(DataPath("images/grey16.png.expected"));
    int W, H;
    in >> W >> H;
    ASSERT_EQ(b->Width, W);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int v;
            in >> v;
            std::uint16_t s;
            // memcpy reads the two bytes of sample x in native byte order and takes no account of
            // alignment.
            std::memcpy(&s, b->Row(y) + 2 * x, 2);
            EXPECT_EQ(s, v);
        }
    // A layout the plane readers do not take: planes sized, zero, false.
    F2DTModel<uchar> IM, IR, IG, IB;
    EXPECT_FALSE(BmpToF2UC(*b, IM, IR, IG, IB));
    EXPECT_EQ(IM.W, W);
    // Every sample in the planes is zero, here at row 1, column 4.
    EXPECT_EQ(IR(1, 4), 0);
}

TEST(BitmapIo, RowPaddingNeverReachesAPlane)
{
    Bitmap b(3, 2, PixelFormat::Bgr24);
    // Three pixels of 3 bytes need 9 bytes per row, which rounds up to a stride of 12.
    ASSERT_EQ(b.Stride, 12);
    for (int y = 0; y < 2; ++y) {
        for (int i = 0; i < 9; ++i) b.Row(y)[i] = static_cast<std::uint8_t>(10 * y + i);
        // The padding bytes are filled with 0xEE, so any of them that reached a plane would show
        // up in the checks below.
        for (int i = 9; i < 12; ++i) b.Row(y)[i] = 0xEE;
    }
    F2DTModel<uchar> IM, IR, IG, IB;
    EXPECT_TRUE(BmpToF2UC(b, IM, IR, IG, IB));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // IR takes the first stored byte of each pixel: at y 1, x 2 this is 10 + 6 = 16.
            EXPECT_EQ(IR(y, x), 10 * y + 3 * x);
            EXPECT_EQ(IG(y, x), 10 * y + 3 * x + 1);
            EXPECT_EQ(IB(y, x), 10 * y + 3 * x + 2);
        }
    V2UC VM, VR, VG, VB;
    EXPECT_TRUE(BmpToV2UC(b, VM, VR, VG, VB));
    // Third byte of pixel 2 in row 1: 10 + 3 * 2 + 2 = 18.
    EXPECT_EQ(VB[1][2], 18);
    int W = 0, H = 0;
    // BmpToI gives one grey value per pixel and reports the size in W and H.
    auto grey = BmpToI(b, W, H);
    ASSERT_TRUE(grey);
    EXPECT_EQ(W, 3);
    EXPECT_EQ(H, 2);
    // Index 5 is row 1, column 2 in a 3-wide image: (16 + 17 + 18) / 3 = 17.
    EXPECT_EQ(grey[5], (16 + 17 + 18) / 3);
    auto grey8 = BmpToUC(b, W, H);
    // Index 3 is row 1, column 0: (10 + 11 + 12) / 3 = 11.
    EXPECT_EQ(grey8[3], (10 + 11 + 12) / 3);
}

TEST(BitmapIo, PureBlueGoesToTheFirstPlane)
{
    const std::string fn = DataPath("images/rgb24_3x2.bmp");  // pixel (0,0) is pure blue
    F2DTModel<uchar> IM, IR, IG, IB;
    ASSERT_TRUE(BmpToF2UC(fn, IM, IR, IG, IB));
    EXPECT_EQ(IR(0, 0), 255);
    EXPECT_EQ(IG(0, 0), 0);
    EXPECT_EQ(IB(0, 0), 0);
    // The mean of 255, 0, 0 truncates to 85.
    EXPECT_EQ(IM(0, 0), 85);
    EXPECT_EQ(BmpToV2UC(fn, 2)[0][0], 255);
    EXPECT_EQ(BmpToV2UC(fn, 0)[0][0], 0);
    EXPECT_EQ(BmpToV2UC(fn, 1)[0][0], 0);
    // A channel number outside 0..2 gives the grey mean rather than a colour; channel 3 in
    // FilesReadBackToTheSamePlanes does the same.
    EXPECT_EQ(BmpToV2UC(fn, 7)[0][0], 85);
    int W, H;
    auto I = BmpToI(fn, W, H);
    ASSERT_TRUE(I);
    EXPECT_EQ(I[0], 85);
}

TEST(BitmapIo, GreyPictureInAColourLayout)
{
    TempDir dir;
    const F2DTModel<uchar> g = Plane(2, 2, {0, 90, 180, 255});
    // Three equal planes give a file with a colour layout but no colour.
    ASSERT_TRUE(F2UCToBmp(g, g, g, dir.file("grey.bmp")));
    F2DTModel<uchar> IM, IR, IG, IB;
    // False because no pixel has planes that differ, while the planes are still filled.
    EXPECT_FALSE(BmpToF2UC(dir.file("grey.bmp"), IM, IR, IG, IB));
    ExpectSamePlane(IM, IR);
    bool isrgb = false;
    F2DTModel<uchar> JM, JR, JG, JB;
    // The file reader looks at the layout, so it returns true and sets isrgb even though every
    // pixel is grey.
    EXPECT_TRUE(BitmapToF2UC(dir.file("grey.bmp"), JM, JR, JG, JB, isrgb));
    EXPECT_TRUE(isrgb);
    ExpectSamePlane(JM, g);
}

TEST(BitmapIo, MissingAndDamagedFiles)
{
    TempDir dir;
    const std::string missing = dir.file("none.bmp");
    F2DTModel<uchar> IM, IR, IG, IB;
    bool isrgb = true;
    V2UC VM, VR, VG, VB;
    // W and H start at -1 so that leaving them untouched on failure does not look like a size of
    // zero.
    int W = -1, H = -1;
    EXPECT_FALSE(GetBitmap(missing));
    EXPECT_FALSE(BmpToF2UC(missing, IM, IR, IG, IB));
    EXPECT_FALSE(BitmapToF2UC(missing, IM, IR, IG, IB, isrgb));
    // A failed read clears isrgb.
    EXPECT_FALSE(isrgb);
    EXPECT_FALSE(BmpToV2UC(missing, VM, VR, VG, VB));
    // The single-channel reader signals failure with an empty result.
    EXPECT_TRUE(BmpToV2UC(missing, 3).empty());
    EXPECT_EQ(BmpToI(missing, W, H), nullptr);

    // Truncated copies of every fixture: no bitmap, no crash.
    for (const char* f : {"rgb24_3x2.bmp", "pal8_colour.bmp", "rgb.png", "baseline.jpg", "rgb_page.tif"}) {
        std::vector<std::uint8_t> bytes = ReadBytes(DataPath(std::string("images/") + f));
        // Keeps the first two thirds of each file, so the header is still there but the pixel data
        // is cut short.
        bytes.resize(bytes.size() * 2 / 3);
        const std::string fn = dir.file(std::string("cut_") + f);
        WriteBytes(fn, bytes);
        EXPECT_FALSE(GetBitmap(fn)) << f;
        // Given a file name, this reader throws on a damaged file but returns false on a missing
        // one, as checked above.
        EXPECT_THROW(BmpToF2UC(fn, IM, IR, IG, IB), std::runtime_error) << f;
        EXPECT_FALSE(BitmapToF2UC(fn, IM, IR, IG, IB, isrgb)) << f;
        EXPECT_FALSE(BmpToV2UC(fn, VM, VR, VG, VB)) << f;
    }
    // Five bytes of text are too short for any image header.
    WriteBytes(dir.file("text.bmp"), {'h', 'e', 'l', 'l', 'o'});
    EXPECT_FALSE(GetBitmap(dir.file("text.bmp")));
}

TEST(BitmapIo, HostileHeadersAreRefusedWithoutAllocating)
{
    // A BMP header claiming 16M x 16M pixels over a few bytes of data.
    std::vector<std::uint8_t> bmp = ReadBytes(DataPath("images/rgb24_3x2.bmp"));
    // Offsets 18 and 22 hold the little-endian width and height of the BMP info header, and bytes
    // 0, 0, 0, 1 give 2^24 = 16,777,216 for each.
    for (int i : {18, 22}) {
        bmp[i] = 0;
        bmp[i + 1] = 0;
        bmp[i + 2] = 0;
        bmp[i + 3] = 1;
    }
    // The decoder returns a false value instead of trying to allocate room for the claimed pixels.
    EXPECT_FALSE(detail::DecodeImage(bmp.data(), bmp.size()));
    // Negative width, offset past the end.
    bmp = ReadBytes(DataPath("images/rgb24_3x2.bmp"));
    // Byte 21 is the high byte of the width, and 0xFF there makes the width negative.
    bmp[21] = 0xFF;
    EXPECT_FALSE(detail::DecodeImage(bmp.data(), bmp.size()));
    bmp = ReadBytes(DataPath("images/rgb24_3x2.bmp"));
    // Byte 13 is the high byte of the pixel data offset stored at bytes 10 to 13, and 0x7F there
    // puts the offset far past the end of the file.
    bmp[13] = 0x7F;
    EXPECT_FALSE(detail::DecodeImage(bmp.data(), bmp.size()));
    // A PNG whose header claims 1,000,000 x 1,000,000 pixels (CRC not fixed:
    // libpng refuses it either way, before any pixel buffer).
    std::vector<std::uint8_t> png = ReadBytes(DataPath("images/rgb.png"));
    // In a PNG the IHDR width is at bytes 16 to 19 and the height at bytes 20 to 23, both
    // big-endian.
    png[16] = 0;
    png[17] = 0x0F;
    png[18] = 0x42;
    png[19] = 0x40;
    png[20] = 0;
    png[21] = 0x0F;
    png[22] = 0x42;
    png[23] = 0x40;
    EXPECT_FALSE(detail::DecodeImage(png.data(), png.size()));
}

TEST(BitmapWriters, ColourBitmapIsPremultipliedOpaqueInPlaneOrder)
{
    const F2DTModel<uchar> R = Pattern(5, 3, 1), G = Pattern(5, 3, 2), B = Pattern(5, 3, 3);
    Bitmap b = F2UCToBmp(R, G, B);
    ASSERT_EQ(b.Format, PixelFormat::Pbgra32);
    ASSERT_EQ(b.Width, 5);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const std::uint8_t* p = b.Row(y) + 4 * x;
            // Planes go to bytes in the order given, so plane R is the first stored byte of each
            // pixel.
            EXPECT_EQ(p[0], R(y, x));
            EXPECT_EQ(p[1], G(y, x));
            EXPECT_EQ(p[2], B(y, x));
            // Alpha is always 255, so the premultiplied values equal the plain ones.
            EXPECT_EQ(p[3], 255);
        }
}

TEST(BitmapWriters, SizeMismatchGivesOneByOne)
{
    const F2DTModel<uchar> a(4, 4), b(4, 4), c(4, 3);
    // The short plane is tried in each of the three positions.
    for (const Bitmap& r : {F2UCToBmp(a, b, c), F2UCToBmp(a, c, b), F2UCToBmp(c, a, b)}) {
        EXPECT_EQ(r.Width, 1);
        EXPECT_EQ(r.Height, 1);
    }
    TempDir dir;
    // V2UC(rows, VUC(columns, value)): v3 has one row fewer, narrow has one column fewer, and
    // empty has no rows.
    const V2UC v4(4, VUC(4, 1)), v3(3, VUC(4, 1)), narrow(4, VUC(3, 1)), empty;
    for (const Bitmap& r : {V2UCToBmp(v4, v4, v3), V2UCToBmp(v4, narrow, v4), V2UCToBmp(empty)}) {
        EXPECT_EQ(r.Width, 1);
        EXPECT_EQ(r.Height, 1);
        // The nested writers fall back to a 1 x 1 Bgr24 bitmap.
        EXPECT_EQ(r.Format, PixelFormat::Bgr24);
    }
    EXPECT_FALSE(V2UCToBmp(v4, v4, v3, dir.file("x.bmp")));
    EXPECT_FALSE(V2UCToBmp(empty, dir.file("y.bmp")));
    // A refused save creates no file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.bmp")));
    // A ragged nested image (a row shorter than row 0) is refused, not overread.
    V2UC ragged(3, VUC(4, 7));
    // Row 2 is cut to one element while row 0 still sets the width to 4.
    ragged[2].resize(1);
    EXPECT_EQ(V2UCToBmp(ragged).Width, 1);
}

TEST(BitmapWriters, GreyBitmapIsIndexedWithTheGreyPalette)
{
    const F2DTModel<uchar> g = Pattern(7, 2, 4);
    Bitmap b = F2UCToBmp(g);
    ASSERT_EQ(b.Format, PixelFormat::Indexed8);
    // The grey palette always has 256 entries.
    ASSERT_EQ(b.Palette.size(), 256u);
    EXPECT_EQ(b.Palette[0], 0xFF000000u);
    // Entry i holds i in each of its three colour bytes under an alpha of 0xFF, and 77 is 0x4D.
    EXPECT_EQ(b.Palette[77], 0xFF4D4D4Du);
    EXPECT_EQ(b.Row(1)[6], g(1, 6));
    // Seven bytes per row are padded to a stride of 8, and the padding byte is 0.
    EXPECT_EQ(b.Row(1)[7], 0);  // padding
    std::vector<std::uint32_t> pal(3, 5);
    // GetBmpGrayScalePalette overwrites the vector it is given with the full grey palette and also
    // returns it.
    const std::vector<std::uint32_t> got = GetBmpGrayScalePalette(pal);
    EXPECT_EQ(pal, b.Palette);
    EXPECT_EQ(got, b.Palette);
    // Neither the size nor the content of the vector passed in has any effect on the palette.
    EXPECT_EQ(GetBmpGrayScalePalette(std::vector<std::uint32_t>(2, 7)), b.Palette);
}

TEST(BitmapWriters, FilesReadBackToTheSamePlanes)
{
    TempDir dir;
    const F2DTModel<uchar> R = Pattern(5, 3, 1), G = Pattern(5, 3, 2), B = Pattern(5, 3, 3);
    F2DTModel<uchar> IM, IR, IG, IB;
    for (const char* name : {"c.bmp", "c.png"}) {
        const std::string fn = dir.file(name);
        // Saves R, G, B once as BMP and once as PNG, then reads each file back through the same
        // plane reader.
        ASSERT_TRUE(std::string(name).ends_with("bmp") ? F2UCToBmp(R, G, B, fn) : F2UCToPng(R, G, B, fn));
        EXPECT_TRUE(BmpToF2UC(fn, IM, IR, IG, IB)) << name;
        ExpectSamePlane(IR, R);
        ExpectSamePlane(IG, G);
        ExpectSamePlane(IB, B);
    }
    ASSERT_TRUE(F2UCToBmp(G, dir.file("g.bmp")));
    std::optional<Bitmap> g = GetBitmap(dir.file("g.bmp"));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Format, PixelFormat::Indexed8);
    // A grey file gives its grey values in the one-plane overload.
    EXPECT_TRUE(BmpToF2UC(*g, IM));
    ExpectSamePlane(IM, G);

    // The inner vectors start as zeros and are filled from plane B.
    V2UC v(3, VUC(5));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) v[y][x] = B(y, x);
    ASSERT_TRUE(V2UCToBmp(v, dir.file("v.bmp")));
    // Channel 3 is the mean, which equals v here because the file stores the same byte three times
    // per pixel.
    EXPECT_EQ(BmpToV2UC(dir.file("v.bmp"), 3), v);
    EXPECT_EQ(GetBitmap(dir.file("v.bmp"))->Format, PixelFormat::Bgr24);

    // A save into a folder that does not exist returns false.
    EXPECT_FALSE(F2UCToBmp(R, G, B, dir.file("no/such/folder.bmp")));
    EXPECT_FALSE(F2UCToPng(R, G, B, dir.file("no/such/folder.png")));

    // A size mismatch is a failed save, not a 1 x 1 picture reported as saved.
    F2DTModel<uchar> shorter(5, 2), empty;
    // A width of 0 with a height of 3 makes a plane with no samples.
    Resize(empty, 0, 3);
    EXPECT_FALSE(F2UCToBmp(R, G, shorter, dir.file("mismatch.bmp")));
    EXPECT_FALSE(F2UCToPng(R, shorter, B, dir.file("mismatch.png")));
    // A save that cannot proceed, from an empty plane or from planes of different sizes, reports
    // false and leaves no file.
    EXPECT_FALSE(F2UCToBmp(empty, dir.file("empty.bmp")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("mismatch.bmp")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("mismatch.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty.bmp")));
}

TEST(BitmapWriters, ComposeArithmetic)
{
    // A 2 x 1 bitmap with every byte set to 200.
    Bitmap base(2, 1, PixelFormat::Bgr24);
    for (int i = 0; i < 6; ++i) base.Bits[i] = 200;
    // The third plane, full, is blended into byte 2 of each pixel: 255 at pixel 0 and 10 at pixel
    // 1.
    const F2DTModel<uchar> zero = Plane(2, 1, {0, 0}), full = Plane(2, 1, {255, 10});
    struct Case {
        int compose;
        int expect0, expect1;  // b0 of pixel 0 (plane 0) and b2 of pixel 1 (plane `full`)
    } cases[] = {{128, 200 * 127 / 255, (200 * 127 + 10 * 128) / 255}, {0, 200, 200}, {255, 0, 10}, {300, 0, 10}};
    for (const Case& c : cases) {
        Bitmap b = base;
        // Blends into b itself and returns a Pbgra32 copy of the result.
        Bitmap r = F2UCToBmpWithCompose(b, zero, zero, full, c.compose);
        ASSERT_EQ(r.Format, PixelFormat::Pbgra32);
        EXPECT_EQ(b.Row(0)[0], c.expect0) << c.compose;
        EXPECT_EQ(b.Row(0)[5], c.expect1) << c.compose;
        // In the 4-byte copy, byte 2 of pixel 1 sits at 4 + 2 = 6.
        EXPECT_EQ(r.Row(0)[6], c.expect1);
        EXPECT_EQ(r.Row(0)[7], 255);
    }
    EXPECT_EQ(200 * 127 / 255, 99);

    // Wrong sizes or a layout other than 24-bit: 1 x 1, bitmap untouched.
    Bitmap b = base;
    // The 1 x 1 third plane does not match the bitmap, so nothing is blended.
    Bitmap r = F2UCToBmpWithCompose(b, zero, zero, Plane(1, 1, {0}), 128);
    EXPECT_EQ(r.Width, 1);
    EXPECT_EQ(r.Height, 1);
    EXPECT_EQ(b.Bits, base.Bits);
    // A 32-bit bitmap is refused even when the planes match its size.
    Bitmap b32(2, 1, PixelFormat::Bgr32);
    r = F2UCToBmpWithCompose(b32, zero, zero, zero, 128);
    EXPECT_EQ(r.Width, 1);

    // Over a bitmap the caller does not keep.
    r = F2UCToBmpWithCompose(Bitmap(base), zero, zero, full, 128);
    ASSERT_EQ(r.Width, 2);
    EXPECT_EQ(r.Row(0)[0], 99);
    EXPECT_EQ(r.Row(0)[6], (200 * 127 + 10 * 128) / 255);
}

TEST(BitmapFolders, NumberedSeriesAndFolderLoading)
{
    TempDir dir;
    V3UC vol(12, V2UC(3, VUC(4)));
    for (int z = 0; z < 12; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) vol[z][y][x] = static_cast<uchar>(z * 20 + y * 4 + x);
    // The file name in the path is dropped and only its folder is used; each slice is named prefix
    // plus a four-digit index plus ".bmp".
    EXPECT_TRUE(V3UCToBmpList(vol, dir.file("ignored"), "slice"));
    for (const char* n : {"slice0000.bmp", "slice0009.bmp", "slice0011.bmp"})
        EXPECT_TRUE(std::filesystem::exists(dir.file(n))) << n;
    EXPECT_FALSE(std::filesystem::exists(dir.file("slice0012.bmp")));
    // Indices are zero-padded to four digits and stop at the last slice, 11.
    EXPECT_FALSE(std::filesystem::exists(dir.file("slice12.bmp")));
    // The loader takes the folder of the path it is given, so any file name or none at all gives
    // the same volume.
    EXPECT_EQ(BmpListToV3UC(dir.file("")), vol);  // the folder followed by a separator
    EXPECT_EQ(BmpListToV3UC(dir.file("anything.txt")), vol);
    // Saving an empty volume writes nothing and still returns true.
    EXPECT_TRUE(V3UCToBmpList(V3UC(), dir.file("x"), "empty"));
}

TEST(BitmapFolders, ExtensionsAreCaseSensitiveAndSizesMustAgree)
{
    TempDir dir;
    const V2UC a(4, VUC(6, 9));
    ASSERT_TRUE(V2UCToBmp(a, dir.file("a.bmp")));
    std::filesystem::copy_file(DataPath("images/grey8.tif"), dir.file("b.tif"));  // 6 x 4
    ASSERT_TRUE(V2UCToBmp(V2UC(2, VUC(2, 1)), dir.file("c.BMP")));
    ASSERT_TRUE(V2UCToBmp(V2UC(2, VUC(2, 1)), dir.file("d.tiff")));
    // Only a.bmp and b.tif are taken; c.BMP and d.tiff are passed over, so their 2 x 2 size does
    // not clash with the others.
    V3UC v = BmpListToV3UC(dir.file("x"));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], a);
    // Volumes come in the order of their file names: a.bmp first, then b.tif.
    EXPECT_EQ(v[1][1][1], 47);  // grey8.tif pixel (1,1)

    std::filesystem::copy_file(DataPath("images/rgb_page.tif"), dir.file("e.TIF"));  // 5 x 3
    // A 5 x 3 page among 6 x 4 pages makes the whole result empty.
    EXPECT_TRUE(BmpListToV3UC(dir.file("x")).empty());
    std::filesystem::remove(dir.file("e.TIF"));
    // A damaged image in the folder also empties the result.
    WriteBytes(dir.file("f.bmp"), {'B', 'M', 0});
    EXPECT_TRUE(BmpListToV3UC(dir.file("x")).empty());
    EXPECT_TRUE(BmpListToV3UC(dir.file("missing/x")).empty());
}

namespace {
// Sets environment variables for the life of the object.
class EnvGuard {
public:
    // Saves the old value before changing it; a null value unsets the variable.
    void Set(const char* k, const char* v)
    {
        const char* old = std::getenv(k);
        saved_.push_back({k, old ? std::optional<std::string>(old) : std::nullopt});
        if (v)
            setenv(k, v, 1);
        else
            unsetenv(k);
    }
    // Restores in reverse order, so a variable set twice ends with the value it had before the
    // first Set.
    ~EnvGuard()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Writes a shell script and gives the owner read, write and execute rights so it can run; an
// existing script is overwritten.
void WriteTool(const std::string& fn, const std::string& body)
{
    std::ofstream(fn) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(fn, std::filesystem::perms::owner_all);
}
} // namespace

TEST(Clipboard, SendsAGreyPngToTheToolAndPrintsTheNotice)
{
    TempDir dir;
    // The stub writes its arguments to args and copies its standard input into got.png; cat is
    // called by full path because PATH holds only the temporary folder.
    WriteTool(dir.file("xclip"), "echo \"$@\" > '" + dir.file("args") + "'\n/bin/cat > '" + dir.file("got.png") + "'");
    EnvGuard env;
    // With PATH limited to the temporary folder, the only xclip that can be found is the stub.
    env.Set("PATH", dir.path().c_str());
    env.Set("WAYLAND_DISPLAY", nullptr);
    env.Set("DISPLAY", ":42");
    const F2DTModel<uchar> img = Pattern(6, 5, 9);
    ::testing::internal::CaptureStdout();
    const bool ok = SendToClipboard(img);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok);
    // Success prints exactly this notice line on standard output.
    EXPECT_EQ(out, "SPECIAL CLIPBOARDLOAD CLIPBOARDIMAGE\n");
    std::ifstream args(dir.file("args"));
    std::string line;
    std::getline(args, line);
    EXPECT_EQ(line, "-selection clipboard -t image/png");
    std::optional<Bitmap> b = GetBitmap(dir.file("got.png"));
    ASSERT_TRUE(b);
    F2DTModel<uchar> IM;
    // The PNG the tool received reads back as a grey picture equal to the plane that was sent.
    EXPECT_TRUE(BmpToF2UC(*b, IM));
    ExpectSamePlane(IM, img);
}

TEST(Clipboard, FalseAndSilentWithoutDisplayToolOrSuccess)
{
    TempDir dir;
    EnvGuard env;
    env.Set("WAYLAND_DISPLAY", nullptr);
    env.Set("DISPLAY", nullptr);
    env.Set("PATH", dir.path().c_str());
    WriteTool(dir.file("xclip"), "exit 0");
    const F2DTModel<uchar> img = Pattern(3, 3, 1);
    ::testing::internal::CaptureStdout();
    // Without DISPLAY or WAYLAND_DISPLAY, the call fails even though a tool is there.
    EXPECT_FALSE(SendToClipboard(img));  // no display
    env.Set("DISPLAY", ":1");
    WriteTool(dir.file("xclip"), "exit 1");
    // A tool that exits with status 1 makes the call fail.
    EXPECT_FALSE(SendToClipboard(img));  // the tool refuses
    std::filesystem::remove(dir.file("xclip"));
    EXPECT_FALSE(SendToClipboard(img));  // no tool
    // None of the three failures prints anything.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(BitmapFolders, PlaneThatCannotBeWrittenMakesTheListFalse)
{
    TempDir dir;
    const V3UC vol(3, V2UC(2, VUC(4, 77)));
    // A folder where plane 1 should go: that plane fails, the others are written.
    std::filesystem::create_directory(dir.file("slice0001.bmp"));
    // One failed plane makes the result false, while the other planes are still written.
    EXPECT_FALSE(V3UCToBmpList(vol, dir.file("ignored"), "slice"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("slice0000.bmp")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("slice0001.bmp")));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("slice0002.bmp")));
    // A plane too small for the first plane's size is a failed plane too.
    const std::string other = dir.file("other/");
    std::filesystem::create_directory(other);
    V3UC ragged = vol;
    // Plane 2 loses a row, so it has 1 row while the first plane has 2.
    ragged[2].pop_back();
    EXPECT_FALSE(V3UCToBmpList(ragged, other + "x", "r"));
    EXPECT_TRUE(std::filesystem::is_regular_file(other + "r0001.bmp"));
    // Planes 0 and 1 are written and the short plane 2 is not.
    EXPECT_FALSE(std::filesystem::exists(other + "r0002.bmp"));
    // Every plane written: true.
    std::filesystem::remove(dir.file("slice0001.bmp"));
    EXPECT_TRUE(V3UCToBmpList(vol, dir.file("ignored"), "slice"));
}
