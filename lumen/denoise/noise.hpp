/// @file
/// @brief Synthetic noise and the quality figure used to measure denoising.
#pragma once

#include <cstdint>

#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// @brief Adds white Gaussian noise of standard deviation sigma, drawn from a
/// generator seeded with `seed` (the same seed gives the same noise on every
/// machine and thread count). No clipping: callers clip to their type's range.
/// @param image the image, changed in place
/// @param sigma noise standard deviation
/// @param seed generator seed
void AddGaussianNoise(F2DTModel<float>& image, double sigma, std::uint64_t seed);

/// @brief Peak signal-to-noise ratio 10·log10(peak² / MSE) in dB of two images of the same size.
/// @param a first image
/// @param b second image
/// @param peak the largest signal value
/// @return +infinity for identical images; NaN for images of different or empty sizes.
double Psnr(const F2DTModel<float>& a, const F2DTModel<float>& b, double peak = 255.0);

} // namespace lumen
