/// @file
/// @brief Edge-preserving adaptive smoothing.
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
/// The blur effects MotionBlur and ZoomBlur, which used to be declared here,
/// blend scaled copies of an image and are declared with the scalers in
/// lumen/geometry/blurs.hpp.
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

} // namespace lumen
