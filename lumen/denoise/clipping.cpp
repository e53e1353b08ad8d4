// Mean of clipped Gaussian noise and its tabulated inverse.
#include "lumen/denoise/detail/clipping.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace lumen::detail {

namespace {

// Standard normal distribution function, computed from erfc so that the far lower tail keeps its
// precision.
double Phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
double phi(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * 3.14159265358979323846); }

} // namespace

double ClippedNoiseMean(double y, double sigma, double lo, double hi)
{
    // With sigma zero, negative or NaN there is no noise, so the mean is y clipped to the range.
    if (!(sigma > 0.0)) return std::clamp(y, lo, hi);
    const double a = (lo - y) / sigma, b = (hi - y) / sigma;
    const double Pa = Phi(a), Pb = Phi(b);
    // Mass below lo lands on lo and mass above hi lands on hi, while the unclipped middle adds y
    // times its probability plus the sigma-scaled density difference.
    return lo * Pa + hi * (1.0 - Pb) + y * (Pb - Pa) + sigma * (phi(a) - phi(b));
}

ClippedMeanInverse::ClippedMeanInverse(double sigma, double lo, double hi, int steps)
    : lo_(lo), step_((hi - lo) / std::max(steps, 1)), f_(static_cast<std::size_t>(std::max(steps, 1)) + 1)
{
    // f at steps+1 evenly spaced y: for example, steps 4 over [0, 1] samples y = 0, 0.25, 0.5,
    // 0.75, 1.
    for (std::size_t i = 0; i < f_.size(); ++i) f_[i] = ClippedNoiseMean(lo + static_cast<double>(i) * step_, sigma, lo, hi);
    // Keep the table strictly rising where rounding flattens it, so that the inverse is defined.
    for (std::size_t i = 1; i < f_.size(); ++i) f_[i] = std::max(f_[i], std::nextafter(f_[i - 1], f_[i - 1] + 1.0));
}

double ClippedMeanInverse::operator()(double v) const
{
    if (!(v > f_.front())) return lo_;
    if (v >= f_.back()) return lo_ + step_ * static_cast<double>(f_.size() - 1);
    // Here f.front() < v < f.back(), so the first entry above v has k in 1 .. size-1, and entries
    // k-1 and k bracket v.
    const std::size_t k = static_cast<std::size_t>(std::upper_bound(f_.begin(), f_.end(), v) - f_.begin());
    const double t = (v - f_[k - 1]) / (f_[k] - f_[k - 1]);
    // Linear interpolation between the bracketing entries, mapped back onto the y grid.
    return lo_ + step_ * (static_cast<double>(k - 1) + t);
}

} // namespace lumen::detail
