/*
 * Tests ReadImage, ReadImageInfo and WriteImage, which move an ImageStack (one volume per channel,
 * all of one SampleType, plus an ImageInfo) to and from PNG, BMP, JPEG, TIFF and the toolkit's
 * .fda array files, choosing the format by file extension. Fixtures are compared with their
 * .expected text files, and round trips use seeded random stacks from MakeStack. Failure tests
 * check that each error is an ImageFileError naming the file, and that a failed or refused write
 * leaves the target and its folder as they were. Some tests use POSIX calls (fork, setrlimit,
 * umask, chmod, mkfifo) to cause the failures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lumen/io/arrays/array_files.hpp"
#include "lumen/io/codecs/detail/tiff_pages.hpp"
#include "lumen/lumen.hpp"
#include "lumen_test_support.hpp"

using namespace lumen;
using lumen_test::DataPath;
using lumen_test::ReadBytes;
using lumen_test::TempDir;
using lumen_test::WriteBytes;

namespace {

// Sample c of pixel (x, y) on page z, whatever the element type.
double At(const ImageStack& s, int c, int z, int y, int x)
{
    const auto k = static_cast<std::size_t>(c);
    switch (s.type) {
    case SampleType::UInt8: return s.u8[k](z, y, x);
    case SampleType::Int32: return s.i32[k](z, y, x);
    case SampleType::Float32: return s.f32[k](z, y, x);
    case SampleType::Float64: return s.f64[k](z, y, x);
    // Complex samples give only their real part; the round-trip test checks the imaginary part on
    // its own.
    case SampleType::Complex: return s.cx[k](z, y, x).re;
    }
    // Reached only for a type value outside the enumeration.
    return 0;
}

// Counts volumes of every type, so a stack with volumes in a vector other than its own type's
// shows a wrong count.
std::size_t VolumeCount(const ImageStack& s)
{
    return s.u8.size() + s.i32.size() + s.f32.size() + s.f64.size() + s.cx.size();
}

// The bitmap fixtures' expected files: "W H", then per pixel three bytes in
// blue-first storage order (an indexed image gives its index three times).
struct Expected {
    int W = 0, H = 0;
    std::vector<int> v;
    int at(int y, int x, int k) const { return v[static_cast<std::size_t>((y * W + x) * 3 + k)]; }
};
// Unlike the bitmap test's loader, this one takes the full fixture path and does not check the
// sample count.
Expected LoadExpected(const std::string& path)
{
    std::ifstream in(path + ".expected");
    Expected e;
    in >> e.W >> e.H;
    int x;
    while (in >> x) e.v.push_back(x);
    return e;
}

// The TIFF fixtures' expected files: "W H Z S", then every stored sample.
struct TiffExpected {
    int W = 0, H = 0, Z = 0, S = 0;
    std::vector<double> v;
    // With W = 4, H = 3, S = 1, sample 0 of page 1, row 2, column 3 is at ((1 * 3 + 2) * 4 + 3) *
    // 1 = 23.
    double at(int z, int y, int x, int s) const { return v[static_cast<std::size_t>(((z * H + y) * W + x) * S + s)]; }
};
TiffExpected LoadTiffExpected(const std::string& path)
{
    std::ifstream in(path + ".expected");
    TiffExpected e;
    in >> e.W >> e.H >> e.Z >> e.S;
    double x;
    while (in >> x) e.v.push_back(x);
    return e;
}

using Rgb = std::array<int, 3>;
// Colours of indices 0 to 4 in the indexed fixtures pal8.png and pal8_colour.bmp, in red, green,
// blue order.
const std::vector<Rgb> kPal8 = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {250, 200, 10}, {9, 99, 199}};
const std::vector<Rgb> kPal1 = {{10, 20, 30}, {200, 100, 50}};

// ---------------------------------------------------------------- fixtures

struct BitmapFixture {
    const char* name;
    const char* format;
    int channels;
    // Bits per sample as stored in the file: pal1.png gives 1 even though it is read as three
    // 8-bit channels.
    int bits;
    bool palette;
    // Null for fixtures that are not indexed; their expected colours come from the expected file
    // itself.
    const std::vector<Rgb>* pal;  // indexed fixtures: the colours of the indices
    int tolerance;
};

TEST(ReadImage, BitmapFixturesGiveSamplesInRgbOrder)
{
    const BitmapFixture cases[] = {
        {"grey8.png", "png", 1, 8, false, nullptr, 0},
        {"rgb.png", "png", 3, 8, false, nullptr, 0},
        {"rgba.png", "png", 4, 8, false, nullptr, 0},
        {"pal8.png", "png", 3, 8, true, &kPal8, 0},
        {"pal1.png", "png", 3, 1, true, &kPal1, 0},
        {"pal8_colour.bmp", "bmp", 3, 8, true, &kPal8, 0},
        {"rgb24_3x2.bmp", "bmp", 3, 8, false, nullptr, 0},
        {"topdown_2x3.bmp", "bmp", 3, 8, false, nullptr, 0},
        {"baseline.jpg", "jpeg", 3, 8, false, nullptr, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = DataPath(std::string("images/") + c.name);
        const Expected e = LoadExpected(path);
        // Palette files are read as three RGB channels of colours, with the palette flag set, and
        // not as indices.
        const ImageStack s = ReadImage(path);
        EXPECT_EQ(s.info.format, c.format);
        ASSERT_EQ(s.type, SampleType::UInt8);
        ASSERT_EQ(s.info.channels, c.channels);
        ASSERT_EQ(s.u8.size(), static_cast<std::size_t>(c.channels));
        ASSERT_EQ(s.info.width, e.W);
        ASSERT_EQ(s.info.height, e.H);
        EXPECT_EQ(s.info.pages, 1);
        EXPECT_EQ(s.info.bits_per_sample, c.bits);
        EXPECT_EQ(s.info.palette, c.palette);
        for (int y = 0; y < e.H; ++y)
            for (int x = 0; x < e.W; ++x) {
                Rgb want;
                // For an indexed fixture the expected file holds the index, which is looked up in
                // the palette.
                if (c.pal) want = (*c.pal)[static_cast<std::size_t>(e.at(y, x, 0))];
                else want = {e.at(y, x, 2), e.at(y, x, 1), e.at(y, x, 0)};
                for (int k = 0; k < std::min(c.channels, 3); ++k)
                    ASSERT_NEAR(At(s, k, 0, y, x), want[static_cast<std::size_t>(k)], c.tolerance)
                        << "x " << x << " y " << y << " channel " << k;
                if (c.channels == 4) {
                    // The RGBA fixtures have an alpha of 128 at every pixel.
                    ASSERT_EQ(At(s, 3, 0, y, x), 128);
                }
            }
        // ReadImageInfo must agree with the header that ReadImage reports.
        const ImageInfo info = ReadImageInfo(path);
        EXPECT_EQ(info.width, e.W);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.format, c.format);
    }
}

TEST(ReadImage, SixteenBitPngGreyKeepsItsSamplesAndResolution)
{
    const std::string path = DataPath("images/grey16.png");
    const ImageStack s = ReadImage(path);
    // Sixteen-bit samples are held as Int32 so that values up to 65535 are kept.
    ASSERT_EQ(s.type, SampleType::Int32);
    ASSERT_EQ(s.info.channels, 1);
    EXPECT_EQ(s.info.bits_per_sample, 16);
    std::ifstream in(path + ".expected");
    int W, H;
    in >> W >> H;
    ASSERT_EQ(s.info.width, W);
    ASSERT_EQ(s.info.height, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int v;
            in >> v;
            ASSERT_EQ(s.i32[0](0, y, x), v);
        }
    // The grey reduction of a colour image: (R + G + B) / 3, truncated.
    const ImageStack rgb = ReadImage(DataPath("images/rgb.png"));
    ReadOptions o;
    // With grey set, a colour file is cut to one channel.
    o.grey = true;
    const ImageStack grey = ReadImage(DataPath("images/rgb.png"), o);
    ASSERT_EQ(grey.u8.size(), 1u);
    EXPECT_EQ(grey.info.channels, 1);
    for (int y = 0; y < rgb.info.height; ++y)
        for (int x = 0; x < rgb.info.width; ++x)
            ASSERT_EQ(grey.u8[0](0, y, x), (rgb.u8[0](0, y, x) + rgb.u8[1](0, y, x) + rgb.u8[2](0, y, x)) / 3);
}

struct TiffFixture {
    const char* name;
    SampleType type;
    int channels;
    int bits;
    SampleFormat format;
    bool palette;
};

TEST(ReadImage, TiffFixturesKeepTheirSamples)
{
    const TiffFixture cases[] = {
        {"grey8.tif", SampleType::UInt8, 1, 8, SampleFormat::Unsigned, false},
        {"grey16.tif", SampleType::Int32, 1, 16, SampleFormat::Unsigned, false},
        {"float1.tif", SampleType::Float32, 1, 32, SampleFormat::Float, false},
        {"float_2pages.tif", SampleType::Float32, 1, 32, SampleFormat::Float, false},
        {"grey16_5pages.tif", SampleType::Int32, 1, 16, SampleFormat::Unsigned, false},
        {"grey8_3pages.tif", SampleType::UInt8, 1, 8, SampleFormat::Unsigned, false},
        {"deflate16.tif", SampleType::Int32, 1, 16, SampleFormat::Unsigned, false},
        {"rgb.tif", SampleType::UInt8, 3, 8, SampleFormat::Unsigned, false},
        {"rgb_2pages.tif", SampleType::UInt8, 3, 8, SampleFormat::Unsigned, false},
        {"rgba.tif", SampleType::UInt8, 4, 8, SampleFormat::Unsigned, false},
        {"rgba16.tif", SampleType::Int32, 4, 16, SampleFormat::Unsigned, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = DataPath(std::string("tiff/") + c.name);
        const TiffExpected e = LoadTiffExpected(path);
        const ImageStack s = ReadImage(path);
        EXPECT_EQ(s.info.format, "tiff");
        ASSERT_EQ(s.type, c.type);
        ASSERT_EQ(s.info.channels, c.channels);
        ASSERT_EQ(VolumeCount(s), static_cast<std::size_t>(c.channels));
        ASSERT_EQ(e.S, c.channels);
        ASSERT_EQ(s.info.width, e.W);
        ASSERT_EQ(s.info.height, e.H);
        ASSERT_EQ(s.info.pages, e.Z);
        // file_pages counts the pages in the file, and pages counts those that were read.
        EXPECT_EQ(s.info.file_pages, e.Z);
        EXPECT_EQ(s.info.bits_per_sample, c.bits);
        EXPECT_EQ(s.info.sample_format, c.format);
        EXPECT_EQ(s.info.palette, c.palette);
        for (int z = 0; z < e.Z; ++z)
            for (int y = 0; y < e.H; ++y)
                for (int x = 0; x < e.W; ++x)
                    for (int k = 0; k < e.S; ++k)
                        ASSERT_EQ(At(s, k, z, y, x), e.at(z, y, x, k)) << z << " " << y << " " << x << " " << k;
        const ImageInfo info = ReadImageInfo(path);
        EXPECT_EQ(info.pages, e.Z);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.bits_per_sample, c.bits);
    }
}

TEST(ReadImage, TiffPaletteGivesItsColoursAndSixteenBitRgbStaysSixteenBit)
{
    const std::string path = DataPath("tiff/palette.tif");
    const TiffExpected e = LoadTiffExpected(path);
    const ImageStack s = ReadImage(path);
    EXPECT_TRUE(s.info.palette);
    ASSERT_EQ(s.info.channels, 3);
    // The file's 16-bit colour map, one row per component and one column per index.
    const int cmap[3][5] = {{65535, 0, 0, 64000, 2313}, {0, 65535, 0, 51400, 25443}, {0, 0, 65535, 2570, 51143}};
    for (int y = 0; y < e.H; ++y)
        for (int x = 0; x < e.W; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(At(s, k, 0, y, x), cmap[k][static_cast<int>(e.at(0, y, x, 0))] >> 8);

    // Two pages of 16-bit RGB without alpha: three Int32 channels.
    const ImageStack rgb48 = ReadImage(DataPath("tiff/rgb48_2pages.tif"));
    // Sixteen-bit RGB stays Int32 rather than being cut to 8 bits as the palette was.
    ASSERT_EQ(rgb48.type, SampleType::Int32);
    ASSERT_EQ(rgb48.info.channels, 3);
    ASSERT_EQ(rgb48.info.pages, 2);
    for (int z = 0; z < 2; ++z) {
        EXPECT_EQ(rgb48.i32[0](z, 0, 0), 60000);
        EXPECT_EQ(rgb48.i32[1](z, 0, 0), 30000);
        EXPECT_EQ(rgb48.i32[2](z, 1, 2), 4);
    }
}

TEST(ReadImage, PageWindowReadsTheChosenPages)
{
    const std::string path = DataPath("tiff/grey16_5pages.tif");
    const TiffExpected e = LoadTiffExpected(path);
    struct Case {
        int first, count, wantFirst, wantCount;
    };
    // Traced with 5 pages: {1, 2} reads pages 1 and 2; a count of -1 from page 3 reads to the end,
    // 2 pages; a count of 10 from page 4 is cut to 1; first page 9 clamps to the last page, 4;
    // first page -3 clamps to 0.
    const Case cases[] = {{1, 2, 1, 2}, {3, -1, 3, 2}, {4, 10, 4, 1}, {9, 1, 4, 1}, {-3, 1, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.count));
        ReadOptions o;
        o.first_page = c.first;
        o.page_count = c.count;
        const ImageStack s = ReadImage(path, o);
        ASSERT_EQ(s.info.pages, c.wantCount);
        // GetZ is the number of pages held in the volume.
        ASSERT_EQ(s.i32[0].GetZ(), c.wantCount);
        EXPECT_EQ(s.info.file_pages, 5);
        for (int z = 0; z < c.wantCount; ++z)
            for (int y = 0; y < e.H; ++y)
                for (int x = 0; x < e.W; ++x) ASSERT_EQ(s.i32[0](z, y, x), e.at(c.wantFirst + z, y, x, 0));
    }
}

// ---------------------------------------------------------------- round trips

struct RoundTrip {
    const char* file;
    SampleType type;
    int channels;
    int pages;
    int bits;  // expected in the file read back
};

ImageStack MakeStack(SampleType type, int channels, int pages, int W, int H)
{
    ImageStack s;
    s.type = type;
    // The fixed seed makes each stack the same from run to run; the generator runs on across
    // channels, so the channels differ.
    std::mt19937 rng(7);
    for (int c = 0; c < channels; ++c) {
        // Appends one W x H x pages volume to the vector for the chosen type and fills it in data
        // order.
        auto fill = [&](auto& vols, auto gen) {
            vols.emplace_back();
            Resize(vols.back(), W, H, pages);
            // The product is taken in 64 bits so that it cannot overflow int.
            for (std::int64_t i = 0; i < std::int64_t(W) * H * pages; ++i) vols.back()(i) = gen();
        };
        switch (type) {
        case SampleType::UInt8: fill(s.u8, [&] { return static_cast<uchar>(rng() % 256); }); break;
        // Values from 0 to 65535 fit the 16-bit formats.
        case SampleType::Int32: fill(s.i32, [&] { return static_cast<int>(rng() % 65536); }); break;
        // Values between -10000/7 and 10000/7.
        case SampleType::Float32: fill(s.f32, [&] { return static_cast<float>(int(rng() % 20001) - 10000) / 7.0f; }); break;
        case SampleType::Float64: fill(s.f64, [&] { return static_cast<double>(int(rng() % 20001) - 10000) / 3.0; }); break;
        case SampleType::Complex:
            fill(s.cx, [&] { return CompX(double(rng() % 1000) / 8.0, -double(rng() % 1000) / 4.0); });
            break;
        }
    }
    return s;
}

TEST(WriteImage, EveryFormatAndDepthRoundTrips)
{
    // Extensions are matched without regard to case, as c8.PNG and c16.TIF show.
    const RoundTrip cases[] = {
        {"g8.png", SampleType::UInt8, 1, 1, 8},        {"c8.PNG", SampleType::UInt8, 3, 1, 8},
        {"a8.png", SampleType::UInt8, 4, 1, 8},        {"g16.png", SampleType::Int32, 1, 1, 16},
        {"c16.png", SampleType::Int32, 3, 1, 16},      {"a16.png", SampleType::Int32, 4, 1, 16},
        {"g8.bmp", SampleType::UInt8, 1, 1, 8},        {"c8.bmp", SampleType::UInt8, 3, 1, 8},
        {"g8.tif", SampleType::UInt8, 1, 3, 8},        {"g16.tiff", SampleType::Int32, 1, 3, 16},
        {"f32.tif", SampleType::Float32, 1, 3, 32},    {"c8.tif", SampleType::UInt8, 3, 3, 8},
        {"c16.TIF", SampleType::Int32, 3, 2, 16},      {"a8.tif", SampleType::UInt8, 4, 1, 8},
        {"u8.fda", SampleType::UInt8, 1, 1, 8},        {"i32.fda", SampleType::Int32, 1, 3, 32},
        {"f32.fda", SampleType::Float32, 1, 1, 32},    {"f64.fda", SampleType::Float64, 1, 3, 64},
        {"cx.fda", SampleType::Complex, 1, 1, 64},     {"cx3.fda", SampleType::Complex, 1, 2, 64},
        {"rgb.fda", SampleType::UInt8, 3, 1, 8},       {"rgb3.fda", SampleType::UInt8, 3, 3, 8},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const int W = 7, H = 5;
        const ImageStack in = MakeStack(c.type, c.channels, c.pages, W, H);
        const std::string path = dir.file(c.file);
        WriteImage(path, in);
        const ImageStack out = ReadImage(path);
        ASSERT_EQ(out.type, c.type);
        ASSERT_EQ(out.info.channels, c.channels);
        ASSERT_EQ(VolumeCount(out), static_cast<std::size_t>(c.channels));
        ASSERT_EQ(out.info.width, W);
        ASSERT_EQ(out.info.height, H);
        ASSERT_EQ(out.info.pages, c.pages);
        EXPECT_EQ(out.info.bits_per_sample, c.bits);
        for (int k = 0; k < c.channels; ++k)
            for (int z = 0; z < c.pages; ++z)
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        ASSERT_EQ(At(out, k, z, y, x), At(in, k, z, y, x)) << k << " " << z << " " << y << " " << x;
                        // At compares only the real part, so the imaginary part is checked here.
                        if (c.type == SampleType::Complex) {
                            const auto kk = static_cast<std::size_t>(k);
                            ASSERT_EQ(out.cx[kk](z, y, x).im, in.cx[kk](z, y, x).im);
                        }
                    }
    }
    // No temporary left behind.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        // A name starting with a dot would be a temporary file left by the writer.
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
        ++files;
    }
    // Exactly one file per case, since every case has its own name.
    EXPECT_EQ(files, static_cast<int>(std::size(cases)));
}

TEST(WriteImage, PngGreyIsStoredAsGreyAndArrayFilesReadByTheToolkit)
{
    TempDir dir;
    F2DTModel<uchar> g8(4, 3);
    for (int i = 0; i < 12; ++i) g8(i) = static_cast<uchar>(i * 20);
    F2DTModel<int> g16(4, 3);
    // At i = 0 the value is -3000, which is read back as 0; the largest value written, at i = 11,
    // is 52000.
    for (int i = 0; i < 12; ++i) g16(i) = i * 5000 - 3000;  // -3000 and 67000 clamp
    // IHDR: bit depth at byte 24, colour type at byte 25 (0 is grey).
    WriteImage(dir.file("g8.png"), MakeImageStack(g8));
    const auto b8 = ReadBytes(dir.file("g8.png"));
    ASSERT_GT(b8.size(), 26u);
    EXPECT_EQ(b8[24], 8);
    EXPECT_EQ(b8[25], 0);
    WriteImage(dir.file("g16.png"), MakeImageStack(g16));
    const auto b16 = ReadBytes(dir.file("g16.png"));
    EXPECT_EQ(b16[24], 16);
    EXPECT_EQ(b16[25], 0);
    const ImageStack back = ReadImage(dir.file("g16.png"));
    EXPECT_EQ(back.i32[0](0), 0);
    EXPECT_EQ(back.i32[0](1), 2000);
    EXPECT_EQ(back.i32[0](11), 52000);
    WriteImage(dir.file("g16.tif"), MakeImageStack(g16));
    // TIFF also clamps -3000 to 0.
    EXPECT_EQ(ReadImage(dir.file("g16.tif")).i32[0](0), 0);

    // Float64 written to TIFF comes back as its float32 values.
    ImageStack d = MakeStack(SampleType::Float64, 1, 2, 3, 2);
    WriteImage(dir.file("d.tif"), d);
    const ImageStack f = ReadImage(dir.file("d.tif"));
    ASSERT_EQ(f.type, SampleType::Float32);
    EXPECT_EQ(f.f32[0](1, 1, 2), static_cast<float>(d.f64[0](1, 1, 2)));

    // Resolution: BMP pixels per metre, PNG pHYs, TIFF resolution.
    EXPECT_NEAR(ReadImageInfo(DataPath("images/topdown_2x3.bmp")).x_dpi, 3780 * 0.0254, 1e-9);
    ImageStack dpi = MakeImageStack(g8);
    dpi.info.x_dpi = 300;
    // Only x_dpi is set, and the PNG written gives the same value for y_dpi.
    WriteImage(dir.file("dpi.png"), dpi);
    WriteImage(dir.file("dpi.tif"), dpi);
    // pHYs holds whole pixels per metre: 300 / 0.0254 = 11811.02 is stored as 11811, which reads
    // back as 299.9994, inside the tolerance.
    EXPECT_NEAR(ReadImageInfo(dir.file("dpi.png")).y_dpi, 300, 0.01);
    // TIFF keeps the resolution exactly.
    EXPECT_EQ(ReadImageInfo(dir.file("dpi.tif")).x_dpi, 300);
    EXPECT_NEAR(ReadImageInfo(dir.file("g8.png")).x_dpi, 3780 * 0.0254, 1e-9);  // 96 dpi in whole pixels per metre

    // Own array files are read by the toolkit's named loaders.
    F2DTModel<float> fl(3, 2);
    for (int i = 0; i < 6; ++i) fl(i) = 0.5f * static_cast<float>(i) - 1.25f;
    WriteImage(dir.file("f.fda"), MakeImageStack(fl));
    // A one-page float stack becomes a 2-D float array file that LoadF2DT reads back sample for
    // sample.
    EXPECT_EQ(GetTypeFastDAtA(dir.file("f.fda")), 202);
    F2DTModel<float> r;
    ASSERT_TRUE(LoadF2DT(dir.file("f.fda"), r));
    ASSERT_EQ(r.GetW(), 3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r(i), fl(i));
    WriteImage(dir.file("v.fda"), MakeStack(SampleType::Int32, 1, 3, 2, 2));
    EXPECT_EQ(GetTypeFastDAtA(dir.file("v.fda")), 301);
}

TEST(WriteImage, RefusesWhatTheFormatCannotHold)
{
    TempDir dir;
    struct Case {
        const char* file;
        SampleType type;
        int channels, pages;
    };
    // Cases the formats cannot hold: JPEG writing, no extension, several pages, float or two
    // channels in PNG, four channels or Int32 in BMP, complex or two channels in TIFF, and three
    // channels in .fda.
    const Case cases[] = {
        {"x.jpg", SampleType::UInt8, 1, 1},   {"noext", SampleType::UInt8, 1, 1},
        {"p.png", SampleType::UInt8, 1, 2},   {"p.png", SampleType::Float32, 1, 1},
        {"p.png", SampleType::UInt8, 2, 1},   {"b.bmp", SampleType::UInt8, 4, 1},
        {"b.bmp", SampleType::Int32, 1, 1},   {"t.tif", SampleType::Complex, 1, 1},
        {"t.tif", SampleType::UInt8, 2, 1},   {"a.fda", SampleType::Int32, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The refusal comes before any file is created, so the folder stays empty after each case.
        EXPECT_THROW(WriteImage(dir.file(c.file), MakeStack(c.type, c.channels, c.pages, 3, 2)), ImageFileError);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
    // An empty stack is refused as well.
    EXPECT_THROW(WriteImage(dir.file("e.png"), ImageStack{}), ImageFileError);

    // allow_overwrite = false keeps an existing file.
    WriteBytes(dir.file("keep.png"), {1, 2, 3});
    WriteOptions o;
    o.allow_overwrite = false;
    // An existing target is refused and its bytes are left as they were.
    EXPECT_THROW(WriteImage(dir.file("keep.png"), MakeStack(SampleType::UInt8, 1, 1, 3, 2), o), ImageFileError);
    EXPECT_EQ(ReadBytes(dir.file("keep.png")), (std::vector<std::uint8_t>{1, 2, 3}));
    // A target that does not exist yet is written even with allow_overwrite false.
    WriteImage(dir.file("new.png"), MakeStack(SampleType::UInt8, 1, 1, 3, 2), o);
    EXPECT_EQ(ReadImage(dir.file("new.png")).info.width, 3);
}

// Files the writer creates have the permissions the umask gives any new file.
TEST(WriteImage, NewFilesFollowTheUmask)
{
    TempDir dir;
    // The old umask is put back straight after the write, so other tests are not affected.
    const mode_t old = ::umask(022);
    WriteImage(dir.file("m.bmp"), MakeStack(SampleType::UInt8, 1, 1, 3, 2));
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("m.bmp").c_str(), &st), 0);
    // 0666 with the 022 umask removed gives 0644, with no execute bit.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// ---------------------------------------------------------------- failures

std::vector<std::string> Names(const std::filesystem::path& dir)
{
    std::vector<std::string> n;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n.push_back(e.path().filename().string());
    // Sorted, because directory order is not fixed.
    std::sort(n.begin(), n.end());
    return n;
}

TEST(WriteImage, FailedWriteLeavesTargetIntactAndNoTemporary)
{
    for (const char* name : {"big.png", "big.tif", "big.fda"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string target = dir.file(name);
        const std::vector<std::uint8_t> old = {9, 8, 7, 6};
        WriteBytes(target, old);
        // 300 x 200 x 3 = 180,000 bytes of noise, far more than the 4096-byte file size limit once
        // written.
        const ImageStack big = MakeStack(SampleType::UInt8, 3, 1, 300, 200);  // noise: does not compress
        // The write runs in a child process so that the file size limit applies there and not to
        // the test runner.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // With SIGXFSZ ignored, going past the limit makes the write fail with an error
            // instead of killing the child.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit lim{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &lim);
            // Exit 0 means ImageFileError was thrown, 1 that the write returned normally, and 2
            // that some other exception was thrown.
            int code = 1;
            try {
                WriteImage(target, big);
            } catch (const ImageFileError&) {
                code = 0;
            } catch (...) {
                code = 2;
            }
            ::_exit(code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The child has to exit by itself, not by a signal.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not report its failure";
        EXPECT_EQ(ReadBytes(target), old);
        // The old contents are kept and no temporary is left next to the target.
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{name});
    }
}

TEST(WriteImage, ReadOnlyFolderFailsCleanly)
{
    // Root is not stopped by folder permissions, so the test cannot fail the write there.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    const std::string target = dir.file("t.png");
    WriteBytes(target, {5, 5});
    ::chmod(dir.path().c_str(), 0555);
    EXPECT_THROW(WriteImage(target, MakeStack(SampleType::UInt8, 1, 1, 3, 2)), ImageFileError);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(ReadBytes(target), (std::vector<std::uint8_t>{5, 5}));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"t.png"});
}

TEST(ReadImage, ErrorsNameTheFile)
{
    TempDir dir;
    WriteBytes(dir.file("text.png"), {'h', 'e', 'l', 'l', 'o', '\n', 0, 0, 0, 0, 0, 0, 0});
    auto png = ReadBytes(DataPath("images/rgb.png"));
    png.resize(png.size() / 2);
    WriteBytes(dir.file("half.png"), png);
    auto tif = ReadBytes(DataPath("tiff/grey16_5pages.tif"));
    tif.resize(tif.size() / 3);
    WriteBytes(dir.file("third.tif"), tif);
    F2DTModel<float> a(4, 4);
    WriteImage(dir.file("a.fda"), MakeImageStack(a));
    auto fda = ReadBytes(dir.file("a.fda"));
    fda.resize(fda.size() - 5);
    WriteBytes(dir.file("short.fda"), fda);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);

    // Besides damaged files, the cases are a FIFO, a folder, /dev/null and a fixture whose header
    // claims pages too large to read.
    const std::string cases[] = {dir.file("missing.png"), dir.file("text.png"),  dir.file("half.png"),
                                 dir.file("third.tif"),   dir.file("short.fda"), dir.file("fifo"),
                                 dir.path().string(),     "/dev/null",           DataPath("tiff/huge_two_pages.tif")};
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        try {
            ReadImage(path);
            ADD_FAILURE() << "read";
        } catch (const ImageFileError& e) {
            // Every message must contain the path of the file that failed.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        // A PNG cut after its header still tells its size.
        if (path != dir.file("half.png")) {
            // Every other case fails in ReadImageInfo as well.
            EXPECT_THROW(ReadImageInfo(path), ImageFileError);
        }
    }
}

TEST(ReadImage, StackPagesOfAnotherSizeOrLayoutAreRefusedByPage)
{
    TempDir dir;
    struct Case {
        int W1, bits1;
        const char* file;
    };
    for (const Case& c : {Case{5, 8, "size.tif"}, Case{4, 16, "layout.tif"}}) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.file(c.file);
        {
            auto w = detail::TiffWriter::Create(path);
            std::vector<std::uint16_t> a(4 * 3, 7);
            std::vector<std::uint8_t> b(4 * 3, 9);
            // Pages 0 and 1 are 4 x 3 single-channel 8-bit pages filled with 9.
            w->WriteSamples(4, 3, 1, 8, b.data(), 0, 3);
            w->WriteSamples(4, 3, 1, 8, b.data(), 1, 3);
            // Page 2 differs either in bit depth (16) or in width (5).
            if (c.bits1 == 16) w->WriteSamples(4, 3, 1, 16, a.data(), 2, 3);
            else w->WriteSamples(c.W1, 3, 1, 8, std::vector<std::uint8_t>(5 * 3, 1).data(), 2, 3);
            // The writer is closed, and the block ends its life before the file is read.
            w->Close();
        }
        try {
            ReadImage(path);
            ADD_FAILURE() << "read";
        } catch (const ImageFileError& e) {
            // The error names the first page that does not match.
            EXPECT_NE(std::string(e.what()).find("page 2"), std::string::npos) << e.what();
        }
        ReadOptions o;
        // Reading only the first two pages avoids page 2 and succeeds.
        o.page_count = 2;
        const ImageStack s = ReadImage(path, o);
        EXPECT_EQ(s.info.pages, 2);
        EXPECT_EQ(s.u8[0](1, 2, 3), 9);
    }
}

} // namespace

TEST(WriteImage, TiffCarriesTheCalibrationAndEveryCompressionReadsBack)
{
    struct Case {
        const char* file;
        int pages;
        Compression compression;
        int unit;
        double xres, yres, spacing;
        const char* unitName;
    };
    // The unit codes follow TIFF ResolutionUnit: 1 is none, 2 inch and 3 centimetre; 0 means no
    // resolution is given.
    const Case cases[] = {
        {"plain.tif", 1, Compression::None, 0, 0, 0, 0, ""},
        {"micron.tif", 4, Compression::None, 1, 9.25, 4.5, 0.25, "micron"},
        {"inch.tif", 3, Compression::Deflate, 2, 300, 150, 0, ""},
        {"cm.tif", 2, Compression::Lzw, 3, 118, 118, 1.5, "cm"},
        {"zstd.tif", 1, Compression::Zstd, 1, 2, 2, 0, "nm"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Codecs not built in are skipped.
        if (!CompressionAvailable(c.compression)) continue;
        ImageStack in = MakeStack(SampleType::Int32, 1, c.pages, 6, 4);
        in.info.resolution_unit = c.unit;
        in.info.x_resolution = c.xres;
        in.info.y_resolution = c.yres;
        in.info.spacing = c.spacing;
        in.info.unit = c.unitName;
        WriteOptions o;
        o.compression = c.compression;
        const std::string path = dir.file(c.file);
        // A calibrated stack is laid out for ImageJ, uncompressed only.
        if (c.pages > 1 && (c.spacing > 0 || c.unitName[0]) && c.compression != Compression::None) {
            EXPECT_THROW(WriteImage(path, in, o), ImageFileError);
            continue;
        }
        WriteImage(path, in, o);
        const ImageStack out = ReadImage(path);
        ASSERT_EQ(out.info.pages, c.pages);
        for (int z = 0; z < c.pages; ++z)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x) ASSERT_EQ(At(out, 0, z, y, x), At(in, 0, z, y, x));
        // No resolution in: "none", one pixel per unit, out (not the 96 dpi of old).
        EXPECT_EQ(out.info.resolution_unit, c.unit ? c.unit : 1);
        // Unit 0 reads back as unit 1 with a resolution of 1.
        EXPECT_FLOAT_EQ(static_cast<float>(out.info.x_resolution), static_cast<float>(c.unit ? c.xres : 1.0));
        EXPECT_FLOAT_EQ(static_cast<float>(out.info.y_resolution), static_cast<float>(c.unit ? c.yres : 1.0));
        // x_dpi is the x resolution for inches, that value times 2.54 for centimetres, and 0
        // otherwise; inch.tif gives 300.
        EXPECT_EQ(out.info.x_dpi, c.unit == 2 ? c.xres : c.unit == 3 ? c.xres * 2.54 : 0.0);
        // Spacing and unit name read back as written, empty or zero when none were set.
        EXPECT_EQ(out.info.spacing, c.spacing);
        EXPECT_EQ(out.info.unit, c.unitName);
    }
}
