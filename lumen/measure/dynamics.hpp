/// @file
/// @brief Extremes of double images and contrast stretches of 8-bit images: global
/// stretches between percentile cut-offs or extremes, and a local stretch
/// between neighbourhood estimates of the minimum and maximum.
///
/// Record forms write their result into a caller's record and report success
/// as bool.
#pragma once

#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

// ---------------------------------------------------------------- extremes, dynamics

/// @{
/// Largest / smallest element, NaN skipped; an image of NaN (or an empty one)
/// gives -DBL_MAX / +DBL_MAX.
/// @param I the image
/// @param R the extreme
/// @return true
bool GetMax(const F2DTModel<double>& I, double& R);
bool GetMin(const F2DTModel<double>& I, double& R);
/// @}
/// Percentile cut-offs: with k = W*H*pourc (pourc at most 0.5), indmin is the
/// smallest value with at least k pixels at or below it, indmax the largest
/// with at least k pixels at or above it; 0 and 255 when k <= 0 (or pourc is NaN).
/// @param I the image
/// @param indmin the low cut-off
/// @param indmax the high cut-off
/// @param pourc fraction of the pixels left out at each end
/// @return true
bool GetMinMax(const F2DTModel<uchar>& I, int& indmin, int& indmax, double pourc);
/// Linear stretch of the cut-offs of GetMinMax onto 0 ... 255. R may be I.
/// @param I the image
/// @param R the stretched image, resized to I's size
/// @param pourc fraction of the pixels left out at each end, as for GetMinMax
/// @return true
bool FullDynamic(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, double pourc);
/// Stretches I itself between its extremes onto 0 ... 255 and returns a copy
/// of the result; a uniform image is left as it is.
/// @param I the image, stretched in place
/// @return a copy of the stretched image
V2UC DynamiqueCorrection(V2UC& I);

/// Local stretch: each pixel is stretched between power-mean estimates of the
/// minimum and maximum of its (2*tvw+1) x (2*tvh+1) neighbourhood (the
/// pseudo-dilatation and pseudo-erosion of box_morphology.hpp). Half-sizes are
/// corrected in this order: tvh <= 0 -> 1, tvw <= 0 -> 1, tvh >= H -> H-1,
/// tvw >= W -> W-1. Where the estimates are equal the output is the estimate;
/// where the maximum estimate is less than one level above the minimum, the
/// range is taken as 1. A power <= 0 has no power mean: false, R untouched.
/// R may be I.
/// @param I the image
/// @param R the stretched image
/// @param power exponent of the power means
/// @param tvw half-width of the neighbourhood
/// @param tvh half-height of the neighbourhood
/// @return false, R untouched, when power <= 0; true otherwise
bool MinMaxNormalisation(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, int power, int tvw, int tvh);
/// The same with tvw = tvh = tv.
/// @param I the image
/// @param R the stretched image
/// @param power exponent of the power means
/// @param tv half-size of the neighbourhood in both directions
/// @return false, R untouched, when power <= 0; true otherwise
bool MinMaxNormalisation(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, int power, int tv);
/// The same with power 6 and tvw = tvh = tv.
/// @param I the image
/// @param R the stretched image
/// @param tv half-size of the neighbourhood in both directions
/// @return true
bool MinMaxNormalisation(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, int tv);

} // namespace lumen
