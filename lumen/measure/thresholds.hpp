/// @file
/// @brief Multi-level thresholding of 8-bit images into classes, and its colour-coded
/// form for display. The thresholds themselves are chosen by
/// threshold_search.hpp.
///
/// A list of n thresholds is sorted (on a copy) and splits the grey levels
/// into n+1 classes; the class of a value v is the number of thresholds <= v,
/// so a threshold is the first level of the class above it.
///
/// Nested-vector images take their width from the first row; shorter rows are
/// read only as far as they go.
#pragma once

#include <initializer_list>

#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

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
/// @param I the image
/// @param _s the thresholds
/// @param type level mode: 1 class mean, 2 class mode, other evenly spaced
/// @return the classified image; a copy of I when the list is empty
V2UC Thr(const V2UC& I, std::initializer_list<int> _s, int type);
/// Two levels on a double image: val1 where the pixel is > s or NaN, else val0.
/// @param I the image
/// @param s the threshold
/// @param val0 level of the pixels at or below s
/// @param val1 level of the pixels above s or NaN
/// @return the two-level image, as wide as I's first row
V2D Thr(const V2D& I, double s, double val0, double val1);

/// @{
/// Colour-coded thresholding for display: values of the inner classes are
/// coloured (up to 15 classes), values of the top class light grey, the rest
/// darkened grey.
/// @param T the image
/// @param _s the thresholds, sorted on a copy
/// @param IR red plane of the result, resized to T's size
/// @param IG green plane of the result
/// @param IB blue plane of the result
void ThrCouleur(const V2UC& T, const VI& _s, V2UC& IR, V2UC& IG, V2UC& IB);
void ThrCouleur(const V2UC& T, const VUC& _s, V2UC& IR, V2UC& IG, V2UC& IB);
void ThrCouleur(const V2UC& T, std::initializer_list<int> _s, V2UC& IR, V2UC& IG, V2UC& IB);
/// @}

} // namespace lumen
