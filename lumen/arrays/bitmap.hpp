/// @file
/// @brief In-memory bitmap: a pixel layout, a size, rows of bytes with a stride and, for indexed layouts, a palette.
#pragma once

#include <cstdint>
#include <vector>

namespace lumen {

/// Pixel layouts. Colour layouts name their bytes in storage order:
/// Bgr24 is blue, green, red; Bgr32 adds a spare byte, Bgra32 an alpha byte,
/// Pbgra32 a premultiplied alpha byte. Indexed1 packs eight pixels per byte,
/// most significant bit first. Gray16 and Rgba64 hold native-endian 16-bit
/// samples; Gray32Float a native float.
enum class PixelFormat { Indexed1, Indexed8, Gray8, Gray16, Gray32Float, Bgr24, Rgb24, Bgr32, Bgra32, Pbgra32, Rgba64 };

/// Bits per pixel of a layout.
/// @param f the layout
/// @return 1, 8, 16, 24, 32 or 64
int BitsPerPixel(PixelFormat f);
/// Row length in bytes for W pixels, rounded up to a multiple of 4.
/// @param W pixels per row; negative throws std::bad_alloc
/// @param f the layout
/// @return bytes per row; a length beyond INT_MAX throws std::bad_alloc
int StrideFor(int W, PixelFormat f);
/// True for Indexed1 and Indexed8.
/// @param f the layout
/// @return true for Indexed1 and Indexed8, false otherwise
bool IsIndexed(PixelFormat f);

/// @brief A decoded or built picture: size, pixel layout, rows of bytes and, for indexed
/// layouts, a palette.
struct Bitmap {
    int Width = 0;                       ///< pixels per row
    int Height = 0;                      ///< rows
    PixelFormat Format = PixelFormat::Bgr24;  ///< pixel layout
    int Stride = 0;                      ///< bytes per row, a multiple of 4
    std::vector<std::uint32_t> Palette;  ///< 0xAARRGGBB entries, indexed formats only
    std::vector<std::uint8_t> Bits;      ///< Stride * Height bytes, rows top to bottom, padding bytes 0

    /// @brief An empty 0 x 0 bitmap.
    Bitmap() = default;
    /// A W x H bitmap of layout f with zeroed bits. Negative sizes, or a size
    /// whose byte count does not fit, throw std::bad_alloc.
    /// @param W width in pixels
    /// @param H height in rows
    /// @param f pixel layout; the palette is left empty even for indexed layouts
    Bitmap(int W, int H, PixelFormat f);

    /// @{
    /// @brief Start of row y, unchecked.
    /// @param y row, 0 at the top
    /// @return a pointer to the row's first byte
    std::uint8_t* Row(int y) { return Bits.data() + static_cast<std::size_t>(Stride) * static_cast<std::size_t>(y); }
    const std::uint8_t* Row(int y) const
    {
        return Bits.data() + static_cast<std::size_t>(Stride) * static_cast<std::size_t>(y);
    }
    /// @}
};

/// A decoded TIFF page.
using BitmapSource = Bitmap;

/// The 256-entry grey palette: entry i = alpha 255, red = green = blue = i.
/// @return the 256 0xAARRGGBB entries
std::vector<std::uint32_t> GrayPalette256();

} // namespace lumen
