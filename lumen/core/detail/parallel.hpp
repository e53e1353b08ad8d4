// Parallel loops over independent items (rows, row bands, planes, pages).
//
//   detail::ParallelFor(n, grain, [&](std::int64_t begin, std::int64_t end) {
//       for (std::int64_t y = begin; y < end; ++y) ...   // items [begin, end)
//   });
//
// The range [0, n) is cut into at most GetNumThreads() contiguous bands of at
// least `grain` items each; fewer than 2 * grain items run on the calling
// thread. Choose the grain so that one band is worth a thread start (about
// 64k pixels or more). The body must write only what its own items own, so
// that any split gives the same bits; reductions keep one partial per band
// (ParallelBands gives the band index) and combine them in band order, in an
// order-free way (integer sums, min/max), never as a floating-point sum.
// Bodies must not throw: an exception leaving a band ends the program.
//
// Built on OpenMP: it ships with the compiler (libgomp, no extra package), a
// static schedule gives each thread one contiguous band with no task
// machinery, and a parallel region started inside another one runs on the
// thread that meets it, so page-parallel readers can call row-parallel kernels
// without oversubscribing the machine.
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
