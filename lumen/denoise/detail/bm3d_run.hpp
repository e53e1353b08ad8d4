// Controls of a denoiser run that the public options do not offer: how many
// tiles are held at once (all of them gives the whole-image run, whose result
// the bounded run must equal bit for bit) and a simulated allocation failure
// in the worker that takes a given tile, so that tests can follow a worker's
// exception to the caller.
#pragma once

#include "lumen/arrays/typed_arrays.hpp"
#include "lumen/denoise/bm3d.hpp"

namespace lumen::detail {

struct Bm3dRun {
    int tilesInFlight = 0;  // tiles processed and held at once; 0: a few per thread
    int failAtTile = -1;    // tile (counted over both steps) whose worker throws std::bad_alloc; -1: none
};

/// Bm3dDenoise with the run's controls.
bool Bm3dDenoiseRun(const F2DTModel<float>& noisy, F2DTModel<float>& R, const Bm3dOptions& options, const Bm3dRun& run);

} // namespace lumen::detail
