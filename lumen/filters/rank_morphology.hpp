/// @file
/// @brief Grey-level morphology with a sliding rectangle: the maximum and minimum
/// filters (dilation and erosion by a flat rectangle), and the opening and
/// closing built on them.
///
/// Every output pixel takes the extreme of the width x height rectangle around
/// it. The rectangle covers columns x - width/2 ... x - width/2 + width - 1 and
/// rows y - height/2 ... y - height/2 + height - 1 (centred for odd sizes; one
/// more pixel before the centre than after it for even sizes). Near the borders
/// only the pixels inside the image count: nothing is padded, mirrored or
/// wrapped, and a rectangle larger than the image gives the extreme of all the
/// pixels it reaches.
///
/// The cost per pixel does not grow with the rectangle: rows and columns are
/// filtered separately, each with a block algorithm (van Herk / Gil-Werman
/// prefix and suffix extremes on the columns, exact doubling windows on the
/// rows), in vectors, with the rows split over the cores. The result is exact
/// and the same for any thread count and vector path.
///
/// For float and double, NaN samples are skipped: a rectangle holding only NaN
/// gives NaN.
#pragma once

#include <cstdint>

#include "lumen/arrays/element_sets.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// Element types of the sliding rectangle extremes.
template <class T>
concept RankMorphologyElement = OneOf<T, uchar, std::uint16_t, int, float, double>;

/// @brief Sliding maximum over a width x height rectangle (grey dilation by a flat rectangle).
///
/// Out receives In's size; Out may be In itself.
/// @param In the image
/// @param Out the filtered image
/// @param width rectangle width in pixels, at least 1
/// @param height rectangle height in pixels, at least 1
/// @return false, Out untouched, when width or height is below 1; true otherwise
template <RankMorphologyElement T>
bool MaxFilter(const F2DTModel<T>& In, F2DTModel<T>& Out, int width, int height);

/// @brief Sliding minimum over a width x height rectangle (grey erosion by a flat rectangle).
///
/// Out receives In's size; Out may be In itself.
/// @param In the image
/// @param Out the filtered image
/// @param width rectangle width in pixels, at least 1
/// @param height rectangle height in pixels, at least 1
/// @return false, Out untouched, when width or height is below 1; true otherwise
template <RankMorphologyElement T>
bool MinFilter(const F2DTModel<T>& In, F2DTModel<T>& Out, int width, int height);

/// @brief Grey opening: the sliding minimum, then the sliding maximum over the
/// reflected rectangle (the same one for odd sizes).
///
/// Removes bright details smaller than the rectangle; never brightens a pixel,
/// and opening twice gives the same result as once. Out may be In itself.
/// @param In the image
/// @param Out the opened image
/// @param width rectangle width in pixels, at least 1
/// @param height rectangle height in pixels, at least 1
/// @return false, Out untouched, when width or height is below 1; true otherwise
template <RankMorphologyElement T>
bool OpeningFilter(const F2DTModel<T>& In, F2DTModel<T>& Out, int width, int height);

/// @brief Grey closing: the sliding maximum, then the sliding minimum over the
/// reflected rectangle.
///
/// Fills dark details smaller than the rectangle; never darkens a pixel.
/// Out may be In itself.
/// @param In the image
/// @param Out the closed image
/// @param width rectangle width in pixels, at least 1
/// @param height rectangle height in pixels, at least 1
/// @return false, Out untouched, when width or height is below 1; true otherwise
template <RankMorphologyElement T>
bool ClosingFilter(const F2DTModel<T>& In, F2DTModel<T>& Out, int width, int height);

/// @cond
#define LUMEN_RANK_MORPHOLOGY_EXTERN(T)                                               \
    extern template bool MaxFilter<T>(const F2DTModel<T>&, F2DTModel<T>&, int, int);     \
    extern template bool MinFilter<T>(const F2DTModel<T>&, F2DTModel<T>&, int, int);     \
    extern template bool OpeningFilter<T>(const F2DTModel<T>&, F2DTModel<T>&, int, int); \
    extern template bool ClosingFilter<T>(const F2DTModel<T>&, F2DTModel<T>&, int, int);
LUMEN_RANK_MORPHOLOGY_EXTERN(uchar)
LUMEN_RANK_MORPHOLOGY_EXTERN(std::uint16_t)
LUMEN_RANK_MORPHOLOGY_EXTERN(int)
LUMEN_RANK_MORPHOLOGY_EXTERN(float)
LUMEN_RANK_MORPHOLOGY_EXTERN(double)
#undef LUMEN_RANK_MORPHOLOGY_EXTERN
/// @endcond

} // namespace lumen
