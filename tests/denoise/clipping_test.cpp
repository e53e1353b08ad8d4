// Mean of clipped Gaussian noise and its inverse.
#include <cmath>

#include <gtest/gtest.h>

#include "lumen/denoise/detail/clipping.hpp"

namespace {

using namespace lumen::detail;

// E[clip(y + sigma n)] by the trapezoid rule over n in [-12, 12].
double NumericMean(double y, double sigma, double lo, double hi)
{
    const int steps = 200000;
    const double a = -12.0, h = 24.0 / steps;
    double sum = 0;
    for (int i = 0; i <= steps; ++i) {
        const double n = a + h * i;
        const double w = (i == 0 || i == steps) ? 0.5 : 1.0;
        const double v = std::min(hi, std::max(lo, y + sigma * n));
        sum += w * v * std::exp(-0.5 * n * n);
    }
    return sum * h / std::sqrt(2.0 * 3.14159265358979323846);
}

TEST(ClippedNoise, MeanMatchesNumericIntegrationAndInverseRoundTrips)
{
    struct Case {
        double sigma, lo, hi;
    };
    for (const Case c : {Case{50, 0, 255}, Case{15, 0, 255}, Case{3000, 0, 65535}, Case{0.2, -1, 1}}) {
        const ClippedMeanInverse inverse(c.sigma, c.lo, c.hi);
        for (double t : {0.0, 0.01, 0.1, 0.3, 0.5, 0.8, 0.97, 1.0}) {
            const double y = c.lo + t * (c.hi - c.lo);
            const double f = ClippedNoiseMean(y, c.sigma, c.lo, c.hi);
            EXPECT_NEAR(f, NumericMean(y, c.sigma, c.lo, c.hi), 1e-6 * (c.hi - c.lo)) << c.sigma << " y " << y;
            EXPECT_NEAR(inverse(f), y, 1e-4 * (c.hi - c.lo)) << c.sigma << " y " << y;
        }
        // Beyond the means of the range's ends, the ends themselves.
        EXPECT_EQ(inverse(c.lo - 1.0), c.lo);
        EXPECT_EQ(inverse(c.hi + 1.0), c.hi);
    }
    // Clipping lifts black and lowers white by the expected amount: sigma / sqrt(2 pi) at the ends.
    EXPECT_NEAR(ClippedNoiseMean(0, 50, 0, 255), 50 / std::sqrt(2 * 3.14159265358979323846), 1e-3);
    EXPECT_NEAR(ClippedNoiseMean(255, 50, 0, 255), 255 - 50 / std::sqrt(2 * 3.14159265358979323846), 1e-3);
    EXPECT_NEAR(ClippedNoiseMean(128, 10, 0, 255), 128, 1e-9);  // far from both ends: no bias
}

} // namespace
