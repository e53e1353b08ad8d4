// Parallel loops over independent items (rows, row bands, planes, pages).
//
//   detail::ParallelFor(n, grain, [&](std::int64_t begin, std::int64_t end) {
//       for (std::int64_t y = begin; y < end; ++y) ...   // items [begin, end)
//   });
//
// BandCount(n, grain) is the number of threads a loop uses: at most
// GetNumThreads(), each with at least `grain` items; fewer than 2 * grain
// items run on the calling thread. ParallelBands(n, bands, body) cuts [0, n)
// into `bands` contiguous bands, band b covering [n * b / bands,
// n * (b + 1) / bands). ParallelFor cuts it into PieceCount(n, grain) pieces:
// as many whole grains as fit, up to kMostPieces, the same for every thread
// count above one (one piece on one thread). Choose the grain so that one
// piece is worth handing to another thread (about 64k pixels or more). The
// body must write only what its own items own, so that any split gives the
// same bits; reductions keep one partial per piece (ParallelBands gives the
// band index; PieceCount gives the count) and combine them in order, in an
// order-free way (integer sums, min/max), never as a floating-point sum.
//
// A body may throw: the bands not yet started are then skipped, the call
// waits for the bands running on other threads, and the first exception is
// rethrown to the caller. A parallel loop met inside a band runs on the thread
// that meets it (InParallelRegion() is true there), so page-parallel readers
// can call row-parallel kernels without oversubscribing the machine.
//
// This is the toolkit's one thread layer (lumen/core/threads.cpp); nothing
// else starts threads. The calling thread publishes the call, wakes sleeping
// workers of a small pool with one futex wake (no lock; none when no worker
// sleeps, and none for work of fewer than kWakeGrains grains) and starts on
// the bands at once. Bands are claimed one at a time from a counter tagged
// with the call's number: the caller claims whatever is left, so it never
// waits for a worker to wake up, only for bands already claimed (running);
// small pieces keep that wait short. A worker that arrives after the call
// ended claims nothing. Workers watch for a new call for about 50
// microseconds after one ends, then sleep. The pool starts with the first
// call that splits its work (never with LUMEN_NUM_THREADS=1) and holds
// GetNumThreads() - 1 workers at most.
//
// A short call after a pause (bench/peers_bench.cpp, `paused` beside `1-thr`)
// had been slower at two threads than at one. Reading the former layer
// against those timings gave three causes, each removed here: the caller ran
// its first band before waking the workers, so that a call of two bands (the
// reductions and the integral image were cut by thread count) often ran both
// on the caller while the worker woke, and then waited for the worker if it
// had claimed the second just in time; the caller woke the workers under the
// pool's lock, which a worker on its way to sleep could hold while the system
// held it up; and the pieces were large (a quarter of a thread's share), so
// that a worker held up by the system kept much of the work.
//
// Measured after the change (2 processors, load average 3.5 to 4.5 from
// other builds and tests, medians of 31 calls, microseconds; the layer
// benchmark below, one-thread loop and pool taking turns):
//
//   run        one thread paused / back to back   pool paused / back to back
//   before     2658 / 2280, 2635 / 2633           2612 / 2288, 2793 / 2723
//   after      3002 / 2631, 2948 / 2854           2589 / 2325, 2619 / 2397
//
// Chosen by measurement (bench/thread_layers_bench.cpp, one layer per
// process: a 1080 x 1080 pass of 8-bit pixels, about 1.9 ms on one thread;
// medians of 31 calls, 2 processors shared with other builds and benchmarks,
// load average 8 to 14, so every figure moved from run to run; ranges over
// 3 to 7 runs, milliseconds):
//
//   layer                                after a 50 ms pause   back to back
//   one thread                           1.8 - 2.9             1.7 - 14.8
//   this pool (caller runs, claims)      1.9 - 7.8             1.7 - 10.1
//   OpenMP, static schedule (libgomp)    15.9 - 28.0           24.0 - 28.1
//   oneTBB arena, static partitioner     2.3 - 2.9             2.6 - 5.1
//
// OpenMP's static schedule gives band b to thread b, so after a pause the
// call waits for each sleeping thread to wake and run its band; it was 6 to
// 10 times slower than one thread. The pool and oneTBB were alike back to
// back; after a pause oneTBB was steadier on this overloaded machine, where
// a woken worker that the system holds up keeps the piece it claimed (the
// pool's slow runs). The pool was kept: no extra library, a nested call and
// an exception behave as documented above with no task machinery, and
// ParallelFor hands out several pieces per thread so that a held-up worker
// keeps little of the work.

#pragma once

#include <algorithm>
#include <cstdint>

#include "lumen/core/threads.hpp"

namespace lumen::detail {

// True inside a parallel region: nested loops then run on the calling thread.
bool InParallelRegion();

// Calls run(context, b) for b = 0 ... bands - 1 on the caller and the pool's
// workers (each band on one thread); rethrows the first exception of a band.
// Workers that sleep are woken only when `wake` is true (workers that are
// awake join either way).
void RunBands(int bands, void (*run)(void* context, int band), void* context, bool wake = true);

// Number of threads a loop of n items of the given grain uses (1 inside a band).
inline int BandCount(std::int64_t n, std::int64_t grain)
{
    if (grain < 1) grain = 1;
    if (n < 2 * grain || InParallelRegion()) return 1;
    const std::int64_t most = n / grain;
    return static_cast<int>(std::min<std::int64_t>(most, GetNumThreads()));
}

// Work of fewer grains than this does not wake sleeping workers: it would be
// mostly done by the time a worker is up (awake workers still join).
inline constexpr std::int64_t kWakeGrains = 8;

// At most this many pieces per loop: enough that the bands left when the
// caller runs out of work are short (the caller waits only for bands already
// claimed), few enough that each costs little to hand out.
inline constexpr int kMostPieces = 32;

// Number of pieces a loop of n items of the given grain is cut into: 1 when
// it runs on one thread (BandCount), else as many as fit in whole grains, up
// to kMostPieces, whatever the thread count.
inline int PieceCount(std::int64_t n, std::int64_t grain)
{
    if (BandCount(n, grain) <= 1) return 1;
    const std::int64_t g = grain < 1 ? 1 : grain;
    return static_cast<int>(std::min<std::int64_t>(n / g, kMostPieces));
}

// True when n items of the given grain are worth waking sleeping workers for.
inline bool WorthWaking(std::int64_t n, std::int64_t grain) { return n / (grain < 1 ? 1 : grain) >= kWakeGrains; }

// body(band, begin, end) for each of `bands` contiguous bands splitting [0, n).
template <class Body>
void ParallelBands(std::int64_t n, int bands, Body&& body, bool wake = true)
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
    }, &context, wake);
}

// ParallelFor cuts the loop into PieceCount(n, grain) pieces: a worker that
// wakes late or is held up by the system then keeps only a small piece from
// the caller, which takes the rest.
template <class Body>
void ParallelFor(std::int64_t n, std::int64_t grain, Body&& body)
{
    const int pieces = PieceCount(n, grain);
    if (pieces <= 1) {
        if (n > 0) body(std::int64_t{0}, n);
        return;
    }
    ParallelBands(n, pieces, [&](int, std::int64_t begin, std::int64_t end) { body(begin, end); }, WorthWaking(n, grain));
}

// Rows of about `pixelsPerBand` pixels each for images `width` wide.
inline std::int64_t RowGrain(std::int64_t width, std::int64_t pixelsPerBand = 65536)
{
    return width > 0 ? std::max<std::int64_t>(1, pixelsPerBand / width) : 1;
}

} // namespace lumen::detail
