/// @file
/// @brief Edge-preserving adaptive smoothing and in-place blur effects.
///
/// Adaptive smoothing iterates a pass in which every local mean is weighted by
/// the inverse of its local variance, so that boxes straddling an edge (high
/// variance) contribute little. One pass on a double image X, every box mean
/// being the one-size BoxFilter<double> with half-size tv (tv <= 0 works as 1,
/// tv is cut to W-1 and H-1):
///   M  = box(X)
///   M2 = box(X * X)
///   G  = 1 / ((M2 - M * M) + 1)
///   X  = box(M * G) / box(G)
/// element by element, in double precision and in exactly this order.
/// The working images of one pass are kept and reused by the next.
///
/// The blur effects blend an 8-bit image, in place, with shifted or magnified
/// copies of itself placed by MiseAEchelle<uchar> with the fill value 64 (a
/// copied 64 becomes 65): In = (In + copy) / 2, truncated, once per step, each
/// step working on the image as already blended by the steps before it.
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// nbit passes (none when nbit <= 0) on I converted to double; RUC takes fresh
/// W x H storage and receives the result truncated toward zero and clamped to
/// 0 ... 255. RUC may be I itself. Returns true.
/// @param I the image
/// @param RUC the smoothed image, of I's size
/// @param tv half-size of the boxes (<= 0 works as 1)
/// @param nbit number of passes
/// @return true
bool ItMeanVarFilter(const F2DTModel<uchar>& I, F2DTModel<uchar>& RUC, int tv, int nbit);

/// Double form (note the order: passes nbit, then half-size tv). R receives a
/// copy of I; then tv < 1 or nbit < 1 returns false, leaving that copy in R;
/// otherwise nbit passes are run on R and the result is true.
/// @param I the image
/// @param R the smoothed image, of I's size (may be I itself)
/// @param nbit number of passes; < 1 refused
/// @param tv half-size of the boxes; < 1 refused
/// @return false, R holding the unfiltered copy, when tv < 1 or nbit < 1; true otherwise
bool AutoAdaptativeSmoothFilter(const F2DTModel<double>& I, F2DTModel<double>& R, int nbit, int tv);

/// Double to 8-bit (half-size tv, then passes nbit): the double form into a
/// temporary, whose refusal is ignored (the unfiltered values are then used),
/// then R takes fresh W x H storage and receives the values truncated toward
/// zero and clamped to 0 ... 255. Returns true.
/// @param I the image
/// @param R the smoothed 8-bit image, of I's size
/// @param tv half-size of the boxes; < 1 leaves the values unfiltered
/// @param nbit number of passes; < 1 leaves the values unfiltered
/// @return true
bool AutoAdaptativeSmoothFilter(const F2DTModel<double>& I, F2DTModel<uchar>& R, int tv, int nbit);

/// 8-bit form (half-size tv, then passes nbit): I converted to double, then
/// the double to 8-bit form. R may be I itself. Returns true.
/// @param I the image
/// @param R the smoothed image, of I's size
/// @param tv half-size of the boxes; < 1 leaves the values unfiltered
/// @param nbit number of passes; < 1 leaves the values unfiltered
/// @return true
bool AutoAdaptativeSmoothFilter(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, int tv, int nbit);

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
