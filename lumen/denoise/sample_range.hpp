/// @file
/// @brief The range that the noise of integer samples was clipped to, for the denoiser's clipped-noise correction.
#pragma once

namespace lumen {

/// Highest value of integer samples wider than 8 bits (read into int from a
/// 16-bit or narrower image file): 2^bits - 1 for a declared depth of 9 to 16
/// bits, 65535 for any other declared depth (none, 8 or less, or more than 16).
/// Their noise was clipped to 0 … that value, which is what Bm3dOptions::clip_high
/// wants for such data.
/// @param bits_per_sample bits per sample the file declares
/// @return 2^bits - 1 as above
double IntSampleClipHigh(int bits_per_sample);

} // namespace lumen
