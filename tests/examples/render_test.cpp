/*
 * Runs the built render example on sample TIFF files and checks its output: the ten PNG views of a
 * 16-bit image, two of them compared plane by plane with pictures the library builds from the same
 * file, the three axis views of a five-page volume, and failure on a nonexistent input.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "lumen/lumen.hpp"
#include "image_fixtures.hpp"
#include "lumen_test_support.hpp"

using namespace lumen;
namespace fs = std::filesystem;

namespace {

#ifdef LUMEN_RENDER_EXAMPLE
// Quotes the example's path, appends the already quoted arguments and discards all output; returns
// the exit status for a normal exit and -1 otherwise.
int RunRender(const std::string& args)
{
    std::string cmd = "\"";
    cmd.append(LUMEN_RENDER_EXAMPLE).append("\" ").append(args).append(" > /dev/null 2>&1");
    const int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string Q(const fs::path& p)
{
    std::string q = "\"";
    q.append(p.string()).append("\"");
    return q;
}

// The decoded picture's first three bytes of each pixel against the planes.
void ExpectPicture(const fs::path& fn, const F2DTModel<uchar>& R, const F2DTModel<uchar>& G,
                   const F2DTModel<uchar>& B)
{
    // Only the three colour planes are compared; M and isrgb are filled but not checked, and a
    // size mismatch stops before any values are read.
    F2DTModel<uchar> M, PR, PG, PB;
    bool isrgb = false;
    ASSERT_TRUE(BitmapToF2UC(fn.string(), M, PR, PG, PB, isrgb)) << fn;
    ASSERT_EQ(PR.W, R.W) << fn;
    ASSERT_EQ(PR.H, R.H) << fn;
    EXPECT_EQ(lumen_test::Values(PR), lumen_test::Values(R)) << fn;
    EXPECT_EQ(lumen_test::Values(PG), lumen_test::Values(G)) << fn;
    EXPECT_EQ(lumen_test::Values(PB), lumen_test::Values(B)) << fn;
}

TEST(RenderExample, WritesTheBuffersOfA16BitImage)
{
    lumen_test::TempDir dir;
    const std::string src = std::string(LUMEN_TEST_DATA_DIR) + "/tiff/grey16.tif";
    ASSERT_EQ(RunRender(Q(src).append(" ").append(Q(dir.path() / "out"))), 0);
    for (const char* name : {"ramp_grey", "ramp_grey_inv", "ramp_glow", "ramp_glow_inv", "ramp_jet", "ramp_jet_inv",
                             "ramp_cyclic", "pan_zoom", "plain", "adaptive"})
        EXPECT_TRUE(fs::is_regular_file(dir.path() / "out" / (std::string(name) + ".png"))) << name;

    // The pictures are the toolkit's buffers for the views the program states.
    F2DTModel<uchar> IM, IR, IG, IB;
    F2DTModel<int> II;
    F2DTModel<float> IF;
    F3DTModel<uchar> V, VR, VG, VB;
    F3DTModel<int> VI;
    F3DTModel<float> VF;
    int code = 0;
    // The loader must report code 201, which is passed unchanged to both display calls.
    ASSERT_TRUE(TiffToFDA(src, IM, IR, IG, IB, II, IF, V, VI, VF, VR, VG, VB, code));
    ASSERT_EQ(code, 201);
    const int W = IR.W, H = IR.H;
    cLUT jet;
    jet.DefineLUT(LUTJet);
    F2DTModel<uchar> R, G, B;
    // The requested size is W × fit by H × fit, so the larger side asks for 160 pixels: with a
    // larger side of 320, fit is 0.5.
    const double fit = 160.0 / std::max(W, H);
    F2UCPourAffichage(code, IR, IG, IB, IM, II, IF, F2DTModel<double>(), F2DTModel<CompX>(), R, G, B,
                      static_cast<int>(W * fit), static_cast<int>(H * fit), jet, 0, 0, fit, fit, 1, false, false,
                      0.01);
    ExpectPicture(dir.path() / "out" / "ramp_jet.png", R, G, B);
    cLUT grey;
    grey.DefineLUT(LUTGrey);
    const double s = 512.0 / std::max(W, H);
    // Unlike the jet view, this one asks for a fixed 256 × 256 picture at scale 512 over the
    // larger side, offset by minus half the scaled width and minus a quarter of the scaled height,
    // with the second flag set.
    F2UCPourAffichage(code, IR, IG, IB, IM, II, IF, F2DTModel<double>(), F2DTModel<CompX>(), R, G, B, 256, 256, grey,
                      -static_cast<int>(W * s / 2), -static_cast<int>(H * s / 4), s, s, 1, false, true, 0.01);
    ExpectPicture(dir.path() / "out" / "adaptive.png", R, G, B);
}

TEST(RenderExample, WritesThreeAxesOfAVolumeAndRefusesAMissingFile)
{
    lumen_test::TempDir dir;
    const std::string src = std::string(LUMEN_TEST_DATA_DIR) + "/tiff/grey16_5pages.tif";
    ASSERT_EQ(RunRender(Q(src).append(" ").append(Q(dir.path() / "vol"))), 0);
    for (int axe = 0; axe < 3; ++axe) {
        const fs::path fn = dir.path() / "vol" / ("axis" + std::to_string(axe) + ".png");
        const auto bmp = GetBitmap(fn.string());
        ASSERT_TRUE(bmp.has_value()) << fn;
        EXPECT_EQ(std::max(bmp->Width, bmp->Height), 200) << fn;  // the plane fitted into 200 pixels
    }
    // A nonexistent input must give a nonzero status and leave no axis0.png in the requested
    // directory.
    EXPECT_NE(RunRender(Q(dir.path() / "missing.tif").append(" ").append(Q(dir.path() / "none"))), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "none" / "axis0.png"));
}
#else
TEST(RenderExample, NotBuilt) { GTEST_SKIP() << "examples are not built (LUMEN_BUILD_EXAMPLES=OFF)"; }
#endif

} // namespace
