/*
 * Implements the pixel-layout size rules and the Bitmap constructor. BitsPerPixel feeds StrideFor,
 * which rounds each row up to whole 32-bit words. The constructor sizes a zeroed byte buffer from
 * that stride and throws a bad_alloc-derived exception for negative or oversized dimensions.
 */
#include "lumen/arrays/bitmap.hpp"

#include <climits>
#include <cstdint>
#include <new>

namespace lumen {

int BitsPerPixel(PixelFormat f)
{
    switch (f) {
    case PixelFormat::Indexed1: return 1;
    case PixelFormat::Indexed8:
    case PixelFormat::Gray8: return 8;
    case PixelFormat::Gray16: return 16;
    case PixelFormat::Bgr24:
    case PixelFormat::Rgb24: return 24;
    case PixelFormat::Gray32Float:
    case PixelFormat::Bgr32:
    case PixelFormat::Bgra32:
    case PixelFormat::Pbgra32: return 32;
    case PixelFormat::Rgba64: return 64;
    }
    // A value outside the listed layouts counts as 32 bits.
    return 32;
}

bool IsIndexed(PixelFormat f) { return f == PixelFormat::Indexed1 || f == PixelFormat::Indexed8; }

int StrideFor(int W, PixelFormat f)
{
    if (W < 0) throw std::bad_array_new_length();
    const std::int64_t bits = static_cast<std::int64_t>(W) * BitsPerPixel(f);
    // Bits are rounded up to whole 32-bit words: W = 5 in Bgr24 gives 120 bits, (120 + 31) / 32 =
    // 4 words, so 16 bytes.
    const std::int64_t stride = (bits + 31) / 32 * 4;
    if (stride > INT_MAX) throw std::bad_array_new_length();
    return static_cast<int>(stride);
}

Bitmap::Bitmap(int W, int H, PixelFormat f) : Width(W), Height(H), Format(f)
{
    if (H < 0) throw std::bad_array_new_length();
    Stride = StrideFor(W, f);
    // Computed as unsigned 64-bit so that Stride * H cannot wrap before the size check.
    const std::uint64_t n = static_cast<std::uint64_t>(Stride) * static_cast<std::uint64_t>(H);
    if (n > static_cast<std::uint64_t>(PTRDIFF_MAX)) throw std::bad_array_new_length();
    Bits.assign(static_cast<std::size_t>(n), 0);
}

std::vector<std::uint32_t> GrayPalette256()
{
    std::vector<std::uint32_t> pal(256);
    for (std::uint32_t i = 0; i < 256; ++i) pal[i] = 0xFF000000u | (i << 16) | (i << 8) | i;
    return pal;
}

} // namespace lumen
