// The noise level estimate on synthetic images of known sigma (flat, gradient,
// textured; clipped 8-bit and unclipped float), its refusals, and the
// Poisson–Gaussian fit recovering both parameters.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lumen/core/threads.hpp"
#include "lumen/denoise/noise.hpp"
#include "lumen/denoise/noise_estimation.hpp"

namespace {

using lumen::F2DTModel;

enum class Kind { Flat, Gradient, Texture };

// Clean images of 128 x 128 on 0..255.
F2DTModel<float> Clean(Kind kind, float level = 128.0f)
{
    F2DTModel<float> I(128, 128);
    for (int y = 0; y < I.H; ++y)
        for (int x = 0; x < I.W; ++x) {
            float v = level;
            if (kind == Kind::Gradient) v = 20.0f + 1.6f * static_cast<float>(x) - 0.3f * static_cast<float>(y) + 40.0f;
            if (kind == Kind::Texture)  // stripes and checks of several periods: strong texture in every patch
                v = level + 40.0f * std::sin(0.9f * static_cast<float>(x)) * std::cos(0.45f * static_cast<float>(y)) +
                    30.0f * static_cast<float>(((x / 3) + (y / 5)) % 2);
            I(y, x) = v;
        }
    return I;
}

F2DTModel<float> WithNoise(const F2DTModel<float>& clean, double sigma, std::uint64_t seed)
{
    F2DTModel<float> n = clean;
    lumen::AddGaussianNoise(n, sigma, seed);
    return n;
}

F2DTModel<lumen::uchar> To8Bit(const F2DTModel<float>& I)
{
    F2DTModel<lumen::uchar> R(I.W, I.H);
    for (int i = 0; i < I.W * I.H; ++i) R.data[i] = static_cast<lumen::uchar>(std::clamp(std::round(I.data[i]), 0.0f, 255.0f));
    return R;
}

struct Case {
    Kind kind;
    double sigma;
    const char* name;
};

class KnownSigma : public ::testing::TestWithParam<Case> {};

TEST_P(KnownSigma, FloatAndClipped8BitWithinTolerance)
{
    const Case c = GetParam();
    const F2DTModel<float> noisy = WithNoise(Clean(c.kind), c.sigma, 11);
    const double tol = std::max(0.08 * c.sigma, 0.5);
    EXPECT_NEAR(lumen::EstimateNoiseSigma(noisy), c.sigma, tol) << c.name << " float";
    // 8 bits: rounded (a variance of 1/12 more) and clipped at 0 and 255.
    const double expected8 = std::sqrt(c.sigma * c.sigma + 1.0 / 12.0);
    EXPECT_NEAR(lumen::EstimateNoiseSigma(To8Bit(noisy)), expected8, std::max(0.1 * c.sigma, 0.5)) << c.name << " 8-bit";
}

INSTANTIATE_TEST_SUITE_P(Images, KnownSigma,
                         ::testing::Values(Case{Kind::Flat, 2.0, "flat"}, Case{Kind::Flat, 30.0, "flat"},
                                           Case{Kind::Gradient, 5.0, "gradient"}, Case{Kind::Gradient, 40.0, "gradient"},
                                           Case{Kind::Texture, 5.0, "texture"}, Case{Kind::Texture, 20.0, "texture"}),
                         [](const auto& info) { return std::string(info.param.name) + std::to_string(static_cast<int>(info.param.sigma)); });

TEST(NoiseEstimation, ClippingIsCorrectedNearTheEndsOfTheRange)
{
    // A dark image: at sigma 40 a large part of the noise is clipped at 0.
    const F2DTModel<float> noisy = WithNoise(Clean(Kind::Flat, 25.0f), 40.0, 5);
    const F2DTModel<lumen::uchar> clipped = To8Bit(noisy);
    lumen::NoiseEstimateOptions none;
    none.clip_low = -1e9;  // a range the data never reach: no correction
    none.clip_high = 1e9;
    const double raw = lumen::EstimateNoiseSigma(clipped, none);
    const double corrected = lumen::EstimateNoiseSigma(clipped);
    EXPECT_LT(raw, 0.8 * 40.0);
    EXPECT_NEAR(corrected, 40.0, 4.0);
}

TEST(NoiseEstimation, ScaleFollowsTheData)
{
    // 16-bit-like data: the same image times 200 has 200 times the sigma.
    F2DTModel<float> I = WithNoise(Clean(Kind::Gradient), 3.0, 2);
    F2DTModel<int> big(I.W, I.H);
    for (int i = 0; i < I.W * I.H; ++i) big.data[i] = static_cast<int>(std::lround(I.data[i] * 200.0f));
    EXPECT_NEAR(lumen::EstimateNoiseSigma(big), 600.0, 45.0);
}

TEST(NoiseEstimation, TooSmallOrFlatGivesNaN)
{
    EXPECT_TRUE(std::isnan(lumen::EstimateNoiseSigma(F2DTModel<float>(20, 20))));
    F2DTModel<lumen::uchar> flat(64, 64);
    std::fill(flat.data, flat.data + 64 * 64, lumen::uchar{77});
    EXPECT_TRUE(std::isnan(lumen::EstimateNoiseSigma(flat)));
    lumen::F3DTModel<float> v;
    lumen::Resize(v, 64, 64, 2);
    EXPECT_TRUE(std::isnan(lumen::EstimateNoiseSigma(v, 2)));
}

TEST(NoiseEstimation, PagesAndWholeStacksAndAnyThreadCount)
{
    lumen::F3DTModel<double> v;
    lumen::Resize(v, 128, 128, 3);
    const double sigmas[3] = {4.0, 12.0, 8.0};
    auto fill = [&](const double* s) {
        for (int z = 0; z < 3; ++z) {
            const F2DTModel<float> p = WithNoise(Clean(Kind::Gradient), s[z], 20 + z);
            std::copy(p.data, p.data + 128 * 128, v.data + z * 128 * 128);
        }
    };
    fill(sigmas);
    for (int z = 0; z < 3; ++z) EXPECT_NEAR(lumen::EstimateNoiseSigma(v, z), sigmas[z], 0.08 * sigmas[z]) << z;
    // One noise level over all pages.
    const double same[3] = {7.0, 7.0, 7.0};
    fill(same);
    const double all = lumen::EstimateNoiseSigmaVolume(v);
    EXPECT_NEAR(all, 7.0, 0.3);
    lumen::SetNumThreads(1);
    const double one = lumen::EstimateNoiseSigmaVolume(v);
    lumen::SetNumThreads(3);
    const double three = lumen::EstimateNoiseSigmaVolume(v);
    lumen::SetNumThreads(0);
    EXPECT_EQ(one, all);
    EXPECT_EQ(three, all);
}

// Colour channels: the first three channels' variances are averaged (a fourth,
// alpha, is left out); a grey image is its one channel; no channels is NaN.
TEST(NoiseEstimation, ChannelsAverageTheColourVariances)
{
    const double sigmas[4] = {4.0, 8.0, 12.0, 60.0};
    std::vector<lumen::F3DTModel<float>> ch(4);
    for (int c = 0; c < 4; ++c) {
        lumen::Resize(ch[c], 128, 128, 2);
        for (int z = 0; z < 2; ++z) {
            const F2DTModel<float> p = WithNoise(Clean(Kind::Gradient), sigmas[c], 40 + 2 * c + z);
            std::copy(p.data, p.data + 128 * 128, ch[c].data + z * 128 * 128);
        }
    }
    double expected = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double s = lumen::EstimateNoiseSigma(ch[c], 1);
        expected += s * s;
    }
    EXPECT_DOUBLE_EQ(lumen::EstimateNoiseSigmaChannels(ch, 1), std::sqrt(expected / 3.0));
    EXPECT_NEAR(lumen::EstimateNoiseSigmaChannels(ch, 1), std::sqrt((16.0 + 64.0 + 144.0) / 3.0), 0.7);
    const std::vector<lumen::F3DTModel<float>> grey(ch.begin() + 1, ch.begin() + 2);
    EXPECT_DOUBLE_EQ(lumen::EstimateNoiseSigmaChannels(grey, -1), lumen::EstimateNoiseSigmaVolume(grey[0]));
    EXPECT_TRUE(std::isnan(lumen::EstimateNoiseSigmaChannels(std::vector<lumen::F3DTModel<float>>{}, 0)));
    EXPECT_TRUE(std::isnan(lumen::EstimateNoiseSigmaChannels(ch, 2)));  // no such page
}

