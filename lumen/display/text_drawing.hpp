/// @file
/// @brief A small drawing surface over a Bitmap that draws text.
///
/// Fonts are found by family name, size in points and style through the
/// system's font configuration, and rendered at 96 dots per inch (9.75 points
/// is 13 pixels). A family that is not installed falls back to the closest
/// match the font configuration offers ("Arial Narrow" resolves to a
/// metric-compatible narrow sans where one is installed), then to the default
/// sans-serif face; text is missing only on a system without any font. A
/// requested bold or italic style that the chosen face lacks is synthesised.
///
/// Glyphs are anti-aliased in grey levels (never per colour channel) and
/// hinted to the pixel grid; the coverage of a glyph pixel blends the brush
/// colour over the pixel, so a pixel no glyph touches keeps its exact value.
/// Faces and rendered glyphs are looked up once and cached for the life of the
/// process. Drawing is safe from several threads at once as long as each
/// thread draws into its own bitmap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "lumen/arrays/bitmap.hpp"

namespace lumen {

/// Font styles, with the values of the platform's style flags.
enum class FontStyle : int { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

/// A font: family name, size and style.
struct Font {
    std::string Family;  ///< family name, looked up through the font configuration
    float SizeInPoints = 9.75f;  ///< em size, at 96 dpi
    FontStyle Style = FontStyle::Regular;  ///< weight and slant

    /// A font of the given family, size in points and style.
    /// @param family family name
    /// @param sizeInPoints em size in points, at 96 dpi
    /// @param style weight and slant

    Font(std::string family, float sizeInPoints, FontStyle style = FontStyle::Regular)
        : Family(std::move(family)), SizeInPoints(sizeInPoints), Style(style)
    {
    }
};

/// A straight (not premultiplied) colour with alpha.
struct Color {
    std::uint8_t A = 255;  ///< alpha (255 opaque)
    std::uint8_t R = 0;    ///< red
    std::uint8_t G = 0;    ///< green
    std::uint8_t B = 0;    ///< blue

    /// The colour of the given alpha, red, green and blue, each cast to 8 bits.
    /// @param a alpha (255 opaque)
    /// @param r red
    /// @param g green
    /// @param b blue
    /// @return the colour; each value keeps its low 8 bits

    static constexpr Color FromArgb(int a, int r, int g, int b)
    {
        return Color{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                     static_cast<std::uint8_t>(b)};
    }
    /// Opaque black.
    /// @return alpha 255, red, green and blue 0
    static constexpr Color Black() { return FromArgb(255, 0, 0, 0); }
    /// Opaque white.
    /// @return alpha 255, red, green and blue 255
    static constexpr Color White() { return FromArgb(255, 255, 255, 255); }
};

/// A brush of one colour, for Graphics::DrawString.
struct SolidBrush {
    Color color;  ///< the colour drawn
    /// A brush of colour c.
    /// @param c the colour drawn
    explicit SolidBrush(Color c) : color(c) {}
};

/// Size in pixels of the layout box of a text: the widest line's advance and
/// the number of lines times the line height.
struct TextSize {
    int Width = 0;   ///< widest line's advance
    int Height = 0;  ///< number of lines times the line height
};

/// A drawing surface over a Bitmap that draws text.
class Graphics {
public:
    /// Draws into b, which must outlive the surface. Drawing writes the colour
    /// layouts (Bgr24, Rgb24, Bgr32, Bgra32, Pbgra32) and Gray8 (the brush's
    /// unweighted channel mean); it leaves bitmaps of other layouts unchanged.
    /// @param b the bitmap drawn into
    explicit Graphics(Bitmap& b) : bmp_(&b) {}
    /// The same surface as the constructor's.
    /// @param b the bitmap drawn into, which must outlive the surface
    /// @return a surface over b
    static Graphics FromImage(Bitmap& b) { return Graphics(b); }

    /// @{
    /// Quality settings of the platform's surface (interpolation mode, text
    /// rendering hint, smoothing mode). They are kept for the caller; text is
    /// always drawn grey-level anti-aliased and fitted to the pixel grid.
    int InterpolationMode = 0;
    int TextRenderingHint = 0;
    int SmoothingMode = 0;
    /// @}

    /// Draws the UTF-8 text s with the top-left corner of its layout box at
    /// (x, y), rounded to the nearest pixel. A line feed starts a new line;
    /// bytes that are not UTF-8 are drawn as U+FFFD. Later drawings cover
    /// earlier ones.
    /// @param s the text, UTF-8
    /// @param font the font
    /// @param brush the colour; its alpha scales the glyph coverage (0 draws nothing)
    /// @param x left of the layout box, in pixels; glyphs are cut at the bitmap's edges
    /// @param y top of the layout box, in pixels
    void DrawString(std::string_view s, const Font& font, const SolidBrush& brush, float x, float y);

    /// The layout box of s in font.
    /// @param s the text, UTF-8
    /// @param font the font
    /// @return the widest line's advance and the lines' total height, in pixels
    TextSize MeasureString(std::string_view s, const Font& font) const;

private:
    Bitmap* bmp_;
};

} // namespace lumen
