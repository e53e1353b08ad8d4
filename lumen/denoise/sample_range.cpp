/*
 * Gives the largest integer sample value for a declared depth, falling back to 16 bits.
 */
#include "lumen/denoise/sample_range.hpp"

namespace lumen {

double IntSampleClipHigh(int bits_per_sample)
{
    const int bits = bits_per_sample > 8 && bits_per_sample <= 16 ? bits_per_sample : 16;
    return static_cast<double>((1 << bits) - 1);
}

} // namespace lumen
