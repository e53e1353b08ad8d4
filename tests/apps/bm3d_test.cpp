// Runs the built bm3d program as a user would, alone, short of memory, and
// through the launcher with a real parameter file beside it.
#include <cmath>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lumen/denoise/noise.hpp"
#include "lumen/io/images/image_files.hpp"
#include "image_fixtures.hpp"
#include "lumen_test_support.hpp"
#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;
using lumen::F2DTModel;

// A 64 x 48 scene of edges and a gradient on the 0..255 scale.
F2DTModel<float> Scene(float scale = 1.0f)
{
    // The constructor takes width then height, as Cast's R(I.W, I.H) does, so this is 64 columns
    // by 48 rows. `scale` multiplies every value: 257 maps 255 to 65535, and 1/255 maps it to 1.
    F2DTModel<float> I(64, 48);
    for (int y = 0; y < I.H; ++y)
        for (int x = 0; x < I.W; ++x) {
            // A horizontal ramp: x = 10 gives 70 and x = 63 gives 176.
            float v = 50.0f + 2.0f * static_cast<float>(x);
            // A bright rectangle over columns 21..39 and rows 11..29. It never meets the stripes,
            // which begin at row 37.
            if (x > 20 && x < 40 && y > 10 && y < 30) v = 220.0f;
            // Below row 36, four-pixel columns alternate: x = 0..3 and 8..11 drop to 20, while x =
            // 4..7 keep the ramp.
            if (y > 36 && (x / 4) % 2 == 0) v = 20.0f;
            I(y, x) = v * scale;
        }
    return I;
}

F2DTModel<float> Noisy(const F2DTModel<float>& clean, double sigma, double maxValue)
{
    F2DTModel<float> n = clean;
    lumen::AddGaussianNoise(n, sigma, 3);
    // Rounding, then clamping to 0..maxValue, leaves whole numbers that Cast converts without
    // truncation or overflow. For example, 262.6 becomes 255 on the 8-bit scale.
    for (int i = 0; i < n.W * n.H; ++i) n.data[i] = std::clamp(std::round(n.data[i]), 0.0f, static_cast<float>(maxValue));
    return n;
}

template <class T>
F2DTModel<T> Cast(const F2DTModel<float>& I)
{
    F2DTModel<T> R(I.W, I.H);
    // static_cast truncates toward zero; every caller here passes Noisy output, whose values are
    // already whole and in range.
    for (int i = 0; i < I.W * I.H; ++i) R.data[i] = static_cast<T>(I.data[i]);
    return R;
}

// Page 0 of channel c of a stack, as floats.
F2DTModel<float> Plane(const lumen::ImageStack& s, int c = 0)
{
    // Reads the first W * H samples of channel c. Sample types other than the three handled give
    // an all-zero plane, which then fails any PSNR check.
    F2DTModel<float> R(s.info.width, s.info.height);
    for (int i = 0; i < R.W * R.H; ++i) {
        switch (s.type) {
        case lumen::SampleType::UInt8: R.data[i] = s.u8[static_cast<std::size_t>(c)].data[i]; break;
        case lumen::SampleType::Int32: R.data[i] = static_cast<float>(s.i32[static_cast<std::size_t>(c)].data[i]); break;
        case lumen::SampleType::Float32: R.data[i] = s.f32[static_cast<std::size_t>(c)].data[i]; break;
        default: R.data[i] = 0; break;
        }
    }
    return R;
}

