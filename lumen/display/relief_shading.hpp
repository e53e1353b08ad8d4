/// @file
/// @brief Shaded relief of height maps. Each height is darkened by how steeply the surface changes towards its upper-left neighbours; optionally, points below the line of sight from higher points earlier in the scan are put in shadow (brightness halved). The image is taken as one sequence of W*H heights in row order, so neighbourhoods and the shadow scan run across row ends.
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// Shading of I into D; with `ombreportee`, cast shadows whose horizon sinks by
/// a third of the mean step (whole units) per element. D[0 … 2W+1], which lack
/// a full neighbourhood, are 0. Always true.
/// @param I the heights
/// @param D the shaded heights, resized to I's size
/// @param ombreportee true to halve D where a point lies in the shadow of an earlier, higher one
/// @return true
bool Ombrage(const F2DTModel<double>& I, F2DTModel<double>& D, bool ombreportee);

/// Shading of I into D and the shadow mask M (255 in shadow, 0 lit); the
/// horizon sinks by the mean step / `elevpond` per element. D is halved in
/// shadow only with `ombreportee`. Always true.
/// @param I the heights
/// @param D the shaded heights, resized to I's size
/// @param M the shadow mask, resized to I's size; all 0 when I has no step between neighbours
/// @param ombreportee true to halve D in shadow as well
/// @param elevpond divisor of the mean step giving the horizon's fall per element (larger: longer shadows)
/// @return true
bool OmbrageAndMask(const F2DTModel<double>& I, F2DTModel<double>& D, F2DTModel<uchar>& M, bool ombreportee,
                    double elevpond);

/// The shadow mask alone, with elevpond 2.0.
/// @param I the heights
/// @param M the shadow mask (255 in shadow, 0 lit), resized to I's size
/// @return true
bool OmbrageMask(const F2DTModel<double>& I, F2DTModel<uchar>& M);

} // namespace lumen
