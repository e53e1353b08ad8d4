/// @file
/// @brief Image denoising by block matching and 3-D collaborative filtering (BM3D).
///
/// K. Dabov, A. Foi, V. Katkovnik and K. Egiazarian, "Image denoising by sparse 3-D
/// transform-domain collaborative filtering", IEEE Transactions on Image
/// Processing 16(8), 2007, and its colour variant (grouping on the luminance
/// of an opponent colour transform).
///
/// The published parameters are set for data in 0..255 and are taken on the
/// data's own scale: the span clip_low..clip_high when the samples were
/// clipped, otherwise the usual range (0..1, 0..255 or 0..65535) that holds
/// the values give or take five sigma of noise, else the values' own span. So
/// 8-bit, 16-bit and float versions of an image with proportional sigma are
/// denoised alike.
///
/// The image is processed in fixed tiles, a few at a time, so that the memory
/// used beyond the input and the output grows with the image's width only.
/// The result is the same, bit for bit, for any number of threads and equals
/// that of holding every tile at once. An exception in a worker thread (such
/// as std::bad_alloc) is thrown to the caller; the output is then untouched.
#pragma once

#include <functional>

#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// Parameter sets of the denoiser.
enum class Bm3dProfile {
    Normal,  ///< the published parameters (switching to the high-noise set above sigma 40)
    Fast,    ///< a larger block step and smaller groups: faster, a little less exact
};

/// @brief Options of the BM3D denoiser.
struct Bm3dOptions {
    float sigma = 25.0f;                     ///< noise standard deviation on the data's own scale
    Bm3dProfile profile = Bm3dProfile::Normal;  ///< parameter set
    int threads = 0;                         ///< worker threads; 0 uses the toolkit's thread count (lumen::GetNumThreads)
    /// The noisy samples were clipped to [clip_low, clip_high], as in integer image files
    /// (0..255 for 8 bits): near the range's ends clipping biases the noise, and the
    /// estimate is mapped back through the inverse of the clipped noise's mean.
    bool clipped = false;
    float clip_low = 0.0f;     ///< lowest value the file type can hold
    float clip_high = 255.0f;  ///< highest value the file type can hold
    /// Called with the fraction of the work done (0..1, increasing), from the calling thread.
    std::function<void(float)> progress;
};

/// @brief Denoises a grey image corrupted by additive white Gaussian noise.
/// @param noisy the noisy image (any range; sigma is on the same scale)
/// @param R the estimate, resized to the image's size (may be `noisy` itself)
/// @param options noise level, profile, threads
/// @return false, R untouched, when sigma is negative or not finite or the image is empty.
bool Bm3dDenoise(const F2DTModel<float>& noisy, F2DTModel<float>& R, const Bm3dOptions& options);

/// @brief Denoises a colour image given as three planes (red, green, blue) through the
/// opponent colour transform, block matching on the luminance channel.
/// @param IR red plane
/// @param IG green plane
/// @param IB blue plane
/// @param RR red estimate, resized to the planes' size
/// @param RG green estimate
/// @param RB blue estimate
/// @param options noise level, profile, threads
/// @return false, outputs untouched, for a bad sigma, empty planes or planes of different sizes.
bool Bm3dDenoiseColour(const F2DTModel<float>& IR, const F2DTModel<float>& IG, const F2DTModel<float>& IB,
                       F2DTModel<float>& RR, F2DTModel<float>& RG, F2DTModel<float>& RB,
                       const Bm3dOptions& options);

} // namespace lumen
