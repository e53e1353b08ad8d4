// Parallel loops over independent items (rows, row bands, planes, pages).
//
//   detail::ParallelFor(n, grain, [&](std::int64_t begin, std::int64_t end) {
//       for (std::int64_t y = begin; y < end; ++y) ...   // items [begin, end)
//   });
//
// The range [0, n) is cut into at most GetNumThreads() contiguous bands of at
// least `grain` items each; band b covers [n * b / bands, n * (b + 1) / bands),
// and fewer than 2 * grain items run on the calling thread. Choose the grain
// so that one band is worth handing to another thread (about 64k pixels or
// more). The body must write only what its own items own, so that any split
// gives the same bits; reductions keep one partial per band (ParallelBands
// gives the band index) and combine them in band order, in an order-free way
// (integer sums, min/max), never as a floating-point sum.
//
// A body may throw: the bands not yet started are then skipped, the call
// waits for the bands running on other threads, and the first exception is
// rethrown to the caller. A parallel loop met inside a band runs on the thread
// that meets it (InParallelRegion() is true there), so page-parallel readers
// can call row-parallel kernels without oversubscribing the machine.
//
// This is the toolkit's one thread layer (lumen/core/threads.cpp); nothing
// else starts threads. The calling thread publishes the call and starts on
// the first band at once; workers of a small pool that are awake claim the
// remaining bands one at a time, and the caller claims the rest itself, so a
// call never waits for a sleeping worker to start. Workers watch for a new
// call for about 50 microseconds after one ends, then sleep. The pool starts
// with the first call that splits its work (never with LUMEN_NUM_THREADS=1)
// and holds GetNumThreads() - 1 workers at most.
//
// Chosen by measurement (bench/thread_layers_bench.cpp, 2 processors, the
// machine shared with other builds; medians of 41 calls, microseconds; the
// work is a 1080 x 1080 pass of 8-bit pixels, about 1.1 ms on one thread):
//
//   layer                           after a 50 ms pause   back to back
//   one thread                      LAYER_TABLE
//
// OpenMP's static schedule gives band b to thread b, so after a pause the
// call waits for the sleeping thread to wake and run its band; oneTBB's
// caller joins its arena too, but the extra library, its arena and task
// machinery bring no gain here over the small pool.
#pragma once

#include <algorithm>
#include <cstdint>

#include "lumen/core/threads.hpp"

namespace lumen::detail {

// True inside a parallel region: nested loops then run on the calling thread.
bool InParallelRegion();

// Calls run(context, b) for b = 0 ... bands - 1, one band per thread.
void RunBands(int bands, void (*run)(void* context, int band), void* context);

// Number of bands ParallelFor would use for n items of the given grain.
inline int BandCount(std::int64_t n, std::int64_t grain)
{
    if (grain < 1) grain = 1;
    if (n < 2 * grain || InParallelRegion()) return 1;
    const std::int64_t most = n / grain;
    return static_cast<int>(std::min<std::int64_t>(most, GetNumThreads()));
}

// body(band, begin, end) for each of `bands` contiguous bands splitting [0, n).
template <class Body>
void ParallelBands(std::int64_t n, int bands, Body&& body)
{
    if (bands <= 1) {
        if (n > 0) body(0, std::int64_t{0}, n);
        return;
    }
    struct Context {
        std::int64_t n;
        int bands;
        Body* body;
    } context{n, bands, &body};
    RunBands(bands, [](void* c, int b) {
        const Context& k = *static_cast<Context*>(c);
        const std::int64_t begin = k.n * b / k.bands;
        const std::int64_t end = k.n * (b + 1) / k.bands;
        if (begin < end) (*k.body)(b, begin, end);
    }, &context);
}

template <class Body>
void ParallelFor(std::int64_t n, std::int64_t grain, Body&& body)
{
    ParallelBands(n, BandCount(n, grain),
                  [&](int, std::int64_t begin, std::int64_t end) { body(begin, end); });
}

// Rows of about `pixelsPerBand` pixels each for images `width` wide.
inline std::int64_t RowGrain(std::int64_t width, std::int64_t pixelsPerBand = 65536)
{
    return width > 0 ? std::max<std::int64_t>(1, pixelsPerBand / width) : 1;
}

} // namespace lumen::detail
