/// @file
/// @brief BM3D for stacks: a stack denoised as one volume, blocks matched across
/// neighbouring pages as well as within a page.
///
/// The filter is the video form of BM3D (K. Dabov, A. Foi and K. Egiazarian,
/// "Video denoising by sparse 3D transform-domain collaborative filtering",
/// EUSIPCO 2007): 2-D blocks are grouped from the reference page and from the
/// pages around it, where the search follows the best matches page after page
/// (predictive search), then filtered in a 3-D transform domain in two steps
/// (hard thresholding, then empirical Wiener shrinkage). It is chosen over the
/// volumetric form (BM4D: cubes grouped into 4-D stacks) because the pages of a
/// microscope or camera stack are usually sampled more coarsely across pages than
/// within them and structures drift from page to page: 2-D blocks that follow the
/// drift match such stacks well, whereas cubes assume a volume sampled alike in
/// every direction; and a group of 2-D blocks costs a fraction of a group of cubes,
/// so a page costs about what BM3D costs on it.
///
/// Results do not depend on the thread count.
#pragma once

#include "lumen/arrays/typed_arrays.hpp"
#include "lumen/denoise/bm3d.hpp"

namespace lumen {

/// @brief Denoises a grey stack corrupted by additive white Gaussian noise as one volume.
/// @param noisy the noisy stack, Z pages of W x H (one page is denoised as an image)
/// @param R the estimate, resized to the stack's size
/// @param options noise level (on the data's own scale), profile, threads, clipping range, progress
/// @return false, R untouched, when sigma is negative or not finite or the stack is empty.
bool Bm3dDenoiseVolume(const F3DTModel<float>& noisy, F3DTModel<float>& R, const Bm3dOptions& options);

} // namespace lumen
