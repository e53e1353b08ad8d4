/// @file
/// @brief Noise level estimation from the noisy data alone: the standard deviation of
/// additive white noise, and the two parameters of Poisson–Gaussian (signal-dependent)
/// noise.
///
/// The noise variance is read from the covariance of the image's 7 x 7 patches: its
/// eigenvalues are the signal's variance along each principal direction plus the
/// noise variance, and natural images leave most directions nearly empty. Of the
/// eigenvalues sorted from the largest, the noise ones are the tail whose mean equals
/// its median (G. Chen, F. Zhu and P. A. Heng, "An efficient statistical method for
/// image noise level estimation", ICCV 2015).
///
/// Textures fill those directions too, so only weak-texture patches enter the
/// covariance: patches whose gradient energy stays below the 99 % quantile that
/// pure noise of the current estimate gives (the selection of X. Liu, M. Tanaka and
/// M. Okutomi, "Single-image noise level estimation for blind denoising", IEEE
/// Transactions on Image Processing 22(12), 2013), repeated until the estimate
/// settles.
///
/// Noise clipped at the ends of a range (8- and 16-bit files hold no values beyond
/// theirs) loses variance near those ends. With a clipping range given, the
/// variance of clipped Gaussian noise at each selected patch's level (A. Foi,
/// "Clipped noisy images: heteroskedastic modeling and practical denoising", Signal
/// Processing 89(12), 2009) is averaged over the patches, and sigma is the value
/// whose averaged clipped variance equals the measured one.
///
/// Poisson–Gaussian noise, whose variance is a·mean + b (photon counting plus
/// read noise, with the camera's black level inside b), is fitted as in A. Foi,
/// M. Trimeche, V. Katkovnik and K. Egiazarian, "Practical Poissonian-Gaussian
/// noise modeling and fitting for single-image raw-data", IEEE Transactions on
/// Image Processing 17(10), 2008: local variance estimates at many signal levels,
/// then a weighted fit of the line. Here the levels are groups of patches of
/// nearly equal mean and each group's variance is the estimate above.
///
/// Results do not depend on the thread count.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "lumen/arrays/element_sets.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// Element types the estimators read.
template <class T>
concept NoiseEstimateElement = OneOf<T, uchar, int, float, double>;

/// @brief Options of the noise estimators.
struct NoiseEstimateOptions {
    /// Lowest value the samples could take (the noise was clipped there); -infinity for none.
    /// For `uchar` data an infinite range stands for 0..255.
    double clip_low = -std::numeric_limits<double>::infinity();
    /// Highest value the samples could take; +infinity for none.
    double clip_high = std::numeric_limits<double>::infinity();
};

/// @brief Estimates the standard deviation of additive white noise in a grey image,
/// on the image's own scale.
/// @param image the noisy image
/// @param options the clipping range of the samples
/// @return sigma; NaN when the image is too small (fewer than 400 patches of 7 x 7, about 26 x 26 samples) or
/// holds no variation to measure (a flat image).
template <NoiseEstimateElement T>
double EstimateNoiseSigma(const F2DTModel<T>& image, const NoiseEstimateOptions& options = {});

/// @brief Estimates the noise standard deviation of one page of a stack.
/// @param volume the stack
/// @param page the page (0 ... Z - 1)
/// @param options the clipping range of the samples
/// @return sigma; NaN for a page out of range, too small or flat.
template <NoiseEstimateElement T>
double EstimateNoiseSigma(const F3DTModel<T>& volume, std::int64_t page, const NoiseEstimateOptions& options = {});

/// @brief Estimates one noise standard deviation for all pages of a stack together.
/// @param volume the stack
/// @param options the clipping range of the samples
/// @return sigma; NaN for a stack too small or flat.
template <NoiseEstimateElement T>
double EstimateNoiseSigmaVolume(const F3DTModel<T>& volume, const NoiseEstimateOptions& options = {});

/// @brief Estimates one noise standard deviation for the channels of a colour image or stack.
///
/// The variances of the first three channels (of the only one for a grey image) are
/// averaged: a fourth channel (alpha) holds no noise.
/// @param channels the channels, of equal sizes
/// @param page the page to measure; a negative page measures all pages together
/// @param options the clipping range of the samples
/// @return sigma; NaN when there are no channels or a channel cannot be measured.
template <NoiseEstimateElement T>
double EstimateNoiseSigmaChannels(const std::vector<F3DTModel<T>>& channels, std::int64_t page,
                                  const NoiseEstimateOptions& options = {});

/// @brief Parameters of Poisson–Gaussian noise: a sample of mean m has variance a·m + b.
///
/// For a camera, a is the gain (data units per photon) and b = read variance −
/// a·black level, so b is negative when the black level is large.
struct PoissonGaussianNoise {
    double a = 1.0;  ///< signal-dependent part: variance per unit of mean (0 for Gaussian noise)
    double b = 0.0;  ///< constant part of the variance
};

/// @brief Which parameters of the Poisson–Gaussian fit are known beforehand.
struct PoissonGaussianFitOptions {
    double fixed_a = std::numeric_limits<double>::quiet_NaN();  ///< a when known (NaN: fit it)
    double fixed_b = std::numeric_limits<double>::quiet_NaN();  ///< b when known (NaN: fit it)
};

/// @brief Fits Poisson–Gaussian noise parameters to a grey image.
/// @param image the noisy image
/// @param noise the fitted parameters (written only on success)
/// @param options parameters known beforehand
/// @return false when the image is too small, too flat, or spans too few signal levels to fit.
template <NoiseEstimateElement T>
bool EstimatePoissonGaussian(const F2DTModel<T>& image, PoissonGaussianNoise& noise,
                             const PoissonGaussianFitOptions& options = {});

/// @brief Fits Poisson–Gaussian noise parameters to all pages of a stack together.
/// @param volume the stack
/// @param noise the fitted parameters (written only on success)
/// @param options parameters known beforehand
/// @return false when the stack is too small, too flat, or spans too few signal levels to fit.
template <NoiseEstimateElement T>
bool EstimatePoissonGaussian(const F3DTModel<T>& volume, PoissonGaussianNoise& noise,
                             const PoissonGaussianFitOptions& options = {});

} // namespace lumen
