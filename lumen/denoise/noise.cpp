// Synthetic Gaussian noise from a counter-based generator, and PSNR.
#include "lumen/denoise/noise.hpp"

#include <cmath>
#include <cstddef>
#include <limits>

namespace lumen {

namespace {

// SplitMix64 finaliser: a well-mixed 64-bit value from a counter.
std::uint64_t Mix(std::uint64_t z)
{
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uniform in (0, 1]: 53 random bits, never zero.
double Uniform(std::uint64_t bits) { return (static_cast<double>(bits >> 11) + 1.0) * (1.0 / 9007199254740992.0); }

} // namespace

void AddGaussianNoise(F2DTModel<float>& image, double sigma, std::uint64_t seed)
{
    if (image.data == nullptr || image.W <= 0 || image.H <= 0) return;
    const std::size_t n = static_cast<std::size_t>(image.W) * image.H;
    const double twoPi = 6.283185307179586476925;
    const std::uint64_t base = Mix(seed);
    // Box-Muller: pixel pair p draws two uniforms from counters 2p and 2p + 1.
    for (std::size_t i = 0; i < n; i += 2) {
        const std::uint64_t p = i / 2;
        const double u1 = Uniform(Mix(base ^ (2 * p)));
        const double u2 = Uniform(Mix(base ^ (2 * p + 1)));
        const double r = std::sqrt(-2.0 * std::log(u1)) * sigma;
        image.data[i] = static_cast<float>(image.data[i] + r * std::cos(twoPi * u2));
        if (i + 1 < n) image.data[i + 1] = static_cast<float>(image.data[i + 1] + r * std::sin(twoPi * u2));
    }
}

double Psnr(const F2DTModel<float>& a, const F2DTModel<float>& b, double peak)
{
    if (a.data == nullptr || b.data == nullptr || a.W <= 0 || a.H <= 0 || a.W != b.W || a.H != b.H)
        return std::numeric_limits<double>::quiet_NaN();
    const std::size_t n = static_cast<std::size_t>(a.W) * a.H;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a.data[i]) - static_cast<double>(b.data[i]);
        sum += d * d;
    }
    if (sum == 0.0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(peak * peak / (sum / static_cast<double>(n)));
}

} // namespace lumen
