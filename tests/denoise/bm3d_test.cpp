// BM3D on small synthetic images: flat images stay flat, noise goes down by a
// fixed margin, results do not depend on the thread count or on how many tiles
// are held at once, nor PSNR on the data's scale; worker failures reach the
// caller; bad input is refused.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "lumen/denoise/bm3d.hpp"
#include "lumen/denoise/detail/bm3d_run.hpp"
#include "lumen/denoise/noise.hpp"
#include "image_fixtures.hpp"

namespace {

using lumen::F2DTModel;

F2DTModel<float> Flat(int W, int H, float v) { return lumen_test::Filled(W, H, v); }

// Shapes on a gradient: edges, a disc, stripes and flat areas.
F2DTModel<float> Scene(int W, int H, int variant = 0)
{
    F2DTModel<float> I(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float v = 60.0f + 1.5f * static_cast<float>(x + variant * y);
            if (x > W / 4 && x < W / 2 && y > H / 5 && y < H / 2) v = 200.0f - 40.0f * variant;
            const float dx = static_cast<float>(x - 3 * W / 4), dy = static_cast<float>(y - 2 * H / 3);
            if (dx * dx + dy * dy < static_cast<float>(W * W) / 49.0f) v = 30.0f + 20.0f * variant;
            if (y > 3 * H / 4 && (x / 4) % 2 == 0) v += 50.0f;
            I(y, x) = v;
        }
    return I;
}

double MaxAbsDiff(const F2DTModel<float>& a, float v)
{
    double m = 0;
    for (int i = 0; i < a.W * a.H; ++i) m = std::max(m, std::fabs(static_cast<double>(a.data[i]) - v));
    return m;
}

struct FlatCase {
    int W, H;
    float level, sigma;
};

class FlatImage : public ::testing::TestWithParam<FlatCase> {};

TEST_P(FlatImage, StaysFlat)
{
    const FlatCase c = GetParam();
    const F2DTModel<float> I = Flat(c.W, c.H, c.level);
    F2DTModel<float> R;
    lumen::Bm3dOptions opt;
    opt.sigma = c.sigma;
    ASSERT_TRUE(lumen::Bm3dDenoise(I, R, opt));
    ASSERT_EQ(R.W, c.W);
    ASSERT_EQ(R.H, c.H);
    EXPECT_LT(MaxAbsDiff(R, c.level), 1e-3 * std::max(1.0f, c.level));
}

// Sizes that are not multiples of the step, images smaller than a block, the
// high-noise parameters, and a level far below the threshold.
INSTANTIATE_TEST_SUITE_P(Cases, FlatImage,
                         ::testing::Values(FlatCase{40, 33, 100.0f, 20.0f}, FlatCase{17, 9, 3.0f, 25.0f},
                                           FlatCase{5, 3, 250.0f, 10.0f}, FlatCase{1, 1, 42.0f, 30.0f},
                                           FlatCase{45, 38, 80.0f, 60.0f}, FlatCase{30, 30, 0.5f, 50.0f}));

TEST(Bm3d, NoisyFlatImageComesBackWithinOneLevel)
{
    for (float sigma : {10.0f, 25.0f, 45.0f}) {
        F2DTModel<float> I = Flat(128, 128, 128.0f);
        lumen::AddGaussianNoise(I, sigma, 11);
        F2DTModel<float> R;
        lumen::Bm3dOptions opt;
        opt.sigma = sigma;
        ASSERT_TRUE(lumen::Bm3dDenoise(I, R, opt));
        // The level is kept to within one grey level (the filter adds no bias to
        // the noise's own mean), and what is left of the noise is a small fraction of it.
        double sum = 0, sum2 = 0, noisySum = 0;
        for (int i = 0; i < R.W * R.H; ++i) {
            const double e = static_cast<double>(R.data[i]) - 128.0;
            sum += e;
            sum2 += e * e;
            noisySum += static_cast<double>(I.data[i]) - 128.0;
        }
        const double n = R.W * R.H;
        EXPECT_LE(std::fabs(sum / n), 1.0) << "sigma " << sigma;
        EXPECT_LE(std::fabs(sum / n - noisySum / n), 0.25) << "sigma " << sigma;
        EXPECT_LE(std::sqrt(sum2 / n), sigma / 8.0) << "sigma " << sigma;
    }
}

TEST(Bm3d, ClippedNoiseNearBlackIsTakenBackToItsLevelWhenAskedFor)
{
    // Noise clipped at 0 lifts a dark level; the clipped option removes that bias.
    const float level = 15.0f, sigma = 40.0f;
    F2DTModel<float> I = Flat(96, 96, level);
    lumen::AddGaussianNoise(I, sigma, 21);
    for (int i = 0; i < I.W * I.H; ++i) I.data[i] = std::clamp(std::round(I.data[i]), 0.0f, 255.0f);
    auto meanOf = [](const F2DTModel<float>& R) {
        double s = 0;
        for (int i = 0; i < R.W * R.H; ++i) s += R.data[i];
        return s / (R.W * R.H);
    };
    auto rmsError = [&](const F2DTModel<float>& R) {
        double s = 0;
        for (int i = 0; i < R.W * R.H; ++i) s += (R.data[i] - level) * (R.data[i] - level);
        return std::sqrt(s / (R.W * R.H));
    };
    lumen::Bm3dOptions opt;
    opt.sigma = sigma;
    F2DTModel<float> plain, unclipped;
    ASSERT_TRUE(lumen::Bm3dDenoise(I, plain, opt));
    opt.clipped = true;
    ASSERT_TRUE(lumen::Bm3dDenoise(I, unclipped, opt));
    EXPECT_GT(meanOf(plain) - level, 5.0);
    EXPECT_NEAR(meanOf(unclipped), level, 2.0);
    EXPECT_LT(rmsError(unclipped), 0.5 * rmsError(plain)) << rmsError(unclipped) << " vs " << rmsError(plain);
}

struct GainCase {
    float sigma;
    double minGain;  // dB over the noisy image
    lumen::Bm3dProfile profile;
};

class NoisyScene : public ::testing::TestWithParam<GainCase> {};

TEST_P(NoisyScene, PsnrImprovesByAFixedMargin)
{
    const GainCase c = GetParam();
    const F2DTModel<float> clean = Scene(96, 80);
    F2DTModel<float> noisy = clean;
    lumen::AddGaussianNoise(noisy, c.sigma, 5);
    F2DTModel<float> R;
    lumen::Bm3dOptions opt;
    opt.sigma = c.sigma;
    opt.profile = c.profile;
    ASSERT_TRUE(lumen::Bm3dDenoise(noisy, R, opt));
    const double before = lumen::Psnr(noisy, clean), after = lumen::Psnr(R, clean);
    EXPECT_GE(after - before, c.minGain) << "noisy " << before << " dB, denoised " << after << " dB";
}

INSTANTIATE_TEST_SUITE_P(Levels, NoisyScene,
                         ::testing::Values(GainCase{15.0f, 10.0, lumen::Bm3dProfile::Normal},
                                           GainCase{30.0f, 11.0, lumen::Bm3dProfile::Normal},
                                           GainCase{60.0f, 12.0, lumen::Bm3dProfile::Normal},
                                           GainCase{30.0f, 10.5, lumen::Bm3dProfile::Fast}));

TEST(Bm3d, ColourImagePsnrImprovesOnEveryChannel)
{
    const F2DTModel<float> r = Scene(80, 64, 0), g = Scene(80, 64, 1), b = Scene(80, 64, 2);
    F2DTModel<float> nr = r, ng = g, nb = b;
    lumen::AddGaussianNoise(nr, 25.0, 1);
    lumen::AddGaussianNoise(ng, 25.0, 2);
    lumen::AddGaussianNoise(nb, 25.0, 3);
    F2DTModel<float> R, G, B;
    lumen::Bm3dOptions opt;
    opt.sigma = 25.0f;
    ASSERT_TRUE(lumen::Bm3dDenoiseColour(nr, ng, nb, R, G, B, opt));
    EXPECT_GE(lumen::Psnr(R, r) - lumen::Psnr(nr, r), 8.0);
    EXPECT_GE(lumen::Psnr(G, g) - lumen::Psnr(ng, g), 8.0);
    EXPECT_GE(lumen::Psnr(B, b) - lumen::Psnr(nb, b), 8.0);
}

TEST(Bm3d, ColourTransformRoundTripsAFlatColour)
{
    const F2DTModel<float> r = Flat(20, 20, 200.0f), g = Flat(20, 20, 50.0f), b = Flat(20, 20, 120.0f);
    F2DTModel<float> R, G, B;
    lumen::Bm3dOptions opt;
    opt.sigma = 20.0f;
    ASSERT_TRUE(lumen::Bm3dDenoiseColour(r, g, b, R, G, B, opt));
    EXPECT_LT(MaxAbsDiff(R, 200.0f), 0.05);
    EXPECT_LT(MaxAbsDiff(G, 50.0f), 0.05);
    EXPECT_LT(MaxAbsDiff(B, 120.0f), 0.05);
}

TEST(Bm3d, SameBitsForEveryThreadCount)
{
    for (float sigma : {20.0f, 50.0f}) {
        F2DTModel<float> noisy = Scene(150, 120);
        lumen::AddGaussianNoise(noisy, sigma, 9);
        lumen::Bm3dOptions opt;
        opt.sigma = sigma;
        opt.threads = 1;
        F2DTModel<float> one;
        ASSERT_TRUE(lumen::Bm3dDenoise(noisy, one, opt));
        for (int t : {2, 7}) {
            opt.threads = t;
            F2DTModel<float> many;
            ASSERT_TRUE(lumen::Bm3dDenoise(noisy, many, opt));
            int differ = 0;
            for (int i = 0; i < noisy.W * noisy.H; ++i) differ += std::memcmp(&one.data[i], &many.data[i], sizeof(float)) != 0;
            EXPECT_EQ(differ, 0) << t << " threads, sigma " << sigma;
        }
    }
}

int DifferingSamples(const F2DTModel<float>& a, const F2DTModel<float>& b)
{
    if (a.W != b.W || a.H != b.H) return -1;
    int differ = 0;
    for (int i = 0; i < a.W * a.H; ++i) differ += std::memcmp(&a.data[i], &b.data[i], sizeof(float)) != 0;
    return differ;
}

// Tiles held one at a time, a few at a time, or all at once (the whole-image
// run) give the same bits, on an image of several tiles in both directions,
// for both parameter sets and both profiles.
TEST(Bm3d, TilesInFlightDoNotChangeTheResult)
{
    struct Case {
        float sigma;
        lumen::Bm3dProfile profile;
    };
    for (const Case c : {Case{20.0f, lumen::Bm3dProfile::Normal}, Case{50.0f, lumen::Bm3dProfile::Normal},
                         Case{25.0f, lumen::Bm3dProfile::Fast}}) {
        F2DTModel<float> noisy = Scene(260, 200, 1);
        lumen::AddGaussianNoise(noisy, c.sigma, 13);
        lumen::Bm3dOptions opt;
        opt.sigma = c.sigma;
        opt.profile = c.profile;
        opt.threads = 2;
        F2DTModel<float> whole;
        lumen::detail::Bm3dRun all;
        all.tilesInFlight = 1 << 20;
        ASSERT_TRUE(lumen::detail::Bm3dDenoiseRun(noisy, whole, opt, all));
        for (int inFlight : {1, 3}) {
            lumen::detail::Bm3dRun run;
            run.tilesInFlight = inFlight;
            F2DTModel<float> R;
            ASSERT_TRUE(lumen::detail::Bm3dDenoiseRun(noisy, R, opt, run));
            EXPECT_EQ(DifferingSamples(R, whole), 0) << inFlight << " tiles at once, sigma " << c.sigma;
        }
        EXPECT_GE(lumen::Psnr(whole, Scene(260, 200, 1)) - lumen::Psnr(noisy, Scene(260, 200, 1)), 8.0);
    }
}

// The same image and noise as 8-bit values (clipped to 0..255), as 16-bit
// values (x 257, clipped to 0..65535) and as float values in 0..1: the same
// PSNR on a common scale, at low and high noise levels, whether the
// denoiser is told of the clipping (and given the range) or not.
TEST(Bm3d, SamePsnrAtEveryScale)
{
    for (bool clipped : {true, false})
        for (float sigma : {15.0f, 30.0f, 50.0f}) {
            const F2DTModel<float> clean = Scene(96, 80);
            F2DTModel<float> noisy = clean;
            lumen::AddGaussianNoise(noisy, sigma, 17);
            for (int i = 0; i < noisy.W * noisy.H; ++i) noisy.data[i] = std::clamp(std::round(noisy.data[i]), 0.0f, 255.0f);
            double psnr[3];
            for (int s = 0; s < 3; ++s) {
                const float k = s == 0 ? 1.0f : s == 1 ? 257.0f : 1.0f / 255.0f;
                F2DTModel<float> in = noisy, R;
                for (int i = 0; i < in.W * in.H; ++i) in.data[i] *= k;
                lumen::Bm3dOptions opt;
                opt.sigma = sigma * k;
                opt.clipped = clipped;
                opt.clip_high = 255.0f * k;
                ASSERT_TRUE(lumen::Bm3dDenoise(in, R, opt));
                for (int i = 0; i < R.W * R.H; ++i) R.data[i] /= k;
                psnr[s] = lumen::Psnr(R, clean);
            }
            EXPECT_NEAR(psnr[1], psnr[0], 0.15) << "16-bit, sigma " << sigma << ", clipped " << clipped;
            EXPECT_NEAR(psnr[2], psnr[0], 0.15) << "float, sigma " << sigma << ", clipped " << clipped;
            EXPECT_GE(psnr[0] - lumen::Psnr(noisy, clean), 5.0) << "sigma " << sigma;
        }
}

// An allocation failure in a worker thread, in either step, reaches the
// caller as std::bad_alloc and leaves the output untouched.
TEST(Bm3d, AllocationFailureInAWorkerReachesTheCaller)
{
    F2DTModel<float> noisy = Scene(300, 200);
    lumen::AddGaussianNoise(noisy, 20.0, 8);
    lumen::Bm3dOptions opt;
    opt.sigma = 20.0f;
    for (int threads : {1, 2, 7})
        for (int tile : {0, 3, 8}) {  // 6 tiles a step at this size and noise level
            opt.threads = threads;
            lumen::detail::Bm3dRun run;
            run.failAtTile = tile;
            F2DTModel<float> R = Flat(3, 2, 9.0f);
            EXPECT_THROW(lumen::detail::Bm3dDenoiseRun(noisy, R, opt, run), std::bad_alloc)
                << threads << " threads, tile " << tile;
            EXPECT_EQ(R.W, 3);
            EXPECT_EQ(R.data[0], 9.0f);
        }
    // The same call without the failure succeeds.
    F2DTModel<float> R;
    EXPECT_TRUE(lumen::detail::Bm3dDenoiseRun(noisy, R, opt, lumen::detail::Bm3dRun{}));
}

TEST(Bm3d, DenoisesInPlaceAndReportsProgressUpToTheEnd)
{
    F2DTModel<float> noisy = Scene(64, 64);
    lumen::AddGaussianNoise(noisy, 20.0, 4);
    F2DTModel<float> expected;
    lumen::Bm3dOptions opt;
    opt.sigma = 20.0f;
    ASSERT_TRUE(lumen::Bm3dDenoise(noisy, expected, opt));
    std::vector<float> seen;
    opt.progress = [&](float f) { seen.push_back(f); };
    ASSERT_TRUE(lumen::Bm3dDenoise(noisy, noisy, opt));
    for (int i = 0; i < noisy.W * noisy.H; ++i) ASSERT_EQ(noisy.data[i], expected.data[i]) << i;
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
}

TEST(Bm3d, ZeroSigmaReturnsTheInput)
{
    F2DTModel<float> noisy = Scene(30, 20);
    lumen::AddGaussianNoise(noisy, 10.0, 4);
    F2DTModel<float> R;
    lumen::Bm3dOptions opt;
    opt.sigma = 0.0f;
    ASSERT_TRUE(lumen::Bm3dDenoise(noisy, R, opt));
    EXPECT_EQ(lumen::Psnr(R, noisy), std::numeric_limits<double>::infinity());
}

TEST(Bm3d, BadSigmaOrImagesAreRefusedWithOutputsUntouched)
{
    const F2DTModel<float> I = Scene(20, 20);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (float sigma : {-1.0f, nan, inf, -inf}) {
        F2DTModel<float> R = Flat(3, 2, 9.0f), G = Flat(3, 2, 9.0f), B = Flat(3, 2, 9.0f);
        lumen::Bm3dOptions opt;
        opt.sigma = sigma;
        EXPECT_FALSE(lumen::Bm3dDenoise(I, R, opt)) << sigma;
        EXPECT_FALSE(lumen::Bm3dDenoiseColour(I, I, I, R, G, B, opt)) << sigma;
        EXPECT_EQ(R.W, 3);
        EXPECT_EQ(R.data[0], 9.0f);
        EXPECT_EQ(G.data[5], 9.0f);
    }
    lumen::Bm3dOptions opt;
    F2DTModel<float> empty;
    lumen::Resize(empty, 0, 0);
    F2DTModel<float> R = Flat(3, 2, 9.0f), G = R, B = R;
    EXPECT_FALSE(lumen::Bm3dDenoise(empty, R, opt));
    EXPECT_FALSE(lumen::Bm3dDenoiseColour(I, empty, I, R, G, B, opt));
    EXPECT_FALSE(lumen::Bm3dDenoiseColour(I, I, Scene(20, 21), R, G, B, opt));
    EXPECT_EQ(R.W, 3);
    EXPECT_EQ(R.data[0], 9.0f);
}

} // namespace
