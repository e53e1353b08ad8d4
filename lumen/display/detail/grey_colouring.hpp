// A colour table applied to a grey image held once: the same result as
// copying the levels into three planes and calling cLUT::Application, in one
// pass over the levels.
#pragma once

#include <cstdint>

#include "lumen/arrays/element_types.hpp"
#include "lumen/display/colour_tables.hpp"

namespace lumen::detail {

// True when cLUT::Application recolours three planes of equal sizes: the
// table is not the identity grey ramp and each of its tables has an entry
// for every 8-bit level.
bool RecoloursPlanes(const cLUT& CLUT);

// r[i] = R[levels[i]], g[i] = G[levels[i]], b[i] = B[levels[i]] for the n
// levels; any of r, g, b may be `levels` itself. Only when RecoloursPlanes.
void ColourLevels(const cLUT& CLUT, const uchar* levels, uchar* r, uchar* g, uchar* b, std::int64_t n);

} // namespace lumen::detail
