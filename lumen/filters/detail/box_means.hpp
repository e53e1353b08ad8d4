// Box means streamed row by row, shared by the box filter and the box
// morphology.
#pragma once

#include <functional>

#include "lumen/arrays/typed_arrays.hpp"

namespace lumen::detail {

// Box means, row by row in row order, of the double image table[I(y, x)]
// (never stored), computed exactly as BoxFilter<double> computes them on that
// image with half-sizes tvw, tvh; sink(y, means) receives the W means of row
// y. I is read while rows are produced.
void TableBoxMeanRows(const F2DTModel<unsigned char>& I, const double* table, int tvw, int tvh,
                      const std::function<void(int, const double*)>& sink);

} // namespace lumen::detail
