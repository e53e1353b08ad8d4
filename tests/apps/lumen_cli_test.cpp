// Runs the built lumen program on fixtures in a temporary folder and compares
// what it writes and prints with the library's own functions on the same data.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lumen/lumen.hpp"
#include "lumen/io/images/image_files.hpp"
#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;
using lumen::uchar;

// A fresh folder with the fixtures under the names the README examples use:
// photo.png (64 x 64 grey 8-bit), stack.tif (16-bit, 5 pages), colour.png.
class LumenCli : public ::testing::Test {
protected:
    // Each test gets its own folder, removed and recreated here, so no test reads a file that
    // another test or an earlier run left behind. The fixtures are copied or written under fixed
    // names. Every command line in the tests uses bare names such as photo.png and later reads its
    // result from dir_, so the tests rely on the program running in this folder.
    void SetUp() override
    {
        // The folder name joins the process id and the test name, so two processes running the
        // suite at once, or two tests of one run, never share a folder.
        dir_ = fs::temp_directory_path() /
               ("lumen_cli_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // copy_file with default options fails when the target exists, so leftovers of an earlier
        // run that had the same pid and test name are cleared first.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "scratch");
        fs::copy_file(fs::path(LUMEN_TEST_DATA_DIR) / "tiff/grey16_5pages.tif", dir_ / "stack.tif");
        fs::copy_file(fs::path(LUMEN_TEST_DATA_DIR) / "images/rgb.png", dir_ / "colour.png");
        // The plane is built as (width, height) and indexed as (row, column). It is an 8 x 8
        // checkerboard. Cells where (x / 8 + y / 8) is odd hold 40 + 2x (40 to 166), and the
        // others hold 200 - y (200 down to 137). For example, (y 0, x 0) is 200 and (y 0, x 8) is
        // 56, which gives the filters sharp edges to work on.
        lumen::F2DTModel<uchar> photo(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                photo(y, x) = static_cast<uchar>(((x / 8 + y / 8) % 2) ? 40 + 2 * x : 200 - y);
        // Written as an 8-bit PNG and read back by every case through Read, so expectations use
        // exactly the samples the program itself loads.
        lumen::WriteImage((dir_ / "photo.png").string(), lumen::MakeImageStack(photo));
    }
    void TearDown() override { fs::remove_all(dir_); }

public:

    // Runs the built binary named by LUMEN_CLI, with "lumen" as its program name and the scratch
    // subfolder also passed to RunProgram. It returns the exit status and the captured stdout and
    // stderr.
    lumen_test::RunResult Run(const std::vector<std::string>& args)
    {
        return lumen_test::RunProgram(LUMEN_CLI, "lumen", args, dir_, dir_ / "scratch");
    }
    std::string P(const std::string& name) const { return (dir_ / name).string(); }
    lumen::ImageStack Read(const std::string& name) const { return lumen::ReadImage(P(name)); }

    // Public, so the case lambdas, which receive a const LumenCli&, and the test bodies can reach
    // the folder and Read.
    fs::path dir_;
};

// Copies one page of one channel as a separate plane. The vector holds one volume per channel, and
// each volume stores its pages one after another, W * H samples each. For a 64 x 64 volume, page 3
// starts at sample 12288. The caller must keep page below the volume's page count and channel
// below the vector's size.
template <class T>
lumen::F2DTModel<T> PlaneOf(const std::vector<lumen::F3DTModel<T>>& v, int page, int channel = 0)
{
    const auto& vol = v[static_cast<std::size_t>(channel)];
    lumen::F2DTModel<T> r(static_cast<int>(vol.W), static_cast<int>(vol.H));
    std::copy(vol.data + page * vol.W * vol.H, vol.data + (page + 1) * vol.W * vol.H, r.data);
    return r;
}

// Flattens a plane row by row into W * H samples. The product is taken in 64 bits.
template <class T>
std::vector<T> Samples(const lumen::F2DTModel<T>& p)
{
    return std::vector<T>(p.data, p.data + static_cast<std::int64_t>(p.W) * p.H);
}

// ---------------------------------------------------------------- pixels

// Each case: a command on the fixtures, the output's name, and the library's
// result for page `page`, channel `channel` of that output.
struct PixelCase {
    // Shown by SCOPED_TRACE, so a failure names its case.
    const char* name;
    std::vector<std::string> args;
    std::string output;
    // Number of pages the output file must report. Every page is compared.
    int pages;
    // Number of channels compared per page: 1 for grey output, 3 for colour output.
    int channels;
    // Computes the library's result for one page and channel from the fixture files. It returns
    // ints so that 8-bit and 32-bit outputs are compared the same way.
    std::function<std::vector<int>(const LumenCli&, int page, int channel)> expected;
};

std::vector<int> ToInts(const lumen::F2DTModel<uchar>& p)
{
    std::vector<int> r;
    for (uchar v : Samples(p)) r.push_back(v);
    return r;
}
std::vector<int> ToInts(const lumen::F2DTModel<int>& p) { return Samples(p); }

// The levels of a linear map of [lo, hi] onto [0, 255], by trying every
// level: the one closest to 255 (v - lo) / (hi - lo), the higher on a tie,
// which also clips. Exact for integers (no division).
std::vector<int> NearestLevels(const int* v, std::int64_t n, std::int64_t lo, std::int64_t hi)
{
    std::vector<int> r;
    for (const int* p = v; p != v + n; ++p) {
        // 64-bit arithmetic, so 255 * (x - lo) cannot overflow even for samples near the int
        // limits.
        const std::int64_t x = *p;
        int best = 0;
        for (int L = 1; L < 256; ++L)
            if (std::llabs(255 * (x - lo) - L * (hi - lo)) <= std::llabs(255 * (x - lo) - best * (hi - lo))) best = L;
        r.push_back(best);
    }
    return r;
}

TEST_F(LumenCli, OutputsMatchTheLibraryOnTheSameData)
{
    // Both helpers read the fixture back from disk on each call, so the expectation starts from
    // the same decoded samples the program sees. 16-bit data arrives as Int32 volumes in i32.
    const auto photo = [](const LumenCli& t) { return PlaneOf(t.Read("photo.png").u8, 0); };
    const auto stackPage = [](const LumenCli& t, int p) { return PlaneOf(t.Read("stack.tif").i32, p); };
    const std::vector<PixelCase> cases = {
        {"box on a 16-bit stack", {"box", "stack.tif", "out.tif", "--radius", "2x1"}, "out.tif", 5, 1,
         [&](const LumenCli& t, int p, int) {
             lumen::F2DTModel<int> r;
             lumen::BoxFilter(stackPage(t, p), r, 2, 1);
             return ToInts(r);
         }},
        {"sliding dilation of a 16-bit stack", {"dilate", "stack.tif", "out.tif", "--size", "5x3"}, "out.tif", 5, 1,
         [&](const LumenCli& t, int p, int) {
             lumen::F2DTModel<int> r;
             lumen::MaxFilter(stackPage(t, p), r, 5, 3);
             return ToInts(r);
         }},
        {"sliding opening", {"open", "photo.png", "out.png", "--size", "4"}, "out.png", 1, 1,
         [&](const LumenCli& t, int, int) {
             lumen::F2DTModel<uchar> r;
             lumen::OpeningFilter(photo(t), r, 4, 4);
             return ToInts(r);
         }},
        {"sliding closing", {"close", "photo.png", "out.png", "--size", "7x2"}, "out.png", 1, 1,
         [&](const LumenCli& t, int, int) {
             lumen::F2DTModel<uchar> r;
             lumen::ClosingFilter(photo(t), r, 7, 2);
             return ToInts(r);
         }},
        {"sliding erosion", {"erode", "photo.png", "out.png"}, "out.png", 1, 1,
         [&](const LumenCli& t, int, int) {
             lumen::F2DTModel<uchar> r;
             lumen::MinFilter(photo(t), r, 3, 3);
             return ToInts(r);
         }},
        {"tile dilation", {"tile-max", "photo.png", "out.png", "--radius", "3"}, "out.png", 1, 1,
         [&](const LumenCli& t, int, int) {
             lumen::F2DTModel<uchar> r;
             lumen::DilationBox(photo(t), r, 3, 3);
             return ToInts(r);
         }},
        {"pseudo-erosion", {"pseudo-erode", "photo.png", "out.png", "--radius", "2x3", "--power", "5"}, "out.png", 1, 1,
         [&](const LumenCli& t, int, int) {
             lumen::F2DTModel<uchar> r;
             lumen::PseudoErosionBoxFilter(photo(t), r, 5.0, 2, 3);
             return ToInts(r);
         }},
        {"pseudo-closing", {"pseudo-close", "photo.png", "out.png", "--radius", "2"}, "out.png", 1, 1,
         [&](const LumenCli& t, int, int) {
             lumen::F2DTModel<uchar> r;
             lumen::PseudoFermetureBoxFilter(photo(t), r, 6.0, 2, 2);
             return ToInts(r);
         }},
        {"contour", {"contour", "photo.png", "out.png"}, "out.png", 1, 1,
         [&](const LumenCli& t, int, int) {
             lumen::F2DTModel<uchar> r;
             lumen::Contour(photo(t), r);
             return ToInts(r);
         }},
        {"thresholds given", {"threshold", "photo.png", "out.png", "--levels", "160,80", "--mode", "mean"}, "out.png", 1, 1,
         [&](const LumenCli& t, int, int) {
             lumen::F2DTModel<uchar> r;
             lumen::FDTModel<uchar> s(2);
             s[0] = 80;
             s[1] = 160;
             lumen::Thr(photo(t), r, s, 1);
             return ToInts(r);
         }},
        {"colour table", {"lut", "photo.png", "out.png", "--ramp", "glow"}, "out.png", 1, 3,
         [&](const LumenCli& t, int, int c) {
             lumen::cLUT lut;
             lut.DefineLUT(lumen::LUTGlow);
             auto R = photo(t), G = R, B = R;
             lut.Application(R, G, B);
             // The table's first plane is a pixel's first byte (blue): written as the blue channel.
             return ToInts(c == 0 ? B : c == 1 ? G : R);
         }},
        {"display buffer", {"render", "photo.png", "out.png", "--size", "90x70", "--zoom", "1.5", "--pan", "-7,5",
                            "--ramp", "jet"},
         "out.png", 1, 3,
         [&](const LumenCli& t, int, int c) {
             lumen::cLUT lut;
             lut.DefineLUT(lumen::LUTJet);
             const auto I = photo(t);
             lumen::F2DTModel<lumen::uchar> R, G, B;
             lumen::F2UCPourAffichage(I, R, G, B, 90, 70, lut, -7, 5, 1.5, 1);
             return ToInts(c == 0 ? B : c == 1 ? G : R);
         }},
        {"zoom by two is nearest neighbour", {"scale", "stack.tif", "out.tif", "--zoom", "2"}, "out.tif", 5, 1,
         [&](const LumenCli& t, int p, int) {
             const auto in = stackPage(t, p);
             std::vector<int> r;
             for (int y = 0; y < 2 * in.H; ++y)
                 for (int x = 0; x < 2 * in.W; ++x) r.push_back(in(y / 2, x / 2));
             return r;
         }},
        {"crop", {"crop", "photo.png", "out.png", "--rect", "10,20,7,5"}, "out.png", 1, 1,
         [&](const LumenCli& t, int, int) {
             const auto in = photo(t);
             std::vector<int> r;
             for (int y = 20; y < 25; ++y)
                 for (int x = 10; x < 17; ++x) r.push_back(in(y, x));
             return r;
         }},
        {"crop by point and size", {"crop", "photo.png", "out.png", "--at", "10,20", "--size", "7x5"}, "out.png", 1, 1,
         [&](const LumenCli& t, int, int) {
             const auto in = photo(t);
             std::vector<int> r;
             for (int y = 20; y < 25; ++y)
                 for (int x = 10; x < 17; ++x) r.push_back(in(y, x));
             return r;
         }},
        {"x plane of a stack", {"plane", "stack.tif", "out.tif", "--axis", "x", "--index", "3"}, "out.tif", 1, 1,
         [&](const LumenCli& t, int, int) {
             const auto s = t.Read("stack.tif");
             lumen::F2DTModel<int> r(static_cast<int>(s.i32[0].H), static_cast<int>(s.i32[0].Z));
             lumen::GetXPlane(s.i32[0], r, 3, -1, -1, 0, 0);
             return ToInts(r);
         }},
        {"window mapping to 8 bits", {"convert", "stack.tif", "out.tif", "--window", "100,4000"}, "out.tif", 5, 1,
         [&](const LumenCli& t, int p, int) {
             const auto in = stackPage(t, p);
             return NearestLevels(in.data, static_cast<std::int64_t>(in.W) * in.H, 100, 4000);
         }},
        {"adaptive smoothing", {"smooth", "photo.png", "out.png", "--radius", "3", "--passes", "2"}, "out.png", 1, 1,
         [&](const LumenCli& t, int, int) {
             lumen::F2DTModel<uchar> r;
             lumen::AutoAdaptativeSmoothFilter(photo(t), r, 3, 2);
             return ToInts(r);
         }},
        {"motion blur", {"blur", "photo.png", "out.png", "--motion", "5,-2", "--steps", "3"}, "out.png", 1, 1,
         [&](const LumenCli& t, int, int) {
             auto r = photo(t);
             lumen::MotionBlur(r, 5, -2, 3);
             return ToInts(r);
         }},
        {"label", {"label", "photo.png", "out.png", "--text", "Ag 12", "--at", "3,4"}, "out.png", 1, 1,
         [&](const LumenCli& t, int, int) {
             auto r = photo(t);
             lumen::WriteTextInsideImage(r, 3, 4, "Ag 12");
             return ToInts(r);
         }},
        {"side by side", {"compose", "--side-by-side", "photo.png", "photo.png", "out.png"}, "out.png", 1, 1,
         [&](const LumenCli& t, int, int) {
             const auto in = photo(t);
             std::vector<int> r;
             for (int y = 0; y < 64; ++y)
                 for (int x = 0; x < 128; ++x) r.push_back(in(y, x % 64));
             return r;
         }},
    };
    // Cases run in order in one test. An ASSERT failure ends the whole test, while an EXPECT
    // failure only marks the case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous output is removed first, so a case never reads a file written by an earlier
        // case that used the same name.
        fs::remove(dir_ / c.output);
        const auto r = Run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto out = Read(c.output);
        ASSERT_EQ(out.info.pages, c.pages);
        for (int p = 0; p < c.pages; ++p)
            for (int ch = 0; ch < c.channels; ++ch) {
                // The output's sample type decides which vector holds its pages. Both kinds become
                // ints for the comparison.
                const std::vector<int> got = out.type == lumen::SampleType::UInt8 ? ToInts(PlaneOf(out.u8, p, ch))
                                                                                  : ToInts(PlaneOf(out.i32, p, ch));
                // The fixture is passed in so the expectation can read the inputs from this test's
                // folder.
                EXPECT_EQ(got, c.expected(*this, p, ch)) << "page " << p << " channel " << ch;
            }
    }
}

TEST_F(LumenCli, EightBitsScaleTheWholeDataRangeOntoZeroTo255)
{
    // 16-bit: the stack's minimum and maximum over every page become 0 and
    // 255, and every sample the nearest level of the linear map between.
    const auto in = Read("stack.tif");
    const auto& vol = in.i32[0];
    // Minimum and maximum are taken over all pages together, not page by page, because the 8-bit
    // conversion is checked against one map for the whole stack.
    const std::vector<int> all(vol.data, vol.data + vol.W * vol.H * vol.Z);
    const auto [lo, hi] = std::minmax_element(all.begin(), all.end());
    // A stack of one constant value would leave no range to map, so the test stops there.
    ASSERT_LT(*lo, *hi);
    ASSERT_EQ(Run({"convert", "stack.tif", "out8.tif", "--bits", "8"}).status, 0);
    const auto out = Read("out8.tif");
    ASSERT_EQ(out.type, lumen::SampleType::UInt8);
    const auto& o = out.u8[0];
    const std::vector<int> got(o.data, o.data + o.W * o.H * o.Z);
    EXPECT_EQ(got, NearestLevels(all.data(), static_cast<std::int64_t>(all.size()), *lo, *hi));
    // Both ends follow from the map: the minimum lands exactly on level 0 and the maximum exactly
    // on 255.
    EXPECT_EQ(*std::min_element(got.begin(), got.end()), 0);
    EXPECT_EQ(*std::max_element(got.begin(), got.end()), 255);

    // Float: levels spaced so that truncation and rounding differ, a NaN
    // (level 0) and a range whose 255 / (hi - lo) is not exact.
    lumen::F2DTModel<float> f(8, 1);
    // The finite range is -0.3 to 0.7. Worked example: 0.51 gives (0.81) * 255 / 1.0 = 206.55,
    // which rounds to 207 where truncation would give 206. Likewise, -0.01 gives 73.95, which
    // rounds to 74.
    const float values[8] = {-0.3f, 0.7f, 0.2f, 0.49f, 0.51f, std::nanf(""), -0.01f, 0.699f};
    std::copy(values, values + 8, f.data);
    lumen::WriteImage(P("float.tif"), lumen::MakeImageStack(f));
    ASSERT_EQ(Run({"convert", "float.tif", "f8.tif", "--bits", "8"}).status, 0);
    const auto g = Read("f8.tif");
    ASSERT_EQ(g.type, lumen::SampleType::UInt8);
    std::vector<int> want;
    for (float v : values) {
        const double t = (static_cast<double>(v) - -0.3f) * 255.0 / (0.7f - -0.3f);
        // NaN gets level 0. Other values are rounded to nearest by lround, with halves going away
        // from zero.
        want.push_back(std::isnan(v) ? 0 : static_cast<int>(std::lround(t)));
    }
    EXPECT_EQ(std::vector<int>(g.u8[0].data, g.u8[0].data + 8), want);
    EXPECT_EQ(want.front(), 0);
    EXPECT_EQ(want[1], 255);
}

// Infinities in float data lie outside its finite range: the histogram's bins
// and the threshold search span the finite samples, +inf falls in the top
// class and -inf in the bottom one, and --bits 8 maps them to 255 and 0.
TEST_F(LumenCli, InfinitiesInFloatDataStayOutsideTheFiniteRange)
{
    lumen::F2DTModel<float> f(16, 4);
    // Each of the four rows holds 0 to 15.
    for (int i = 0; i < 64; ++i) f.data[i] = static_cast<float>(i % 16);  // 0 ... 15 on every row
    // Only the first row loses positions 5, 6 and 7, so the finite range stays 0 to 15 and 61
    // finite samples remain.
    f.data[5] = std::numeric_limits<float>::infinity();
    f.data[6] = -std::numeric_limits<float>::infinity();
    f.data[7] = std::nanf("");
    lumen::WriteImage(P("inf.tif"), lumen::MakeImageStack(f));

    const auto h = Run({"histogram", "inf.tif", "--bins", "3"});
    ASSERT_EQ(h.status, 0) << h.err;
    // Stdout holds a header line, then one "from to count" line per bin. The loop below stops at
    // the first line that does not parse.
    std::istringstream lines(h.out);
    std::string header;
    std::getline(lines, header);
    std::vector<double> from, to;
    std::int64_t total = 0;
    for (double a, b; lines >> a >> b;) {
        std::int64_t n = 0;
        lines >> n;
        from.push_back(a);
        to.push_back(b);
        total += n;
    }
    // Three bins must span exactly the finite minimum and maximum.
    ASSERT_EQ(from.size(), 3u) << h.out;
    EXPECT_EQ(from.front(), 0.0);
    EXPECT_EQ(to.back(), 15.0);
    // The three non-finite samples, NaN included, fall in no bin.
    EXPECT_EQ(total, 61);  // every finite sample

    const auto t = Run({"threshold", "inf.tif", "thr.png", "--classes", "3"});
    ASSERT_EQ(t.status, 0) << t.err;
    // Class images are read as 8-bit. The darkest and brightest values present stand for the
    // bottom and top classes.
    const auto cls = Samples(PlaneOf(Read("thr.png").u8, 0));
    const auto [lo, hi] = std::minmax_element(cls.begin(), cls.end());
    EXPECT_LT(*lo, *hi);
    EXPECT_EQ(cls[5], *hi);
    EXPECT_EQ(cls[6], *lo);

    const auto c = Run({"convert", "inf.tif", "c8.tif", "--bits", "8"});
    ASSERT_EQ(c.status, 0) << c.err;
    const auto g = Samples(PlaneOf(Read("c8.tif").u8, 0));
    EXPECT_EQ(g[0], 0);     // the finite minimum
    EXPECT_EQ(g[15], 255);  // the finite maximum
    EXPECT_EQ(g[8], 136);   // 8 * 255 / 15
    EXPECT_EQ(g[5], 255);
    EXPECT_EQ(g[6], 0);
    EXPECT_EQ(g[7], 0);  // NaN
}

// For 2 to 5 classes, both the printed thresholds and the class image must match MVI's search over
// the photo's 256-level histogram.
TEST_F(LumenCli, SearchedThresholdsAreTheLibrarysAndArePrinted)
{
    const auto photo = PlaneOf(Read("photo.png").u8, 0);
    lumen::FDTModel<int> h;
    lumen::Histo(photo, h);
    const lumen::VI counts(h.data, h.data + 256);
    for (int classes = 2; classes <= 5; ++classes) {
        SCOPED_TRACE(classes);
        // The test covers 2 to 5 classes. Asking for 6 is refused in the failures test.
        const auto r = Run({"threshold", "photo.png", "out.png", "--classes", std::to_string(classes)});
        ASSERT_EQ(r.status, 0) << r.err;
        // classes - 1 thresholds separate the classes. They are printed on one line after
        // "thresholds:", separated by spaces.
        const lumen::VI thr = lumen::MVI(counts, classes - 1);
        std::string line = "thresholds:";
        for (int t : thr) {
            line += ' ';
            line += std::to_string(t);
        }
        EXPECT_EQ(r.out, line + "\n");
        lumen::FDTModel<uchar> s(static_cast<int>(thr.size()));
        for (std::size_t i = 0; i < thr.size(); ++i) s[static_cast<int>(i)] = static_cast<uchar>(thr[i]);
        lumen::F2DTModel<uchar> expected;
        // Thr with mode 0 is the expectation when no --mode is given.
        lumen::Thr(photo, expected, s, 0);
        EXPECT_EQ(Samples(PlaneOf(Read("out.png").u8, 0)), Samples(expected));
    }
}

TEST_F(LumenCli, HistogramCountsEveryLevelAndDrawsItsPlot)
{
    const auto r = Run({"histogram", "photo.png", "--plot", "h.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    lumen::FDTModel<int> h;
    lumen::Histo(PlaneOf(Read("photo.png").u8, 0), h);
    // For 8-bit data each bin is one level wide, so all 256 lines read "i i count".
    std::string expected = "# from to count\n";
    for (int i = 0; i < 256; ++i)
        expected += std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(h[i]) + "\n";
    EXPECT_EQ(r.out, expected);
    const auto plot = Read("h.png");
    // The plot must be wider than one column per level.
    EXPECT_GT(plot.info.width, 256);
    // Bars are black: some pixels are 0, and most are the white background.
    const auto px = Samples(PlaneOf(plot.u8, 0));
    EXPECT_GT(std::count(px.begin(), px.end(), uchar{0}), 0);
    // More than a quarter of the pixels must be white background.
    EXPECT_GT(std::count(px.begin(), px.end(), uchar{255}), static_cast<long>(px.size() / 4));
}

TEST_F(LumenCli, SixteenBitStackGoesThroughNumberedPngsAndBack)
{
    // A single PNG name for a multi-page stack gives numbered files frames_000.png to
    // frames_004.png, and each keeps 16 bits per sample.
    auto r = Run({"convert", "stack.tif", "frames.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> args{"convert"};
    for (int k = 0; k < 5; ++k) {
        const std::string name = "frames_00" + std::to_string(k) + ".png";
        const auto page = Read(name);
        EXPECT_EQ(page.info.bits_per_sample, 16) << name;
        args.push_back(name);
    }
    // Exactly five files: one per page and none beyond.
    EXPECT_FALSE(fs::exists(dir_ / "frames_005.png"));
    // Several inputs followed by one output join the pages back into a single stack.
    args.push_back("back.tif");
    r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto a = Read("stack.tif"), b = Read("back.tif");
    ASSERT_EQ(b.type, lumen::SampleType::Int32);
    ASSERT_EQ(b.info.pages, 5);
    ASSERT_EQ(b.info.bits_per_sample, 16);
    const auto n = a.i32[0].W * a.i32[0].H * a.i32[0].Z;
    // The round trip must be exact, sample for sample, across all five pages.
    EXPECT_TRUE(std::equal(a.i32[0].data, a.i32[0].data + n, b.i32[0].data));

    // One page out of the stack.
    r = Run({"convert", "stack.tif", "p3.tif", "--page", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Samples(PlaneOf(Read("p3.tif").i32, 0)), Samples(PlaneOf(a.i32, 3)));
}

// Noise clipped and rounded to the data's levels, as the program stores it.
template <class T>
std::vector<int> NoisyLevels(const lumen::F2DTModel<T>& in, double sigma, std::uint64_t seed, double top)
{
    lumen::F2DTModel<float> f(in.W, in.H);
    for (int i = 0; i < in.W * in.H; ++i) f.data[i] = static_cast<float>(in.data[i]);
    lumen::AddGaussianNoise(f, sigma, seed);
    std::vector<int> r;
    for (int i = 0; i < in.W * in.H; ++i)
        r.push_back(static_cast<int>(std::clamp(std::nearbyint(static_cast<double>(f.data[i])), 0.0, top)));
    return r;
}

TEST_F(LumenCli, NoiseIsTheLibrarysClippedToTheDataRange)
{
    // A decimal comma is taken as a decimal point.
    for (const char* sigma : {"30.5", "30,5"}) {
        const auto r = Run({"noise", "photo.png", sigma, "noisy.png", "--seed", "11"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ToInts(PlaneOf(Read("noisy.png").u8, 0)), NoisyLevels(PlaneOf(Read("photo.png").u8, 0), 30.5, 11, 255));
    }
    // A 16-bit stack: every page its own stream (seed + page), clipped to 65535.
    const auto r = Run({"noise", "stack.tif", "3000", "noisy.tif", "--seed", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto in = Read("stack.tif"), out = Read("noisy.tif");
    ASSERT_EQ(out.info.pages, 5);
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ(ToInts(PlaneOf(out.i32, p)), NoisyLevels(PlaneOf(in.i32, p), 3000, 4 + p, 65535)) << p;
}

// Two 8-bit and 16-bit pairs are compared against Psnr with the peak of each sample type.
TEST_F(LumenCli, PsnrPrintsTheLibrarysFigureOnTheDataPeak)
{
    ASSERT_EQ(Run({"noise", "photo.png", "12", "noisy.png", "--seed", "3"}).status, 0);
    ASSERT_EQ(Run({"noise", "stack.tif", "900", "noisy.tif", "--seed", "3"}).status, 0);
    // Flattens every page into one float plane width samples wide, so a stack is measured as one
    // tall image.
    const auto asFloat = [](const lumen::ImageStack& s) {
        const std::int64_t n = s.type == lumen::SampleType::UInt8 ? s.u8[0].W * s.u8[0].H * s.u8[0].Z
                                                                  : s.i32[0].W * s.i32[0].H * s.i32[0].Z;
        lumen::F2DTModel<float> f(s.info.width, static_cast<int>(n / s.info.width));
        for (std::int64_t i = 0; i < n; ++i)
            f.data[i] = s.type == lumen::SampleType::UInt8 ? s.u8[0].data[i] : static_cast<float>(s.i32[0].data[i]);
        return f;
    };
    struct Case {
        std::string a, b;
        double peak;
    };
    for (const Case& c : {Case{"photo.png", "noisy.png", 255.0}, Case{"stack.tif", "noisy.tif", 65535.0}}) {
        SCOPED_TRACE(c.a);
        const auto r = Run({"psnr", c.a, c.b});
        ASSERT_EQ(r.status, 0) << r.err;
        char line[64];
        // The program's figure must match the library's, printed with two decimals.
        std::snprintf(line, sizeof line, "PSNR %.2f dB\n", lumen::Psnr(asFloat(Read(c.a)), asFloat(Read(c.b)), c.peak));
        EXPECT_EQ(r.out, line);
    }
    // Identical images have no error and print inf.
    EXPECT_EQ(Run({"psnr", "photo.png", "photo.png"}).out, "PSNR inf dB\n");
}

TEST_F(LumenCli, DenoiseIsTheLibrarysBm3dOnEveryPage)
{
    ASSERT_EQ(Run({"noise", "photo.png", "20", "noisy.png", "--seed", "8"}).status, 0);
    // One thread is requested here, and the expectation below is computed in this process with the
    // library's options.
    const auto r = Run({"denoise", "noisy.png", "20", "clean.png", "--threads", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto noisy = PlaneOf(Read("noisy.png").u8, 0);
    lumen::F2DTModel<float> f(noisy.W, noisy.H), est;
    for (int i = 0; i < noisy.W * noisy.H; ++i) f.data[i] = noisy.data[i];
    lumen::Bm3dOptions o;
    o.sigma = 20.0f;
    o.clipped = true;  // 8-bit samples: the program corrects the bias of clipped noise
    // ASSERT stops here if the library refuses, so no comparison runs against an empty estimate.
    ASSERT_TRUE(lumen::Bm3dDenoise(f, est, o));
    std::vector<int> expected;
    for (int i = 0; i < est.W * est.H; ++i)
        expected.push_back(static_cast<int>(std::clamp(std::nearbyint(static_cast<double>(est.data[i])), 0.0, 255.0)));
    EXPECT_EQ(ToInts(PlaneOf(Read("clean.png").u8, 0)), expected);
}

TEST_F(LumenCli, NoiseLevelPrintsTheEstimateAndDenoiseTakesAuto)
{
    // A three-page 8-bit stack with noise 6, 12 and 18.
    lumen::F3DTModel<uchar> v;
    lumen::Resize(v, 64, 64, 3);
    for (int z = 0; z < 3; ++z) {
        lumen::F2DTModel<float> p(64, 64);
        // Each page is a ramp from 60 to 123 along x, far from the clip limits, so the noise of
        // sigma 6, 12 and 18 (seeds 30, 31, 32) stays unclipped.
        for (int i = 0; i < 64 * 64; ++i) p.data[i] = 60.0f + static_cast<float>(i % 64);
        lumen::AddGaussianNoise(p, 6.0 * (z + 1), 30 + z);
        for (int i = 0; i < 64 * 64; ++i) v.data[z * 64 * 64 + i] = static_cast<uchar>(std::clamp(std::round(p.data[i]), 0.0f, 255.0f));
    }
    // The stack is made from a 64 x 64 plane, then its volume and page count are replaced with the
    // three-page data.
    lumen::ImageStack st = lumen::MakeImageStack(lumen::F2DTModel<uchar>(64, 64));
    st.u8[0] = v;
    st.info.pages = 3;
    lumen::WriteImage(P("pages.tif"), st);
    const auto r = Run({"noise-level", "pages.tif"});
    ASSERT_EQ(r.status, 0) << r.err;
    int page = -1;
    double sigma = 0;
    std::istringstream lines(r.out);
    for (int z = 0; z < 3; ++z) {
        std::string word, word2;
        // Each line reads "page <z> sigma <value>". The two words are joined and checked at once.
        lines >> word >> page >> word2 >> sigma;
        EXPECT_EQ(word + word2, "pagesigma");
        EXPECT_EQ(page, z);
        // The tolerance is 10% of the true sigma: 0.6, 1.2 and 1.8.
        EXPECT_NEAR(sigma, 6.0 * (z + 1), 0.6 * (z + 1));
    }
    const auto j = Run({"noise-level", "pages.tif", "--json"});
    EXPECT_EQ(j.out.find("{\"pages\": [{\"page\": 0, \"sigma\": "), 0u) << j.out;

    ASSERT_EQ(Run({"noise", "photo.png", "15", "noisy.png", "--seed", "3"}).status, 0);
    const auto one = Run({"noise-level", "noisy.png"});
    ASSERT_EQ(one.status, 0) << one.err;
    // A single page prints only "sigma <value>". substr(6) skips the word and its space.
    ASSERT_EQ(one.out.rfind("sigma ", 0), 0u) << one.out;
    EXPECT_NEAR(std::stod(one.out.substr(6)), 15.0, 2.0);
    const auto d = Run({"denoise", "noisy.png", "auto", "auto.png"});
    ASSERT_EQ(d.status, 0) << d.err;
    // With auto, the estimate is reported on stderr while the result goes to the file.
    EXPECT_NE(d.err.find("lumen denoise: estimated sigma "), std::string::npos) << d.err;
    // Too small to measure: one line, status 2.
    const auto small = Run({"noise-level", "stack.tif"});
    // The 16-bit fixture is too small to estimate from: this is an input error, status 2.
    EXPECT_EQ(small.status, 2);
    EXPECT_NE(small.err.find("cannot estimate the noise level"), std::string::npos) << small.err;
    // auto combined with --noise poisson is refused as a bad command line, status 1.
    EXPECT_EQ(Run({"denoise", "noisy.png", "auto", "x.png", "--noise", "poisson"}).status, 1);
}

// ---------------------------------------------------------------- errors

TEST_F(LumenCli, FailuresGiveTheirStatusAndOneLineNamingTheFile)
{
    { std::ofstream(dir_ / "text.png") << "not an image"; }
    fs::create_directories(dir_ / "locked");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        // Across these cases, status 1 goes with bad command lines, 2 with input that cannot be
        // read or used, and 3 with output that cannot be written.
        std::string message;  // must appear in the one line on stderr; empty: usage text
    };
    const std::vector<Case> cases = {
        {"missing input", {"box", "absent.png", "out.png"}, 2, "absent.png"},
        {"unreadable input", {"info", "text.png"}, 2, "text.png"},
        {"unwritable output", {"box", "photo.png", "no/such/folder/out.png"}, 3, "no/such/folder/out.png"},
        {"output is the input", {"box", "photo.png", "./photo.png"}, 3, "photo.png"},
        {"unknown output format", {"box", "photo.png", "out.xyz"}, 3, "out.xyz"},
        {"unknown option", {"box", "photo.png", "out.png", "--bogus"}, 1, ""},
        {"missing operand", {"crop", "photo.png", "out.png"}, 1, ""},
        {"no subcommand", {}, 1, ""},
        {"threshold without levels", {"threshold", "photo.png", "out.png"}, 1, "--levels"},
        {"classes out of range", {"threshold", "photo.png", "out.png", "--classes", "6"}, 1, ""},
        {"8-bit operation on 16-bit data", {"contour", "stack.tif", "out.tif"}, 2, "stack.tif"},
        {"window outside the image", {"crop", "photo.png", "out.png", "--rect", "70,0,4,4"}, 1, "--rect"},
        {"sigma not a number", {"noise", "photo.png", "abc", "out.png"}, 1, "abc"},
        {"sigma not finite", {"denoise", "photo.png", "inf", "out.png"}, 1, "inf"},
        {"images of different sizes", {"psnr", "photo.png", "stack.tif"}, 2, "stack.tif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_FALSE(r.err.empty());
        if (!c.message.empty()) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            // When a message is expected, stderr must be exactly one line.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        // A failing command leaves no out.png behind.
        EXPECT_FALSE(fs::exists(dir_ / "out.png"));
    }
    // The refused overwrite left the input as it was.
    EXPECT_EQ(Read("photo.png").info.width, 64);
}

TEST_F(LumenCli, HelpOfEverySubcommandListsItsOptions)
{
    // Each subcommand's help must name the subcommand and list these options. For contour and
    // psnr, only --help itself is looked for.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"info", {"--json"}},
        {"convert", {"--page", "--pages", "--window", "--clip", "--bits"}},
        {"histogram", {"--bins", "--range", "--plot"}},
        {"threshold", {"--levels", "--classes", "--mode", "--colour"}},
        {"box", {"--radius"}},
        {"dilate", {"--size"}},
        {"erode", {"--size"}},
        {"open", {"--size"}},
        {"close", {"--size"}},
        {"tile-max", {"--radius"}},
        {"tile-min", {"--radius"}},
        {"pseudo-dilate", {"--radius", "--power"}},
        {"pseudo-erode", {"--radius", "--power"}},
        {"pseudo-open", {"--radius", "--power"}},
        {"pseudo-close", {"--radius", "--power"}},
        {"contour", {"--help"}},
        {"scale", {"--size", "--zoom", "--quality-reduction"}},
        {"crop", {"--at", "--size", "--rect"}},
        {"plane", {"--axis", "--index"}},
        {"lut", {"--ramp"}},
        {"shade", {"--shadows"}},
        {"compose", {"--side-by-side"}},
        {"smooth", {"--radius", "--passes"}},
        {"blur", {"--motion", "--centre", "--factor", "--steps"}},
        {"label", {"--text", "--at"}},
        {"render", {"--size", "--zoom", "--pan", "--reduce", "--ramp", "--adaptive", "--quality-reduction", "--page"}},
        {"noise", {"--seed"}},
        {"psnr", {"--help"}},
        {"denoise", {"--profile", "--threads"}},
    };
    for (const auto& [sub, options] : cases) {
        SCOPED_TRACE(sub);
        const auto r = Run({sub, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("lumen " + sub), std::string::npos) << r.out;
        for (const auto& o : options) EXPECT_NE(r.out.find(o), std::string::npos) << o;
    }
    const auto v = Run({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_NE(v.out.find("lumen "), std::string::npos);
}

// Run captures stderr into r.err. Seeing no terminal, the program must write nothing there on
// success, even for multi-page work.
TEST_F(LumenCli, NoProgressOutputWhenStderrIsNotATerminal)
{
    // Page-by-page work on a stack: a terminal would see a progress bar.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"box", "stack.tif", "out.tif"}, {"convert", "stack.tif", "frames.png"},
          {"scale", "stack.tif", "big.tif", "--zoom", "3"}}) {
        const auto r = Run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "") << args[0];
    }
}

// ---------------------------------------------------------------- README

// The examples of the README's "Command line" section, run as written.
TEST_F(LumenCli, ReadmeExamplesRunAsWritten)
{
    std::ifstream in(fs::path(LUMEN_SOURCE_DIR) / "README.md");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    // The section runs from its heading to the next "## " heading. If there is none, the search
    // gives npos and substr takes the rest of the file.
    const auto start = text.find("## Command line");
    ASSERT_NE(start, std::string::npos);
    const auto end = text.find("\n## ", start + 1);
    std::istringstream section(text.substr(start, end - start));
    std::vector<std::string> commands;
    bool inBlock = false;
    for (std::string line; std::getline(section, line);) {
        // A line starting with a fence toggles the block state. Only lines inside a fenced block
        // that start with "lumen " count as examples.
        if (line.rfind("```", 0) == 0) inBlock = !inBlock;
        else if (inBlock && line.rfind("lumen ", 0) == 0) commands.push_back(line);
    }
    ASSERT_GE(commands.size(), 20u);
    // The binary's folder is put first on PATH, so "lumen" in each example runs the built program
    // inside the test folder.
    const std::string bin = fs::path(LUMEN_CLI).parent_path().string();
    std::vector<std::string> covered;
    for (const auto& cmd : commands) {
        SCOPED_TRACE(cmd);
        std::istringstream words(cmd);
        std::string w;
        // The second word of the example is its subcommand.
        words >> w >> w;
        covered.push_back(w);
        const auto r = lumen_test::RunProgram("/bin/sh", "sh", {"-c", "PATH='" + bin + "':\"$PATH\"; " + cmd}, dir_,
                                              dir_ / "scratch");
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // Every subcommand has an example.
    for (const char* sub : {"info", "convert", "histogram", "threshold", "box", "dilate", "erode", "open", "close",
                            "tile-max", "pseudo-dilate", "contour", "scale", "crop", "plane", "lut", "shade", "render", "smooth", "blur", "label", "compose", "noise", "psnr", "denoise"}) {
        // A subcommand also counts as covered if "lumen <sub> " appears anywhere in the section,
        // outside the fenced examples too.
        const bool found = std::find(covered.begin(), covered.end(), sub) != covered.end() ||
                           text.find("lumen " + std::string(sub) + " ", start) < end;
        EXPECT_TRUE(found) << sub;
    }
}

// The page loop runs the pages of a stack on the library's threads: the
// output is the same file for any thread count, including one thread.
TEST_F(LumenCli, PageLoopGivesTheSameFileForAnyThreadCount)
{
    // The variable is saved so it can be restored, or removed again, once all the runs are done.
    const char* had = std::getenv("LUMEN_NUM_THREADS");
    const std::string before = had ? had : "";
    const std::vector<std::vector<std::string>> commands = {
        {"box", "stack.tif", "out.tif", "--radius", "2x1"},
        {"noise", "stack.tif", "3000", "out.tif", "--seed", "4"},
        {"scale", "stack.tif", "out.tif", "--zoom", "2"},
        {"smooth", "stack.tif", "out.tif"},
    };
    for (const auto& cmd : commands) {
        std::string first;
        for (const char* threads : {"1", "2", "5"}) {
            ::setenv("LUMEN_NUM_THREADS", threads, 1);
            const auto r = Run(cmd);
            ASSERT_EQ(r.status, 0) << cmd[0] << " " << threads << ": " << r.err;
            // Whole file bytes are compared, not just samples, so headers and page order must be
            // identical too.
            const std::string bytes = lumen_test::ReadText(dir_ / "out.tif");
            ASSERT_FALSE(bytes.empty());
            // The one-thread run is the reference for the two- and five-thread runs.
            if (first.empty())
                first = bytes;
            else
                EXPECT_TRUE(bytes == first) << cmd[0] << " with " << threads << " threads";
            // Removed after each run, so every run must write the file afresh.
            fs::remove(dir_ / "out.tif");
        }
    }
    if (had)
        ::setenv("LUMEN_NUM_THREADS", before.c_str(), 1);
    else
        ::unsetenv("LUMEN_NUM_THREADS");
}

} // namespace
