/// @file
/// @brief Digital lines: the pixels of a segment in 2-D and the voxels of a segment
/// in 3-D, with an optional linear ramp of values along a 2-D line.
///
/// The lines are J. E. Bresenham's ("Algorithm for computer control of a digital
/// plotter", IBM Systems Journal 4(1), 1965).
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

// ---------------------------------------------------------------- digital lines

/// 3-D digital line (Bresenham 1965) from A to B, both ends included (|d| + 1
/// points along the driving axis; ties choose x, then y).
/// @param A first end
/// @param B last end
/// @param LineF the points from A to B, resized to their number
/// @return false, LineF unchanged, when A == B; true otherwise
bool LineFP3D(const Pt<int>& A, const Pt<int>& B, FDTModel<Pt<int>>& LineF);

/// 2-D digital line (Bresenham 1965) from (x0, y0) to (x1, y1), both ends included.
/// @param x0 x of the first end
/// @param y0 y of the first end
/// @param x1 x of the last end
/// @param y1 y of the last end
/// @param X x of each point, resized to the number of points
/// @param Y y of each point, resized likewise
void plotLine(int x0, int y0, int x1, int y1, FDTModel<int>& X, FDTModel<int>& Y);

/// The same line with a value per point: a linear ramp from val0 at the first
/// point to val1 at the last. A line of one point gets val0.
/// @param x0 x of the first end
/// @param y0 y of the first end
/// @param val0 value at the first end
/// @param x1 x of the last end
/// @param y1 y of the last end
/// @param val1 value at the last end
/// @param X x of each point, resized to the number of points
/// @param Y y of each point, resized likewise
/// @param val the value of each point, resized likewise
void plotLine(int x0, int y0, double val0, int x1, int y1, double val1, FDTModel<int>& X, FDTModel<int>& Y,
              FDTModel<double>& val);

} // namespace lumen
