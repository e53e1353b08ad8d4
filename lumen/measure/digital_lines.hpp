// Digital lines: the pixels of a segment in 2-D and the voxels of a segment
// in 3-D, with an optional linear ramp of values along a 2-D line.
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

// ---------------------------------------------------------------- digital lines

// 3-D Bresenham line from A to B, both ends included (|d| + 1 points along the
// driving axis; ties choose x, then y). False, LineF unchanged, when A == B.
bool LineFP3D(const Pt<int>& A, const Pt<int>& B, FDTModel<Pt<int>>& LineF);

// 2-D Bresenham line from (x0, y0) to (x1, y1), both ends included.
void plotLine(int x0, int y0, int x1, int y1, FDTModel<int>& X, FDTModel<int>& Y);

// The same line with a value per point: a linear ramp from val0 at the first
// point to val1 at the last. A line of one point gets val0.
void plotLine(int x0, int y0, double val0, int x1, int y1, double val1, FDTModel<int>& X, FDTModel<int>& Y,
              FDTModel<double>& val);

} // namespace lumen
