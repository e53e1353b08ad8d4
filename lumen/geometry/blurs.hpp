/// @file
/// @brief In-place blur effects built from scaled copies of an image.
///
/// The blur effects blend an 8-bit image, in place, with shifted or magnified
/// copies of itself placed by MiseAEchelle<uchar> with the fill value 64 (a
/// copied 64 becomes 65): In = (In + copy) / 2, truncated, once per step, each
/// step working on the image as already blended by the steps before it.
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// For k = 1 ... nbite: dx = (k * vX) / nbite, dy = (k * vY) / nbite (integer
/// division, truncated toward zero); the copy is In(y + dy, x + dx), 64 where
/// that position lies outside the image. nbite < 1 changes nothing. Returns
/// true.
/// @param In the image, blurred in place
/// @param vX horizontal shift of the last step, in pixels (positive: the copy reads pixels to the right)
/// @param vY vertical shift of the last step, in pixels (positive: the copy reads pixels below)
/// @param nbite number of steps
/// @return true
bool MotionBlur(F2DTModel<uchar>& In, int vX, int vY, int nbite);

/// s = vscale^k at step k (k = 1 ... nbite, as a running product); the copy is
/// In magnified by s about the point (X, Y): its size is (int)(W * s) x
/// (int)(H * s) and its top-left corner lies at (int)(-(X * (s - 1))),
/// (int)(-(Y * (s - 1))), all truncated toward zero (and saturated to the int
/// range). A size that truncates to 0 makes the copy keep the image's own
/// size, as the placement does. nbite < 1 changes nothing. Returns true.
/// @param In the image, blurred in place
/// @param X x of the centre of magnification, in pixels
/// @param Y y of the centre of magnification, in pixels
/// @param vscale magnification of one step (above 1 enlarges, below 1 shrinks)
/// @param nbite number of steps
/// @return true
bool ZoomBlur(F2DTModel<uchar>& In, int X, int Y, double vscale, int nbite);

} // namespace lumen
