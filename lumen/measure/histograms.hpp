/// @file
/// @brief Grey-level histograms of 8-bit images, percentile cut-offs, multi-level thresholding, extremes of double images and contrast stretches.
///
/// Thresholds: a list of n thresholds is sorted (on a copy) and splits the
/// grey levels into n+1 classes; the class of a value v is the number of
/// thresholds <= v, so a threshold is the first level of the class above it.
///
/// Record forms write their result into a caller's record and report success
/// as bool; nested-vector forms return their result by value. Nested-vector
/// images take their width from the first row; shorter rows are read only as
/// far as they go.
#pragma once

#include <initializer_list>

#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

// ---------------------------------------------------------------- histograms

/// @{
/// 256-bin histogram of an 8-bit image or volume; `histo` is resized to 256.
bool Histo(const F2DTModel<uchar>& I, FDTModel<int>& histo);
bool Histo(const F3DTModel<uchar>& I, FDTModel<int>& histo);
VI Histo(const V2UC& T);
VI Histo(const V3UC& T);
/// @}
/// 65536-bin histogram; values outside 0 ... 65535 are not counted.
VI Histo16bits(const V2I& T);
/// Histogram of the intensity (r + g + b) / 3; empty if the channel sizes differ.
VI Histo(const V2UC& R, const V2UC& G, const V2UC& B);
/// Intensity histogram HH and one histogram per channel; false (outputs
/// untouched) if the channel sizes differ.
bool Histo(const V2UC& R, const V2UC& G, const V2UC& B, VI& HH, VI& HR, VI& HG, VI& HB);

/// Value at or above which a fraction s (clamped to 0 ... 1) of the counts
/// lies, always a value that occurs; the last index when the histogram is empty.
int HistoGetIndMaxSeuil(const FDTModel<int>& histo, double s);
/// Value at or below which a fraction s of the counts lies; 0 when empty.
int HistoGetIndMinSeuil(const FDTModel<int>& histo, double s);

// ---------------------------------------------------------------- thresholds

/// @{
/// @brief Thresholds an 8-bit image or volume into classes, each pixel set to its class's level.
///
/// Level modes of Thr: 1 = mean of the class's values, 2 = most frequent value
/// of the class (smallest on ties), any other value = evenly spaced levels
/// 0, 256/n, 2*256/n, ..., 255. Empty classes get level 0 in modes 1 and 2.
///
/// Record forms: false with R untouched when `s` is empty. R may be I itself.
/// @param I the image or volume
/// @param R the result, resized to I's size
/// @param s the thresholds
/// @param type level mode
/// @return false, R untouched, when `s` is empty; true otherwise
bool Thr(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, FDTModel<uchar> s, int type);
bool Thr(const F3DTModel<uchar>& I, F3DTModel<uchar>& R, FDTModel<uchar> s, int type);
/// @}
/// @{
/// @brief Thresholds a nested-vector image into classes, each pixel set to its class's level
/// (modes as for the record forms).
///
/// The int forms keep the low 8 bits of each threshold (256 -> 0, -1 -> 255).
/// @param I the image
/// @param _s the thresholds (one for the int form); sorted on a copy
/// @param type level mode: 1 class mean, 2 class mode, other evenly spaced
/// @return the classified image; a copy of I when there is no threshold
V2UC Thr(const V2UC& I, const VUC& _s, int type);
V2UC Thr(const V2UC& I, const VI& _s, int type);
V2UC Thr(const V2UC& I, int _s, int type);
/// @}
/// A braced list of thresholds, taken as the int form takes them.
V2UC Thr(const V2UC& I, std::initializer_list<int> _s, int type);
/// Two levels on a double image: val1 where the pixel is > s or NaN, else val0.
V2D Thr(const V2D& I, double s, double val0, double val1);

/// @{
/// Colour-coded thresholding for display: values of the inner classes are
/// coloured (up to 15 classes), values of the top class light grey, the rest
/// darkened grey.
void ThrCouleur(const V2UC& T, const VI& _s, V2UC& IR, V2UC& IG, V2UC& IB);
void ThrCouleur(const V2UC& T, const VUC& _s, V2UC& IR, V2UC& IG, V2UC& IB);
void ThrCouleur(const V2UC& T, std::initializer_list<int> _s, V2UC& IR, V2UC& IG, V2UC& IB);
/// @}

// ---------------------------------------------------------------- extremes, dynamics

/// @{
/// Largest / smallest element, NaN skipped; an image of NaN leaves -DBL_MAX / +DBL_MAX.
bool GetMax(const F2DTModel<double>& I, double& R);
bool GetMin(const F2DTModel<double>& I, double& R);
/// @}
/// Percentile cut-offs: with k = W*H*pourc (pourc at most 0.5), indmin is the
/// smallest value with at least k pixels at or below it, indmax the largest
/// with at least k pixels at or above it; 0 and 255 when k <= 0 (or pourc is NaN).
bool GetMinMax(const F2DTModel<uchar>& I, int& indmin, int& indmax, double pourc);
/// Linear stretch of the cut-offs of GetMinMax onto 0 ... 255. R may be I.
bool FullDynamic(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, double pourc);
/// Stretches I itself between its extremes onto 0 ... 255 and returns a copy
/// of the result; a uniform image is left as it is.
V2UC DynamiqueCorrection(V2UC& I);

/// Local stretch: each pixel is stretched between power-mean estimates of the
/// minimum and maximum of its (2*tvw+1) x (2*tvh+1) neighbourhood (the
/// pseudo-dilatation and pseudo-erosion of box_morphology.hpp). Half-sizes are
/// corrected in this order: tvh <= 0 -> 1, tvw <= 0 -> 1, tvh >= H -> H-1,
/// tvw >= W -> W-1. Where the estimates are equal the output is the estimate;
/// where the maximum estimate is less than one level above the minimum, the
/// range is taken as 1. A power <= 0 has no power mean: false, R untouched.
/// R may be I.
bool MinMaxNormalisation(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, int power, int tvw, int tvh);
/// The same with tvw = tvh = tv.
bool MinMaxNormalisation(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, int power, int tv);
/// The same with power 6 and tvw = tvh = tv.
bool MinMaxNormalisation(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, int tv);

} // namespace lumen
