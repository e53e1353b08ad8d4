// Synthetic Gaussian noise and PSNR.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "lumen/denoise/noise.hpp"
#include "image_fixtures.hpp"

namespace {

using lumen::F2DTModel;

// Every test starts from a constant W x H plane, so any spread in the result comes from the added
// noise alone.
F2DTModel<float> Flat(int W, int H, float v) { return lumen_test::Filled(W, H, v); }

TEST(GaussianNoise, HasTheRequestedSpreadAndZeroMean)
{
    // Sigma spans three orders of magnitude, and every check is on a ratio to sigma, so one
    // tolerance serves all three.
    for (double sigma : {1.0, 25.0, 1000.0}) {
        F2DTModel<float> I = Flat(301, 199, 0.0f);  // odd pixel count: the last pixel takes half a pair
        lumen::AddGaussianNoise(I, sigma, 42);
        const int n = I.W * I.H;
        double sum = 0, sum2 = 0, within1 = 0;
        for (int i = 0; i < n; ++i) {
            sum += I.data[i];
            sum2 += static_cast<double>(I.data[i]) * I.data[i];
            // For a normal law about 68.27% of samples lie within one standard deviation, which
            // tests the shape and not only the variance.
            within1 += std::fabs(I.data[i]) <= sigma;
        }
        // Population variance as E[x²] − mean², summed in double over 301 × 199 = 59899 samples.
        const double mean = sum / n, sd = std::sqrt(sum2 / n - mean * mean);
        EXPECT_NEAR(mean / sigma, 0.0, 0.01) << sigma;
        EXPECT_NEAR(sd / sigma, 1.0, 0.01) << sigma;
        EXPECT_NEAR(within1 / n, 0.6827, 0.005) << sigma;  // Gaussian shape, not just its spread
        // The pixel count is odd, so an exact 0 here would mean the unpaired last pixel got no
        // noise.
        EXPECT_NE(I.data[n - 1], 0.0f);
    }
}

TEST(GaussianNoise, SameSeedSameNoiseOtherSeedOtherNoise)
{
    // b and c are copies of a made before any noise, so all three start identical.
    F2DTModel<float> a = Flat(64, 48, 100.0f), b = a, c = a;
    lumen::AddGaussianNoise(a, 10.0, 7);
    lumen::AddGaussianNoise(b, 10.0, 7);
    lumen::AddGaussianNoise(c, 10.0, 8);
    int same = 0, equalToC = 0;
    for (int i = 0; i < a.W * a.H; ++i) {
        same += a.data[i] == b.data[i];
        equalToC += a.data[i] == c.data[i];
    }
    EXPECT_EQ(same, a.W * a.H);
    // With another seed only chance coincidences are allowed, fewer than 5 of 3072 pixels.
    EXPECT_LT(equalToC, 5);
    F2DTModel<float> z = Flat(10, 10, 3.0f);
    // Sigma 0 must leave every pixel exactly at its value.
    lumen::AddGaussianNoise(z, 0.0, 7);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(z.data[i], 3.0f);
}

TEST(Psnr, FollowsTheDefinition)
{
    const F2DTModel<float> a = Flat(4, 4, 10.0f);
    F2DTModel<float> b = a;
    // Identical images have MSE 0, which gives a PSNR of +infinity, not a large finite number.
    EXPECT_EQ(lumen::Psnr(a, b), std::numeric_limits<double>::infinity());
    b.data[0] = 14.0f;  // MSE 16 / 16 = 1
    // MSE 1 with the default peak 255 gives 10·log10(255²/1).
    EXPECT_NEAR(lumen::Psnr(a, b), 10.0 * std::log10(255.0 * 255.0), 1e-12);
    // With peak 65535 and MSE 1 the result is 10·log10(65535²), that is 20·log10(65535).
    EXPECT_NEAR(lumen::Psnr(a, b, 65535.0), 20.0 * std::log10(65535.0), 1e-12);
    b.data[1] = 2.0f;   // MSE (16 + 64) / 16 = 5
    EXPECT_NEAR(lumen::Psnr(a, b), 10.0 * std::log10(255.0 * 255.0 / 5.0), 1e-12);
    // Images of different sizes (4x4 against 4x5) give NaN.
    EXPECT_TRUE(std::isnan(lumen::Psnr(a, Flat(4, 5, 10.0f))));
    F2DTModel<float> empty;
    lumen::Resize(empty, 0, 0);
    // A 0 x 0 image has no pixels to average and also gives NaN.
    EXPECT_TRUE(std::isnan(lumen::Psnr(empty, empty)));
}

} // namespace
