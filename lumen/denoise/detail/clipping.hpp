// Clipped noise: an image file holds its samples within a range, so noise
// added before saving is clipped at the range's ends, and a denoised value
// near an end estimates the mean of the clipped noisy value, not the true
// value. The mean of clip(y + sigma * n) for standard normal n,
//   f(y) = lo Phi(a) + hi (1 - Phi(b)) + y (Phi(b) - Phi(a)) + sigma (phi(a) - phi(b)),
// a = (lo - y) / sigma, b = (hi - y) / sigma, rises with y; its inverse maps
// an estimate of that mean back to the true value.
#pragma once

#include <vector>

namespace lumen::detail {

/// Mean of a value y plus Gaussian noise of deviation sigma, clipped to [lo, hi].
double ClippedNoiseMean(double y, double sigma, double lo, double hi);

/// Inverse of ClippedNoiseMean over y in [lo, hi], tabulated once for a sigma and range.
class ClippedMeanInverse {
public:
    ClippedMeanInverse(double sigma, double lo, double hi, int steps = 4096);
    /// The y in [lo, hi] whose clipped mean is v (lo below f(lo), hi above f(hi)).
    double operator()(double v) const;

private:
    double lo_, step_;
    std::vector<double> f_;  // f at lo + i * step
};

} // namespace lumen::detail
