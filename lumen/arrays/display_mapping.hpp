/// @file
/// @brief Mapping of a real-valued 2-D image onto the 8-bit levels 0 ... 255.
///
/// A window [VMIN, VMAX] is mapped linearly: factor = 255 / (VMAX - VMIN) is
/// computed once (0 when VMAX = VMIN), and the level of v is the integer part of
/// (v - VMIN) * factor, saturated to 0 ... 255. Because the factor is rounded
/// once, a maximum may land on 254. NaN elements get level 0 and never take
/// part in an automatic window.
///
/// Exclusion: when `exclude` is set, elements equal to VALEXC (compared as
/// doubles) take no part in the window and are stored as the level of VALEXC
/// (its integer part, low 8 bits); any other element whose level equals VALEXC
/// is moved one level up, modulo 256 (255 becomes 0). The display uses this to
/// keep the background level 64 apart from image pixels.
///
/// Every function resizes R to I's W x H (an R of that size keeps its storage),
/// writes every element and returns true.
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/element_sets.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// Element types mapped to 8 bits for display.
template <class T>
concept DisplayMappingElement = OneOf<T, uchar, int, float, double>;

/// @brief Maps an image onto 0 ... 255 over its own range or a given window, with optional
/// clipping of a fraction of the pixels at each end and an excluded value.
///
/// The window edges move, for clipping, to the lower edge of the bin of the
/// 256-bin histogram of levels where the fraction is reached; the clipped
/// pixels then saturate at 0 and 255. Ends that cross give an inverted window
/// and a decreasing mapping. A fraction above 1 runs the scan to the last bin
/// (255 for the low end, 0 for the high end). NaN elements are not counted.
/// A given window with _VMAX < _VMIN maps decreasingly.
/// @tparam T uchar, int, float or double
/// @param I the image
/// @param R the 8-bit result, resized to I's size
/// @param scale true: the window is the data's own minimum and maximum (excluded elements left
///        out) and _VMIN, _VMAX are ignored; false: the window is [_VMIN, _VMAX]
/// @param _VMIN low end of a given window
/// @param _VMAX high end of a given window
/// @param exclude whether elements equal to VALEXC are excluded (see the file description)
/// @param VALEXC the excluded value, typically the background level 64
/// @param DecalMin fraction of the counted elements clipped at the low end (<= 0: none)
/// @param DecalMax fraction of the counted elements clipped at the high end (<= 0: none)
/// @return true
template <DisplayMappingElement T>
bool F2DTtoF2UC(const F2DTModel<T>& I, F2DTModel<uchar>& R, bool scale, double _VMIN, double _VMAX, bool exclude,
                double VALEXC, double DecalMin, double DecalMax);

/// @cond
extern template bool F2DTtoF2UC<uchar>(const F2DTModel<uchar>&, F2DTModel<uchar>&, bool, double, double, bool,
                                       double, double, double);
extern template bool F2DTtoF2UC<int>(const F2DTModel<int>&, F2DTModel<uchar>&, bool, double, double, bool, double,
                                     double, double);
extern template bool F2DTtoF2UC<float>(const F2DTModel<float>&, F2DTModel<uchar>&, bool, double, double, bool,
                                       double, double, double);
extern template bool F2DTtoF2UC<double>(const F2DTModel<double>&, F2DTModel<uchar>&, bool, double, double, bool,
                                        double, double, double);
/// @endcond

/// @{
/// @brief Window mappings without clipping, one per source type.
///
/// The window is the data's own minimum and
/// maximum exactly when (_VMIN, _VMAX) is the source type's marker pair:
///   double: (1.7976931348623157e+308, 2.2250738585072014e-308)
///   float:  (3.4028234663852886e+38, 1.1754943508222875e-38)
///   int:    (2147483647, -2147483648)
///   uchar:  (255, 0)
/// Any other pair, including one with a single marker, is a given window.
/// F2FtoF2UC first rounds _VMIN and _VMAX to single precision (the markers are
/// compared with the rounded values) and keeps the window in single precision.
/// @param I the image
/// @param R the 8-bit result, resized to I's size
/// @param _VMIN low end of the window, or the type's first marker
/// @param _VMAX high end of the window, or the type's second marker
/// @param exclude whether elements equal to VALEXC are excluded
/// @param VALEXC the excluded value
/// @return true
bool F2DtoF2UC(const F2DTModel<double>& I, F2DTModel<uchar>& R, double _VMIN, double _VMAX, bool exclude,
               double VALEXC);
bool F2FtoF2UC(const F2DTModel<float>& I, F2DTModel<uchar>& R, double _VMIN, double _VMAX, bool exclude,
               double VALEXC);
bool F2ItoF2UC(const F2DTModel<int>& I, F2DTModel<uchar>& R, double _VMIN, double _VMAX, bool exclude,
               double VALEXC);
bool F2UCtoF2UC(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, double _VMIN, double _VMAX, bool exclude,
                double VALEXC);
/// @}

} // namespace lumen
