// Pixel tests shared by the in-memory bitmap conversions and their file forms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lumen/arrays/bitmap.hpp"
#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen::detail {

// Bytes per pixel of the blue-first colour layouts; 0 for the others.
inline int ColourStep(PixelFormat f)
{
    if (f == PixelFormat::Bgr24) return 3;
    if (f == PixelFormat::Bgr32 || f == PixelFormat::Bgra32 || f == PixelFormat::Pbgra32) return 4;
    return 0;
}

// Grey level of a colour pixel: the truncated mean of its three bytes.
inline std::uint8_t Mean3(unsigned a, unsigned b, unsigned c) { return static_cast<std::uint8_t>((a + b + c) / 3); }

inline bool SameSize(const F2DTModel<uchar>& a, const F2DTModel<uchar>& b) { return a.W == b.W && a.H == b.H; }

// Plane sizes of nested images: every row must be at least as long as row 0.
inline bool WellFormed(const V2UC& I, std::size_t W)
{
    for (const VUC& r : I)
        if (r.size() < W) return false;
    return true;
}

} // namespace lumen::detail
