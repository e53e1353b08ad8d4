/// @file
/// @brief Text labels: the label font, text drawn with a one-pixel dark rim (an outer glow) that keeps it
/// readable on any background, and such a label written into a grey image.
#pragma once

#include <string_view>

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"
#include "lumen/display/text_drawing.hpp"

namespace lumen {

/// The font of the labels: "Arial Narrow", 9.75 points, bold.
/// @return the label font
Font LabelFont();

/// @{
/// Draws str on g with its layout box's top-left at (cx, cy): four times in
/// black at (cx - 1, cy), (cx + 1, cy), (cx, cy - 1), (cx, cy + 1), in this
/// order, then once in col at (cx, cy). The shorter forms draw in white, the
/// shortest with LabelFont(). Return true.
/// @param g the surface drawn on
/// @param str the text, UTF-8
/// @param Ft the font
/// @param col the colour of the text over its black rim
/// @param cx left of the layout box, in pixels
/// @param cy top of the layout box, in pixels
/// @return true
bool AffichageLueurExterne(Graphics& g, std::string_view str, const Font& Ft, Color col, int cx, int cy);
/// The text in white.
/// @param g the surface drawn on
/// @param str the text, UTF-8
/// @param Ft the font
/// @param cx left of the layout box, in pixels
/// @param cy top of the layout box, in pixels
/// @return true
bool AffichageLueurExterne(Graphics& g, std::string_view str, const Font& Ft, int cx, int cy);
/// The text in white, in LabelFont().
/// @param g the surface drawn on
/// @param str the text, UTF-8
/// @param cx left of the layout box, in pixels
/// @param cy top of the layout box, in pixels
/// @return true
bool AffichageLueurExterne(Graphics& g, std::string_view str, int cx, int cy);
/// @}

/// Writes the UTF-8 text mes into the grey image I, white with a black rim, the
/// top-left of its layout box at (x, y), in the label font: I goes through a
/// colour bitmap with all three channels equal to I and comes back as their
/// common value (their mean where they differ), so pixels the text does not
/// touch keep their exact values. An empty image is left as it is. Returns
/// true.
/// @param I the image, written into in place
/// @param x left of the layout box, in pixels
/// @param y top of the layout box, in pixels
/// @param mes the text, UTF-8
/// @return true
bool WriteTextInsideImage(F2DTModel<uchar>& I, int x, int y, std::string_view mes);

} // namespace lumen
