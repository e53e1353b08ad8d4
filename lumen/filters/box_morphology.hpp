/// @file
/// @brief Grey-level morphology with rectangular structuring elements.
///
/// Tile operations: DilationBox / ErosionBox cut the image into tiles of
/// 2*tvx x 2*tvy pixels laid from the top-left corner (the last tile of a row
/// or column is cut at the image edge) and give every pixel of a tile the
/// tile's maximum / minimum. They are block reductions, not sliding filters.
///
/// Power-mean operations on 8-bit images: the box mean of v^p followed by the
/// 1/p-th root approaches a sliding box extreme as p grows. The pseudo-erosion
/// tends to the box maximum (dark regions shrink), the pseudo-dilatation to the
/// box minimum (dark regions grow); the closing (Fermeture) is a
/// pseudo-dilatation followed by a pseudo-erosion, the opening (Ouverture) the
/// reverse. Results are truncated after the root, so a power whose reciprocal
/// is inexact can lose one level (200 with power 6 gives 199 / 201).
#pragma once

#include "lumen/arrays/element_sets.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// Element types of the exact box dilation and erosion.
template <class T>
concept BoxMorphologyElement = OneOf<T, uchar, int, float, double>;

/// @{
/// Tile maximum (DilationBox) and tile minimum (ErosionBox) for T = uchar,
/// int, float, double. tvx <= 0: returns false and leaves Out untouched.
/// tvy <= 0 takes the value of tvx. Out receives In's W, H and Wstride; Out may
/// be In itself. For float and double a NaN never replaces the running
/// extreme, and a NaN at a tile's top-left pixel fills the whole tile; tiles
/// are scanned column by column, so among equal values (such as -0.0 and 0.0)
/// the first one met in that order is kept.
/// @param In the image
/// @param Out the tile extremes, resized to In's size
/// @param tvx half the tile width (tiles are 2*tvx wide); <= 0 refused
/// @param tvy half the tile height (tiles are 2*tvy high); <= 0 takes tvx
/// @return false, Out untouched, when tvx <= 0; true otherwise
template <BoxMorphologyElement T>
bool DilationBox(const F2DTModel<T>& In, F2DTModel<T>& Out, int tvx, int tvy);
template <BoxMorphologyElement T>
bool ErosionBox(const F2DTModel<T>& In, F2DTModel<T>& Out, int tvx, int tvy);
/// @}

/// @{
/// Power-mean operations. Half-sizes are corrected in this order: tvw <= 0 ->
/// 1; tvh <= 0 -> tvw; tvh >= H -> H-1; tvw >= W -> W-1. The box is
/// (2*tvw+1) x (2*tvh+1), cut at the image edges.
///
/// power must be positive: a power <= 0 (or NaN) returns false and leaves R
/// untouched. Otherwise they return true. A root that comes out as NaN (the
/// mean of an all-zero box can be a hair below zero after the differences of
/// the integral image) counts as 0. R may be the same array as I.
/// @param I the image
/// @param R the result, resized to I's size
/// @param power exponent of the power mean; larger powers come closer to the box extreme
/// @param tvw half-width of the box
/// @param tvh half-height of the box
/// @return false, R untouched, when power is not positive; true otherwise
bool PseudoDilatationBoxFilter(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, double power, int tvw, int tvh);
bool PseudoErosionBoxFilter(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, double power, int tvw, int tvh);
bool PseudoFermetureBoxFilter(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, double power, int tvw, int tvh);
bool PseudoOuvertureBoxFilter(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, double power, int tvw, int tvh);
/// @}

/// @cond
extern template bool DilationBox<uchar>(const F2DTModel<uchar>&, F2DTModel<uchar>&, int, int);
extern template bool DilationBox<int>(const F2DTModel<int>&, F2DTModel<int>&, int, int);
extern template bool DilationBox<float>(const F2DTModel<float>&, F2DTModel<float>&, int, int);
extern template bool DilationBox<double>(const F2DTModel<double>&, F2DTModel<double>&, int, int);
extern template bool ErosionBox<uchar>(const F2DTModel<uchar>&, F2DTModel<uchar>&, int, int);
extern template bool ErosionBox<int>(const F2DTModel<int>&, F2DTModel<int>&, int, int);
extern template bool ErosionBox<float>(const F2DTModel<float>&, F2DTModel<float>&, int, int);
extern template bool ErosionBox<double>(const F2DTModel<double>&, F2DTModel<double>&, int, int);
/// @endcond

} // namespace lumen
