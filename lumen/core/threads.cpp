#include "lumen/core/threads.hpp"
#include "lumen/core/detail/parallel.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <omp.h>

namespace lumen {

namespace {

std::atomic<int> g_requested{0};

// LUMEN_NUM_THREADS when it holds a positive integer, else the processor count.
int DefaultThreads()
{
    static const int n = [] {
        if (const char* s = std::getenv("LUMEN_NUM_THREADS")) {
            char* end = nullptr;
            errno = 0;
            const long v = std::strtol(s, &end, 10);
            if (end != s && *end == '\0' && errno == 0 && v > 0) return v > 1024 ? 1024 : static_cast<int>(v);
        }
        const int p = omp_get_num_procs();
        return p > 0 ? p : 1;
    }();
    return n;
}

} // namespace

void SetNumThreads(int n) { g_requested.store(n > 0 ? (n > 1024 ? 1024 : n) : 0, std::memory_order_relaxed); }

int GetNumThreads()
{
    const int n = g_requested.load(std::memory_order_relaxed);
    return n > 0 ? n : DefaultThreads();
}

namespace detail {

bool InParallelRegion() { return omp_in_parallel() != 0; }

void RunBands(int bands, void (*run)(void* context, int band), void* context)
{
#pragma omp parallel for schedule(static, 1) num_threads(bands)
    for (int b = 0; b < bands; ++b) run(context, b);
}

} // namespace detail

} // namespace lumen