// Camera-like data: photons on a ramp, gain 2, read noise 3, black level 100.
F2DTModel<int> Camera(double peak, std::uint64_t seed)
{
    std::mt19937_64 g(seed);
    std::normal_distribution<double> read(0.0, 3.0);
    F2DTModel<int> I(160, 160);
    for (int y = 0; y < I.H; ++y)
        for (int x = 0; x < I.W; ++x) {
            const double photons = peak * (0.05 + 0.95 * x / (I.W - 1.0)) * (y < 80 ? 1.0 : 0.6);
            std::poisson_distribution<int> p(photons);
            I(y, x) = static_cast<int>(std::lround(100.0 + 2.0 * p(g) + read(g)));
        }
    return I;
}

TEST(PoissonGaussianFit, RecoversGainAndConstantPart)
{
    for (double peak : {20.0, 200.0}) {
        SCOPED_TRACE(peak);
        lumen::PoissonGaussianNoise n;
        ASSERT_TRUE(lumen::EstimatePoissonGaussian(Camera(peak, 4), n));
        // variance = 2 * mean + (9 + 1/12 - 2 * 100): read noise, rounding, black level
        EXPECT_NEAR(n.a, 2.0, 0.15);
        EXPECT_NEAR(n.b, 9.0 + 1.0 / 12.0 - 200.0, 10.0);
    }
    // A known gain leaves only b to fit; both known are returned as given.
    lumen::PoissonGaussianNoise n;
    lumen::PoissonGaussianFitOptions o;
    o.fixed_a = 2.0;
    ASSERT_TRUE(lumen::EstimatePoissonGaussian(Camera(50.0, 6), n, o));
    EXPECT_EQ(n.a, 2.0);
    EXPECT_NEAR(n.b, -191.0, 6.0);
    o.fixed_b = -150.0;
    ASSERT_TRUE(lumen::EstimatePoissonGaussian(Camera(50.0, 6), n, o));
    EXPECT_EQ(n.b, -150.0);
    // Gaussian noise: no signal-dependent part.
    lumen::PoissonGaussianNoise g;
    ASSERT_TRUE(lumen::EstimatePoissonGaussian(WithNoise(Clean(Kind::Gradient), 10.0, 9), g));
    EXPECT_NEAR(g.a * 150.0 + g.b, 100.0, 15.0);
    EXPECT_LT(std::fabs(g.a), 0.1);
    EXPECT_FALSE(lumen::EstimatePoissonGaussian(F2DTModel<float>(16, 16), g));
}

} // namespace
