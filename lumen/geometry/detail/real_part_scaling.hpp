// Placement of the real part of a complex image without a full-size copy.
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen::detail {

// The same result as GetRe(In, R) followed by MiseAEchelle<double>(R, Out, X,
// Y, Wn, Hn, w0, w1, h0, h1, val0), reading only the source pixels that the
// placement samples, so the cost follows Out's size rather than In's.
bool MiseAEchelleRealPart(const F2DTModel<CompX>& In, F2DTModel<double>& Out, int X, int Y, int Wn, int Hn, int w0,
                          int w1, int h0, int h1, double val0);

} // namespace lumen::detail
