/// @file
/// @brief Variance stabilization of Poisson–Gaussian noise and BM3D denoising through it.
///
/// The generalized Anscombe transform maps data whose variance is a·mean + b to
/// data of nearly unit variance:
///   f(z) = (2 / a) sqrt(max(a z + 3a²/8 + b, 0)).
/// Denoising f(z) gives an estimate of E[f(z)], not of f(E[z]); at low counts the
/// two differ, and the algebraic inverse of f is biased there. The inverse used
/// here is the closed-form approximation of the exact unbiased inverse (M. Mäkitalo
/// and A. Foi, "A closed-form approximation of the exact unbiased inverse of the
/// Anscombe variance-stabilizing transformation", IEEE Transactions on Image
/// Processing 20(9), 2011, extended to Poisson–Gaussian noise in "Optimal inversion
/// of the generalized Anscombe transformation for Poisson-Gaussian noise", IEEE
/// Transactions on Image Processing 22(1), 2013):
///   I(D) = D²/4 + sqrt(3/2) D⁻¹/4 − 11 D⁻²/8 + 5 sqrt(3/2) D⁻³/8 − 1/8,
///   mean = a I(D) − b / a,
/// with D held at 2 sqrt(3/8) or above (the value of a zero count).
/// With a = 0 (Gaussian noise) the transform is z / sqrt(b).
#pragma once

#include "lumen/arrays/typed_arrays.hpp"
#include "lumen/denoise/bm3d.hpp"
#include "lumen/denoise/bm3d_volume.hpp"
#include "lumen/denoise/noise_estimation.hpp"

namespace lumen {

/// @brief The generalized Anscombe transform of one value.
/// @param z the value
/// @param noise the noise parameters (a >= 0; b > 0 when a = 0)
/// @return the stabilized value, of unit noise variance
double GeneralizedAnscombe(double z, const PoissonGaussianNoise& noise);

/// @brief The closed-form approximation of the exact unbiased inverse of the transform.
/// @param D a denoised stabilized value (an estimate of the transform's expectation)
/// @param noise the noise parameters used by the forward transform
/// @return the estimate of the mean on the data's scale
double GeneralizedAnscombeInverse(double D, const PoissonGaussianNoise& noise);

/// @brief The algebraic inverse of the transform, (a D / 2)² / a − 3a/8 − b / a: biased at
/// low counts, given for comparison.
/// @param D a stabilized value
/// @param noise the noise parameters used by the forward transform
/// @return the value whose transform is D
double GeneralizedAnscombeAlgebraicInverse(double D, const PoissonGaussianNoise& noise);

/// @brief Denoises a grey image with Poisson–Gaussian noise: transform, BM3D at unit
/// variance (on a rescaled range), exact unbiased inverse.
/// @param noisy the noisy image
/// @param R the estimate, resized to the image's size (may be `noisy` itself)
/// @param noise the noise parameters
/// @param options profile, threads and progress (sigma and clipping are not used)
/// @return false, R untouched, for an empty image or invalid parameters (a < 0, or a = 0 with b <= 0).
bool Bm3dDenoisePoissonGaussian(const F2DTModel<float>& noisy, F2DTModel<float>& R, const PoissonGaussianNoise& noise,
                                const Bm3dOptions& options);

/// @brief Denoises a colour image with Poisson–Gaussian noise in each of its three planes.
/// @param IR red plane
/// @param IG green plane
/// @param IB blue plane
/// @param RR red estimate, resized to the planes' size
/// @param RG green estimate
/// @param RB blue estimate
/// @param noise the noise parameters (the same for the three planes)
/// @param options profile, threads and progress (sigma and clipping are not used)
/// @return false, outputs untouched, for empty planes, planes of different sizes or invalid parameters.
bool Bm3dDenoiseColourPoissonGaussian(const F2DTModel<float>& IR, const F2DTModel<float>& IG, const F2DTModel<float>& IB,
                                      F2DTModel<float>& RR, F2DTModel<float>& RG, F2DTModel<float>& RB,
                                      const PoissonGaussianNoise& noise, const Bm3dOptions& options);

/// @brief Denoises a grey stack with Poisson–Gaussian noise as one volume (see Bm3dDenoiseVolume).
/// @param noisy the noisy stack
/// @param R the estimate, resized to the stack's size
/// @param noise the noise parameters
/// @param options profile, threads and progress (sigma and clipping are not used)
/// @return false, R untouched, for an empty stack or invalid parameters.
bool Bm3dDenoiseVolumePoissonGaussian(const F3DTModel<float>& noisy, F3DTModel<float>& R, const PoissonGaussianNoise& noise,
                                      const Bm3dOptions& options);

/// @brief True when the parameters define a usable transform: finite, a >= 0, and b > 0 when a = 0.
/// @param noise the noise parameters
/// @return whether the transform can be applied
bool ValidPoissonGaussian(const PoissonGaussianNoise& noise);

} // namespace lumen
