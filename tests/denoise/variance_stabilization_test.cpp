// The generalized Anscombe transform: unit variance over the signal range,
// the exact unbiased inverse (closed form) against the algebraic one at low
// counts, and denoising through the transform.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "lumen/denoise/noise.hpp"
#include "lumen/denoise/variance_stabilization.hpp"

namespace {

using lumen::PoissonGaussianNoise;

// E[f(z)] for z = a Poisson(p) + N(0, s²) + black, by summing over counts and a fine grid of the normal law.
double ExpectedTransform(double p, double a, double s, double black)
{
    // The second field is s² − a·black: the black level is folded into the Gaussian term, as in
    // the {2.0, 9.0 − 200.0} setting below.
    const PoissonGaussianNoise noise{a, s * s - a * black};
    // pk starts at the Poisson probability e^−p of zero counts, and each step multiplies it by
    // p/k. 200 counts cover the small means used here.
    double sum = 0.0, pk = std::exp(-p);
    for (int k = 0; k < 200; ++k) {
        if (k > 0) pk *= p / k;
        double inner = 0.0, wsum = 0.0;
        // The normal law is sampled on t in [−8, 8] in steps of 0.02. Dividing by wsum normalises
        // the weights, so the density's constant is not needed.
        for (int i = -400; i <= 400; ++i) {
            const double t = i / 50.0, w = std::exp(-0.5 * t * t);
            inner += w * lumen::GeneralizedAnscombe(black + a * k + s * t, noise);
            wsum += w;
        }
        sum += pk * inner / wsum;
    }
    return sum;
}

TEST(VarianceStabilization, UnitVarianceOverTheRange)
{
    const PoissonGaussianNoise noise{2.0, 9.0 - 200.0};  // gain 2, read noise 3, black level 100
    std::mt19937_64 g(1);
    std::normal_distribution<double> read(0.0, 3.0);
    for (double photons : {3.0, 30.0, 300.0}) {
        std::poisson_distribution<int> p(photons);
        double s = 0, s2 = 0;
        const int n = 20000;
        for (int i = 0; i < n; ++i) {
            // Each sample is black level 100 plus gain 2 times a Poisson count plus read noise of
            // sd 3.
            const double f = lumen::GeneralizedAnscombe(100.0 + 2.0 * p(g) + read(g), noise);
            s += f;
            s2 += f * f;
        }
        const double var = s2 / n - (s / n) * (s / n);
        // 20000 samples give a sample variance loose enough to need a tolerance of 0.12.
        EXPECT_NEAR(var, 1.0, 0.12) << photons;
    }
}

TEST(VarianceStabilization, ExactUnbiasedInverseGivesTheMeanAtLowCounts)
{
    struct Case {
        double photons, a, s, black;
    };
    for (const Case c : {Case{0.5, 1.0, 0.0, 0.0}, Case{1.0, 1.0, 0.5, 0.0}, Case{2.0, 2.0, 3.0, 100.0}, Case{5.0, 1.0, 0.2, 10.0}}) {
        SCOPED_TRACE(c.photons);
        const PoissonGaussianNoise noise{c.a, c.s * c.s - c.a * c.black};
        // D is the expected transformed value. The exact inverse of D must give back the true mean
        // black + a·photons.
        const double D = ExpectedTransform(c.photons, c.a, c.s, c.black);
        const double mean = c.black + c.a * c.photons;
        const double exact = lumen::GeneralizedAnscombeInverse(D, noise);
        const double algebraic = lumen::GeneralizedAnscombeAlgebraicInverse(D, noise);
        EXPECT_NEAR(exact, mean, 0.05 * c.a);
        // At these low counts the algebraic inverse must miss by more than 0.1·a and by at least
        // three times the exact inverse's error.
        EXPECT_GT(std::fabs(algebraic - mean), 0.1 * c.a);
        EXPECT_GT(std::fabs(algebraic - mean), 3.0 * std::fabs(exact - mean));
        // Both invert the transform of large values alike.
        EXPECT_NEAR(lumen::GeneralizedAnscombeInverse(lumen::GeneralizedAnscombe(1e4, noise), noise),
                    lumen::GeneralizedAnscombeAlgebraicInverse(lumen::GeneralizedAnscombe(1e4, noise), noise) + 0.125 * 2.0 * c.a,
                    0.01 * c.a);
    }
    // Gaussian noise (a = 0): a plain scaling, both ways.
    const PoissonGaussianNoise gauss{0.0, 16.0};
    // With a = 0 and variance 16 the transform divides by the sd 4, so 8 maps to 2 and back.
    EXPECT_DOUBLE_EQ(lumen::GeneralizedAnscombe(8.0, gauss), 2.0);
    EXPECT_DOUBLE_EQ(lumen::GeneralizedAnscombeInverse(2.0, gauss), 8.0);
    // A zero gain with zero variance is refused, and so is a negative gain. A positive gain with a
    // negative second field (a black level folded in) is accepted.
    EXPECT_FALSE(lumen::ValidPoissonGaussian({0.0, 0.0}));
    EXPECT_FALSE(lumen::ValidPoissonGaussian({-1.0, 5.0}));
    EXPECT_TRUE(lumen::ValidPoissonGaussian({1.0, -50.0}));
}

TEST(VarianceStabilization, DenoisingThroughTheTransformBringsTheImageCloser)
{
    std::mt19937_64 g(3);
    std::normal_distribution<double> read(0.0, 1.0);
    lumen::F2DTModel<float> clean(64, 64), noisy(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // A checkerboard of 16-pixel squares with mean counts 2 and 20.
            const double photons = 2.0 + 18.0 * ((x / 16 + y / 16) % 2);
            std::poisson_distribution<int> p(photons);
            clean(y, x) = static_cast<float>(photons);
            // Gain 1 and read noise sd 1 with no black level give the parameters {1.0, 1.0} passed
            // below.
            noisy(y, x) = static_cast<float>(p(g) + read(g));
        }
    lumen::F2DTModel<float> out;
    ASSERT_TRUE(lumen::Bm3dDenoisePoissonGaussian(noisy, out, {1.0, 1.0}, lumen::Bm3dOptions{}));
    ASSERT_EQ(out.W, 64);
    // The PSNR peak is 20, the brightest clean value. Denoising must gain more than 8 dB over the
    // noisy image.
    EXPECT_GT(lumen::Psnr(out, clean, 20.0), lumen::Psnr(noisy, clean, 20.0) + 8.0);
    // Invalid parameters (negative gain) make the call return false.
    EXPECT_FALSE(lumen::Bm3dDenoisePoissonGaussian(noisy, out, {-1.0, 1.0}, lumen::Bm3dOptions{}));
}

} // namespace
