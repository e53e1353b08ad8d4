/// @file
/// @brief Integral image (summed-area table) and the box mean built on it.
///
/// The summed-area table is F. C. Crow's ("Summed-area tables for texture
/// mapping", SIGGRAPH 1984), popularised as the integral image by P. Viola and
/// M. Jones ("Rapid object detection using a boosted cascade of simple
/// features", CVPR 2001).
///
/// The integral image R of an image I has I's own W x H (no extra row or
/// column) and is inclusive: R(y, x) is the sum of every I(y', x') with
/// y' <= y and x' <= x, accumulated in double precision as
///     R(y, x) = ((I(y, x) + R(y, x-1)) + R(y-1, x)) - R(y-1, x-1).
///
/// The box mean of half-sizes (tvw, tvh) is the mean of the (2*tvw+1) x
/// (2*tvh+1) box centred on each pixel, cut at the image edges and divided by
/// the number of pixels it actually covers (no border value is invented). It
/// costs the same whatever the box size.
///
/// Conversion of a mean back to the element type: double as computed, float to
/// the nearest float, int truncated toward zero (saturated, which only matters
/// for sums beyond 2^53), uchar truncated toward zero (the mean rounded down).
#pragma once

#include <concepts>

#include "lumen/arrays/element_sets.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// Element types of the integral image and the box mean.
template <class T>
concept BoxFilterElement = OneOf<T, double, unsigned char, int, float>;

/// Integral image of I into R, for T = double, unsigned char, int, float.
/// R keeps its storage when it already has I's width and height and is
/// resized otherwise. R may be I itself for double images.
/// @param I the image
/// @param R the integral image
/// @return true
template <BoxFilterElement T>
bool IntegralImage(const F2DTModel<T>& I, F2DTModel<double>& R);

/// Box mean with half-width tvw and half-height tvh, for T = double,
/// unsigned char, int, float. Half-sizes are normalised in this order:
/// negative tvh -> 0, negative tvw -> 0, tvh >= H -> H-1, tvw >= W -> W-1.
/// R takes I's size; an R that already has it keeps its storage (every element
/// is rewritten). R may be the same array as I (the input is read from a copy
/// then).
/// @param I the image
/// @param R the box means
/// @param tvw half-width of the box
/// @param tvh half-height of the box
/// @return true
template <BoxFilterElement T>
bool BoxFilter(const F2DTModel<T>& I, F2DTModel<T>& R, int tvw, int tvh);

/// Box mean with one half-size for both directions (double images only).
/// tv <= 0 becomes 1, then tv >= W becomes W-1, then tv >= H becomes H-1: the
/// smallest box is 3 x 3 unless the image is one pixel wide or high.
/// @param I the image
/// @param R the box means, as for the two-size form
/// @param tv half-size of the box in both directions
/// @return true
template <class T>
    requires std::same_as<T, double>
bool BoxFilter(const F2DTModel<T>& I, F2DTModel<T>& R, int tv);

/// @cond
extern template bool IntegralImage<double>(const F2DTModel<double>&, F2DTModel<double>&);
extern template bool IntegralImage<unsigned char>(const F2DTModel<unsigned char>&, F2DTModel<double>&);
extern template bool IntegralImage<int>(const F2DTModel<int>&, F2DTModel<double>&);
extern template bool IntegralImage<float>(const F2DTModel<float>&, F2DTModel<double>&);

extern template bool BoxFilter<double>(const F2DTModel<double>&, F2DTModel<double>&, int, int);
extern template bool BoxFilter<unsigned char>(const F2DTModel<unsigned char>&, F2DTModel<unsigned char>&, int,
                                              int);
extern template bool BoxFilter<int>(const F2DTModel<int>&, F2DTModel<int>&, int, int);
extern template bool BoxFilter<float>(const F2DTModel<float>&, F2DTModel<float>&, int, int);
extern template bool BoxFilter<double>(const F2DTModel<double>&, F2DTModel<double>&, int);
/// @endcond

} // namespace lumen