// Each test gets its own temporary folder holding the noisy 8-bit fixture, plus the clean float
// scene it came from.
class Bm3dProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Canonical, so paths built on root_ hold no symlinks and no "." or ".." parts.
        root_ = fs::canonical(dir_.path());
        clean_ = Scene();
        noisyPath_ = (root_ / "noisy.png").string();
        // Only the noisy 8-bit image goes to disk; clean_ stays in memory as the float reference
        // for the PSNR comparisons.
        lumen::WriteImage(noisyPath_, lumen::MakeImageStack(Cast<lumen::uchar>(Noisy(clean_, 20.0, 255.0))));
    }

    lumen_test::RunResult Bm3d(const std::vector<std::string>& args)
    {
        // The tests name outputs relative to root_ and look for them there; "out.png" is checked
        // as root_ / "out.png".
        return lumen_test::RunProgram(LUMEN_BM3D, "bm3d", args, root_, root_);
    }

    lumen_test::TempDir dir_;
    fs::path root_;
    F2DTModel<float> clean_;
    std::string noisyPath_;
};

TEST_F(Bm3dProgram, DenoisesAn8BitImageQuietlyWithADecimalPointOrComma)
{
    // "20.0" is written with a point; the run below gives "20,0" and must write byte-identical
    // output.
    const auto r = Bm3d({noisyPath_, "20.0", "out.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress line when standard error is not a terminal
    EXPECT_EQ(r.out, "");
    const lumen::ImageStack out = lumen::ReadImage((root_ / "out.png").string());
    EXPECT_EQ(out.type, lumen::SampleType::UInt8);
    EXPECT_EQ(out.info.channels, 1);
    const auto noisy = Plane(lumen::ReadImage(noisyPath_));
    // The denoised image must come at least 5 dB closer to the clean scene than the noisy input
    // is.
    EXPECT_GE(lumen::Psnr(Plane(out), clean_) - lumen::Psnr(noisy, clean_), 5.0);

    ASSERT_EQ(Bm3d({noisyPath_, "20,0", "comma.png"}).status, 0);
    EXPECT_EQ(lumen_test::ReadBytes((root_ / "comma.png").string()), lumen_test::ReadBytes((root_ / "out.png").string()));
    // Another sigma gives another result: the argument is really used.
    ASSERT_EQ(Bm3d({noisyPath_, "5", "other.png"}).status, 0);
    EXPECT_NE(lumen_test::ReadBytes((root_ / "other.png").string()), lumen_test::ReadBytes((root_ / "out.png").string()));
}

TEST_F(Bm3dProgram, SixteenBitAndFloatTiffKeepTheirDepthAndScale)
{
    // 16-bit: the scene on 0..65535, sigma on that scale.
    const F2DTModel<float> clean16 = Scene(257.0f);
    const std::string in16 = (root_ / "in16.tif").string();
    // The noise sigma of 20 * 257 and the clamp at 65535 move the 8-bit setup onto the 16-bit
    // scale. The file is written with 16 bits per sample, which the bits_per_sample check reads
    // back.
    lumen::WriteImage(in16, lumen::MakeImageStack(Cast<int>(Noisy(clean16, 20.0 * 257.0, 65535.0)), 16));
    // 5140 is the sigma on the 16-bit scale, 20 * 257.
    auto r = Bm3d({in16, "5140", "out16.tif"});
    ASSERT_EQ(r.status, 0) << r.err;
    const lumen::ImageStack o16 = lumen::ReadImage((root_ / "out16.tif").string());
    EXPECT_EQ(o16.type, lumen::SampleType::Int32);
    EXPECT_EQ(o16.info.bits_per_sample, 16);
    EXPECT_GE(lumen::Psnr(Plane(o16), clean16, 65535.0) -
                  lumen::Psnr(Plane(lumen::ReadImage(in16)), clean16, 65535.0), 5.0);

    // Float: values on 0..1, sigma on that scale; the output stays float.
    F2DTModel<float> cleanF = Scene(1.0f / 255.0f);
    F2DTModel<float> noisyF = cleanF;
    // This does not pass through Noisy, so the values are neither rounded nor clamped, and they
    // may leave 0..1.
    lumen::AddGaussianNoise(noisyF, 20.0 / 255.0, 8);
    const std::string inF = (root_ / "inF.tif").string();
    lumen::WriteImage(inF, lumen::MakeImageStack(noisyF));
    // 0.0784 is about 20 / 255 = 0.07843, the noise level added above.
    r = Bm3d({inF, "0.0784", "outF.tif"});
    ASSERT_EQ(r.status, 0) << r.err;
    const lumen::ImageStack oF = lumen::ReadImage((root_ / "outF.tif").string());
    EXPECT_EQ(oF.type, lumen::SampleType::Float32);
    EXPECT_GE(lumen::Psnr(Plane(oF), cleanF, 1.0) - lumen::Psnr(noisyF, cleanF, 1.0), 5.0);
}

TEST_F(Bm3dProgram, ColourImagesStayColour)
{
    lumen::ImageStack s;
    s.type = lumen::SampleType::UInt8;
    s.info.width = 64;
    s.info.height = 48;
    s.info.channels = 3;
    std::vector<F2DTModel<float>> clean;
    for (int c = 0; c < 3; ++c) {
        clean.push_back(Scene());
        // Shifting channel c by 70 * c modulo 256 makes the three channels differ. A 200 in
        // channel 2 becomes 340 mod 256 = 84.
        for (int i = 0; i < 64 * 48; ++i) clean.back().data[i] = std::fmod(clean.back().data[i] + 70.0f * c, 256.0f);
        const F2DTModel<lumen::uchar> n = Cast<lumen::uchar>(Noisy(clean.back(), 20.0, 255.0));
        lumen::F3DTModel<lumen::uchar> v;
        // One page per channel; the noisy plane's 64 * 48 samples fill it exactly.
        lumen::Resize(v, 64, 48, 1);
        std::copy_n(n.data, 64 * 48, v.data);
        s.u8.push_back(std::move(v));
    }
    const std::string in = (root_ / "colour.png").string();
    lumen::WriteImage(in, s);
    const auto r = Bm3d({in, "20", "colour_out.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const lumen::ImageStack out = lumen::ReadImage((root_ / "colour_out.png").string());
    ASSERT_EQ(out.info.channels, 3);
    const lumen::ImageStack noisy = lumen::ReadImage(in);
    // Each channel must improve by 3 dB, a lower bar than the 5 dB required for grey images.
    for (int c = 0; c < 3; ++c)
        EXPECT_GE(lumen::Psnr(Plane(out, c), clean[static_cast<std::size_t>(c)]) -
                      lumen::Psnr(Plane(noisy, c), clean[static_cast<std::size_t>(c)]), 3.0) << "channel " << c;
}

// One failing call: its arguments, the exit status expected, and a fragment of the single line
// expected on standard error.
struct BadCall {
    std::vector<std::string> args;  // "@in" is the noisy image's path
    int status;
    std::string message;  // expected in the one line on standard error
};

// Reuses the fixture's SetUp, so every case starts with noisy.png already in root_.
class Bm3dProgramErrors : public Bm3dProgram, public ::testing::WithParamInterface<BadCall> {};

TEST_P(Bm3dProgramErrors, OneClearLineAndAFailureStatusAndNoOutput)
{
    const BadCall& c = GetParam();
    // Decoys the cases rely on. "sub" lets "./sub/../noisy.png" resolve to the input; dir.png is a
    // folder where a file is asked for; link.png points at the input; text.png is not an image;
    // flat.png must be refused by the noise estimate.
    fs::create_directories(root_ / "sub");
    fs::create_directories(root_ / "dir.png");
    fs::create_symlink(root_ / "noisy.png", root_ / "link.png");
    lumen_test::WriteBytes((root_ / "text.png").string(), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    lumen::WriteImage((root_ / "flat.png").string(), lumen::MakeImageStack(Cast<lumen::uchar>(lumen_test::Filled(40, 40, 90.0f))));
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(a == "@in" ? noisyPath_ : a);
    const auto before = lumen_test::ReadBytes(noisyPath_);
    const auto r = Bm3d(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Position 0 means the line starts with the program name.
    EXPECT_EQ(r.err.find("bm3d: "), 0u) << r.err;
    ASSERT_FALSE(r.err.empty());
    // The only newline is the last character, so exactly one line was written.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_FALSE(fs::exists(root_ / "out.png"));
    EXPECT_EQ(lumen_test::ReadBytes(noisyPath_), before);  // the input is never touched
    // No temporary file left behind.
    int files = 0;
    for (const auto& e : fs::directory_iterator(root_))
        files += !e.is_symlink() && e.is_regular_file() && e.path().filename() != "run.out" && e.path().filename() != "run.err";
    EXPECT_EQ(files, 3);  // noisy.png, text.png and flat.png
}

// Status 1 marks bad arguments or options, 2 an input that cannot be read or estimated, and 3 an
// output that cannot be written or would overwrite the input. "2,5.1" mixes a comma and a point,
// and "1e999" overflows a double.
INSTANTIATE_TEST_SUITE_P(
    Calls, Bm3dProgramErrors,
    ::testing::Values(BadCall{{}, 1, "usage: bm3d IN SIGMA OUT"}, BadCall{{"@in", "20"}, 1, "usage"},
                      BadCall{{"@in", "20", "out.png", "extra"}, 1, "usage"},
                      BadCall{{"@in", "", "out.png"}, 1, "sigma"}, BadCall{{"@in", "abc", "out.png"}, 1, "sigma 'abc'"},
                      BadCall{{"@in", "20x", "out.png"}, 1, "sigma"}, BadCall{{"@in", "-1", "out.png"}, 1, "sigma"},
                      BadCall{{"@in", "nan", "out.png"}, 1, "sigma"}, BadCall{{"@in", "inf", "out.png"}, 1, "sigma"},
                      BadCall{{"@in", "1e999", "out.png"}, 1, "sigma"}, BadCall{{"@in", "2,5.1", "out.png"}, 1, "sigma"},
                      BadCall{{"missing.png", "20", "out.png"}, 2, "cannot read 'missing.png'"},
                      BadCall{{"text.png", "20", "out.png"}, 2, "cannot read 'text.png'"},
                      BadCall{{"@in", "20", "nofolder/out.png"}, 3, "cannot write 'nofolder/out.png'"},
                      BadCall{{"@in", "20", "out.xyz"}, 3, "unknown extension"},
                      BadCall{{"@in", "20", "dir.png"}, 3, "cannot write 'dir.png'"},
                      BadCall{{"@in", "20", "@in"}, 3, "is the input"},
                      BadCall{{"@in", "20", "./sub/../noisy.png"}, 3, "is the input"},
                      BadCall{{"@in", "20", "link.png"}, 3, "is the input"},
                      BadCall{{"@in", "20", "out.png", "--noise", "poisson"}, 1, "--noise 'poisson'"},
                      BadCall{{"--noise"}, 1, "--noise needs a value"},
                      BadCall{{"@in", "20", "out.png", "--gain", "0"}, 1, "--gain '0'"},
                      BadCall{{"@in", "20", "out.png", "--gain", "2"}, 1, "--gain needs --noise poisson-gaussian"},
                      BadCall{{"--noise", "poisson-gaussian", "@in", "20", "out.png"}, 1, "needs --gain"},
                      BadCall{{"@in", "20", "out.png", "--bogus"}, 1, "unknown option '--bogus'"},
                      BadCall{{"@in", "automatic", "out.png"}, 1, "sigma 'automatic'"},
                      BadCall{{"flat.png", "auto", "out.png"}, 2, "cannot estimate the noise level of 'flat.png'"},
                      BadCall{{"--volume", "flat.png", "auto", "out.png"}, 2, "cannot estimate the noise level"}));

TEST_F(Bm3dProgram, AutoSigmaIsEstimatedPrintedAndUsed)
{
    const auto r = Bm3d({noisyPath_, "auto", "auto.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string prefix = "bm3d: estimated sigma ";
    ASSERT_EQ(r.err.find(prefix), 0u) << r.err;
    // Parses the number after the prefix; stod stops at the first character that cannot belong to
    // it.
    const double s = std::stod(r.err.substr(prefix.size()));
    // The fixture's noise was added with sigma 20, so the estimate must fall within 18..22.
    EXPECT_NEAR(s, 20.0, 2.0);
    const auto noisy = Plane(lumen::ReadImage(noisyPath_));
    EXPECT_GE(lumen::Psnr(Plane(lumen::ReadImage((root_ / "auto.png").string())), clean_) - lumen::Psnr(noisy, clean_), 5.0);
    // The options may come before the arguments; a one-page volume is an image, with a note.
    const auto v = Bm3d({"--volume", noisyPath_, "auto", "vol.png"});
    ASSERT_EQ(v.status, 0) << v.err;
    EXPECT_NE(v.err.find("has one page; it is denoised as an image"), std::string::npos) << v.err;
    EXPECT_EQ(lumen_test::ReadBytes((root_ / "vol.png").string()), lumen_test::ReadBytes((root_ / "auto.png").string()));
}

TEST_F(Bm3dProgram, SigmaZeroCopiesAndSaysSo)
{
    const auto r = Bm3d({noisyPath_, "0", "copy.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("sigma 0: nothing to denoise"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
    const auto in = Plane(lumen::ReadImage(noisyPath_)), out = Plane(lumen::ReadImage((root_ / "copy.png").string()));
    // Plane converts both images to float, so memcmp compares every sample exactly.
    EXPECT_EQ(std::memcmp(in.data, out.data, sizeof(float) * in.W * in.H), 0);
}

TEST_F(Bm3dProgram, PoissonGaussianStacksAsVolumes)
{
    // A 16-bit camera-like stack: gain 2, black level 100, read noise 3.
    std::vector<F2DTModel<float>> pages;
    for (int z = 0; z < 4; ++z) {
        F2DTModel<float> p = Scene(0.3f);
        // Models gain 2 and black level 100. The scene scaled by 0.3 spans 6..66, so the page
        // spans 112..232 before noise.
        for (int i = 0; i < p.W * p.H; ++i) p.data[i] = 100.0f + 2.0f * p.data[i];
        pages.push_back(Noisy(p, 12.0, 65535.0));  // about the noise at the scene's mid level
    }
    lumen::F3DTModel<int> v;
    lumen::Resize(v, 64, 48, 4);
    for (int z = 0; z < 4; ++z)
        for (int i = 0; i < 64 * 48; ++i) v.data[z * 64 * 48 + i] = static_cast<int>(pages[static_cast<std::size_t>(z)].data[i]);
    // Builds a one-page int stack for its metadata, then replaces channel 0 with the four-page
    // volume and sets pages to match.
    lumen::ImageStack st = lumen::MakeImageStack(F2DTModel<int>(64, 48));
    st.i32[0] = v;
    st.info.pages = 4;
    lumen::WriteImage((root_ / "stack.tif").string(), st);
    // Here the options follow the positional arguments.
    const auto r = Bm3d({"stack.tif", "auto", "out.tif", "--volume", "--noise", "poisson-gaussian"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("bm3d: Poisson-Gaussian noise: variance = "), std::string::npos) << r.err;
    const lumen::ImageStack out = lumen::ReadImage((root_ / "out.tif").string());
    EXPECT_EQ(out.info.pages, 4);
    EXPECT_EQ(out.type, lumen::SampleType::Int32);
    const auto g = Bm3d({"stack.tif", "3", "given.tif", "--noise", "poisson-gaussian", "--gain", "2", "--black-level", "100"});
    ASSERT_EQ(g.status, 0) << g.err;
    // This matches 2 * (mean - 100) + 3 * 3 = 2 * mean - 191, from gain 2, black level 100 and
    // sigma 3.
    EXPECT_NE(g.err.find("variance = 2 * mean + -191"), std::string::npos) << g.err;
}

TEST_F(Bm3dProgram, HelpAndVersionGoToStandardOutputWithStatusZero)
{
    const auto help = Bm3d({"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("bm3d IN SIGMA OUT"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Exit status"), std::string::npos) << help.out;
    EXPECT_TRUE(help.err.empty()) << help.err;

    const auto version = Bm3d({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "bm3d (lumen) " LUMEN_PROJECT_VERSION "\n");
    EXPECT_TRUE(version.err.empty()) << version.err;

    // Among the arguments of a run, it answers and runs nothing.
    const auto mixed = Bm3d({noisyPath_, "20", "out.png", "--version"});
    EXPECT_EQ(mixed.status, 0) << mixed.err;
    EXPECT_EQ(mixed.out, version.out);
    EXPECT_FALSE(fs::exists(root_ / "out.png"));
}

TEST_F(Bm3dProgram, UnwritableOutputFolderFailsWithoutTouchingIt)
{
    // Skipped as root, since the folder permission would not stop the write.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::create_directories(root_ / "locked");
    // Read and search only: the folder can be listed but not written to.
    fs::permissions(root_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const auto r = Bm3d({noisyPath_, "20", "locked/out.png"});
    // Permissions are restored before any check, so the temporary folder can still be removed if
    // an expectation fails.
    fs::permissions(root_ / "locked", fs::perms::owner_all);
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(root_ / "locked"));
}

// Runs bm3d on two threads in a child whose address space is limited to
// `bytes`; standard error goes to the returned result.
lumen_test::RunResult Bm3dWithMemoryLimit(const std::vector<std::string>& args, const fs::path& cwd, rlim_t bytes)
{
    // Standard error goes to a file in cwd rather than a pipe, and the file is read back after the
    // child exits.
    const fs::path errFile = cwd / "limited.err";
    std::vector<std::string> all{"bm3d"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into `all`, and both are built before fork, so the child only uses ready
    // pointers. The array ends with nullptr, as execv requires.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 126 marks a failure to set up the child and 127 an execv that returned, so neither can
        // be mistaken for bm3d's own statuses 0..3.
        if (fd < 0 || ::dup2(fd, 2) < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::setenv("LUMEN_NUM_THREADS", "2", 1);
        // RLIMIT_AS caps the whole address space, and setting soft and hard limits alike stops
        // bm3d from raising it back. The thread count is set first, so the limit meets a
        // two-thread run.
        const rlimit lim{bytes, bytes};
        if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(126);
        ::execv(LUMEN_BM3D, argv.data());
        ::_exit(127);
    }
    lumen_test::RunResult r;
    int st = 0;
    // If fork or waitpid fails, r is returned with started never set, which the caller asserts on.
    if (pid < 0 || ::waitpid(pid, &st, 0) != pid) return r;
    r.started = true;
    // Exit statuses 0..255 pass through signed char, so 255 reads as -1. A child killed by a
    // signal leaves status as RunResult initialises it.
    if (WIFEXITED(st)) r.status = static_cast<signed char>(WEXITSTATUS(st));
    r.err = lumen_test::ReadText(errFile);
    return r;
}

// With too little memory for the denoiser's work (but enough to start and
// read the image), bm3d ends with one line and status 1, writing nothing.
TEST_F(Bm3dProgram, RunningOutOfMemoryFailsCleanly)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit";
#endif
    // A 1024 by 1024 checkerboard of 8-pixel squares: (x, y) = (8, 0) gives (1 + 0) % 2 = 1, so
    // the value is 200.
    F2DTModel<float> big(1024, 1024);
    for (int y = 0; y < big.H; ++y)
        for (int x = 0; x < big.W; ++x) big(y, x) = static_cast<float>((x / 8 + y / 8) % 2 ? 200 : 40);
    const std::string bigPath = (root_ / "big.png").string();
    lumen::WriteImage(bigPath, lumen::MakeImageStack(Cast<lumen::uchar>(Noisy(big, 20.0, 255.0))));
    // About 60 MB of address space are needed to denoise it with two threads;
    // the program starts and reads it in less than 24 MB.
    const auto r = Bm3dWithMemoryLimit({bigPath, "20", "out.png"}, root_, 40u << 20);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.find("bm3d: "), 0u) << r.err;
    EXPECT_NE(r.err.find("out of memory"), std::string::npos) << r.err;
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_FALSE(fs::exists(root_ / "out.png"));
    // The same call with no limit succeeds.
    EXPECT_EQ(Bm3d({bigPath, "20", "out.png"}).status, 0);
    EXPECT_TRUE(fs::exists(root_ / "out.png"));
}

// The main job: the launcher reads its parameter file and runs bm3d, which
// lies beside it, on images named relative to bm3d's folder.
TEST_F(Bm3dProgram, LauncherRunsBm3dThroughARealParameterFile)
{
    const fs::path app = root_ / "my app";  // a folder name with a space
    fs::create_directories(app);
    // The launcher and bm3d sit side by side in the folder whose name has a space, with the input
    // beside them, because the parameter file names images relative to that folder.
    fs::copy_file(LUMEN_BM3DLAUNCHER, app / "bm3dlauncher");
    fs::copy_file(LUMEN_BM3D, app / "bm3d");
    fs::copy_file(noisyPath_, app / "noisy.png");
    {
        std::ofstream par(app / "bm3dlauncherPAR.xml");
        // The sigma "20,0" uses a decimal comma; fnBM3D gives the absolute path of the bm3d copy.
        par << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<BM3D>\n  <IN Value=\"noisy.png\"/>\n"
               "  <OUT Value=\"denoised.png\"/>\n  <OUTPREV Value=\"previous.png\"/>\n  <sigma Value=\"20,0\"/>\n"
               "  <fnBM3D Value=\""
            << (app / "bm3d").string() << "\"/>\n</BM3D>\n";
    }
    const std::string exe = (app / "bm3dlauncher").string();
    // argv[0] is the launcher's full path inside the folder whose name has a space.
    const auto r = lumen_test::RunProgram(exe, exe, {}, root_, root_);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "BM3D in progress.\nOperation completed.\n");
    EXPECT_EQ(r.err, "");
    // The output lands in app, beside bm3d, not in the working folder.
    ASSERT_TRUE(fs::exists(app / "denoised.png"));
    const auto out = Plane(lumen::ReadImage((app / "denoised.png").string()));
    const auto noisy = Plane(lumen::ReadImage(noisyPath_));
    EXPECT_GE(lumen::Psnr(out, clean_) - lumen::Psnr(noisy, clean_), 5.0);

    // sigma "auto" reaches bm3d as written: the estimate is bm3d's line on the console.
    {
        // std::ios::trunc replaces the whole file; only OUT and sigma change.
        std::ofstream par(app / "bm3dlauncherPAR.xml", std::ios::trunc);
        par << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<BM3D>\n  <IN Value=\"noisy.png\"/>\n"
               "  <OUT Value=\"auto.png\"/>\n  <OUTPREV Value=\"previous.png\"/>\n  <sigma Value=\"auto\"/>\n"
               "  <fnBM3D Value=\""
            << (app / "bm3d").string() << "\"/>\n</BM3D>\n";
    }
    const auto a = lumen_test::RunProgram(exe, exe, {}, root_, root_);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, "BM3D in progress.\nOperation completed.\n");
    // The launcher's standard error carries bm3d's estimate line unchanged, while its standard
    // output stays the launcher's two lines.
    EXPECT_EQ(a.err.find("bm3d: estimated sigma "), 0u) << a.err;
    ASSERT_TRUE(fs::exists(app / "auto.png"));
    EXPECT_GE(lumen::Psnr(Plane(lumen::ReadImage((app / "auto.png").string())), clean_) - lumen::Psnr(noisy, clean_), 5.0);
}

} // namespace
