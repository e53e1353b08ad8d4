/// @file
/// @brief Images built out of several images, and drawings on an image: two images
/// side by side, a 2 x 2 mosaic, a weighted blend, a multiplicative overlay of
/// two real-valued images and a rectangle outline.
///
/// The text labels that used to be declared here (LabelFont,
/// AffichageLueurExterne, WriteTextInsideImage) draw text, and are declared
/// with the text drawing in lumen/display/labels.hpp.
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// PI0 on the left of R, PI1 on its right, each placed at its own size by
/// MiseAEchelle<uchar> with background 64 (so a source pixel of 64 is stored as
/// 65). R's size is the caller's and must be (W0 + W1) x H with H the height of
/// both parts; otherwise false, nothing written.
/// @param PI0 the left part
/// @param PI1 the right part, as high as PI0
/// @param R the result, (W0 + W1) x H, sized by the caller
/// @return false, nothing written, when the sizes do not fit; true otherwise
bool Duo(const F2DTModel<uchar>& PI0, const F2DTModel<uchar>& PI1, F2DTModel<uchar>& R);

/// As Duo, as a plain copy: values are stored unchanged (64 stays 64).
/// @param PI0 the left part
/// @param PI1 the right part, as high as PI0
/// @param R the result, (W0 + W1) x H, sized by the caller
/// @return false, nothing written, when the sizes do not fit; true otherwise
bool CoteACote(const F2DTModel<uchar>& PI0, const F2DTModel<uchar>& PI1, F2DTModel<uchar>& R);

/// 2 x 2 mosaic: PI0 top-left at (0, 0), PI1 top-right at (W0, 0), PI2
/// bottom-left at (0, H0), PI3 bottom-right at (W2, H1), each drawn at its own
/// size (background 64, a copied 64 stored as 65) into its own rectangle of R.
/// Requires W0 + W1 = W2 + W3 = R.W and H0 + H2 = H1 + H3 = R.H; otherwise
/// false, nothing written. With unequal sizes a pixel of R that lies in no
/// part's rectangle keeps its value; an empty part writes nothing.
/// @param PI0 the top-left part
/// @param PI1 the top-right part
/// @param PI2 the bottom-left part
/// @param PI3 the bottom-right part
/// @param R the mosaic, sized by the caller
/// @return false, nothing written, when the sizes do not fit; true otherwise
bool Quatro(const F2DTModel<uchar>& PI0, const F2DTModel<uchar>& PI1, const F2DTModel<uchar>& PI2,
            const F2DTModel<uchar>& PI3, F2DTModel<uchar>& R);

/// Blend with IM1 weighing opa percent: IMR is resized to
/// max(W0, W1) x max(H0, H1); where both images exist
/// (IM0 * (100 - opa) + IM1 * opa) / 100 truncated, where one exists its value,
/// elsewhere 0. opa outside 0 ... 100: false, IMR untouched. IMR may be one of
/// the inputs.
/// @param IM0 the first image
/// @param IM1 the second image
/// @param IMR the blend, resized to max(W0, W1) x max(H0, H1); may be IM0 or IM1
/// @param opa weight of IM1 in percent, 0 … 100
/// @return false, IMR untouched, when opa is outside 0 … 100; true otherwise
bool Mix(const F2DTModel<uchar>& IM0, const F2DTModel<uchar>& IM1, F2DTModel<uchar>& IMR, int opa);

/// Multiplicative overlay: A and B are I and I2 mapped to 8 bits over their own
/// minimum ... maximum (F2DtoF2UC with the automatic window), and
/// R = 255 - (255 - 0.5 * B) * (255 - A) in double precision, at I's size. A
/// double image, down to 255 - 255 * 255, meant to be mapped to 8 bits again.
/// false, R untouched, when I and I2 differ in size.
/// @param I the base image
/// @param I2 the overlaid image, of I's size
/// @param R the overlay, resized to I's size
/// @return false, R untouched, when I and I2 differ in size; true otherwise
bool Incrustation(const F2DTModel<double>& I, const F2DTModel<double>& I2, F2DTModel<double>& R);

/// Outline, in level 255, of the rectangle with the corners (dx, dy) and
/// (dx + dw, dy + dh), both included. A start before the image is moved to 0
/// with `correct` (false without); then a far edge at or past the last column
/// or row is moved onto it with `correct` (dw = W - dx - 1, dh = H - dy - 1;
/// false without). All tests come before any pixel is written.
/// A start at or past the far edge, or a negative size, is not refused by
/// these tests; the outline is then clipped: every pixel the four edges would
/// cover is written only if it lies inside the image (an edge whose span is
/// empty draws nothing), so nothing outside the image is ever written.
/// @param I the image, drawn on in place
/// @param dx left column of the rectangle
/// @param dy top row of the rectangle
/// @param dw width less one: the right column is dx + dw
/// @param dh height less one: the bottom row is dy + dh
/// @param correct true to move a rectangle that crosses the image's edges inside it; false to refuse it
/// @return false, nothing written, when the rectangle crosses an edge without `correct`; true otherwise
bool DrawFrame(F2DTModel<uchar>& I, int dx, int dy, int dw, int dh, bool correct);

} // namespace lumen
