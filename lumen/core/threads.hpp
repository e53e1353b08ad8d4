/// @file
/// @brief How many threads the toolkit uses, and a loop over independent tasks on those threads.
///
/// By default every operation that splits its work (conversions, filters,
/// thresholds, histograms, scalers, plane extraction, multi-page TIFF reading,
/// the denoiser) uses as many threads as the process may run on, or the number
/// given by the environment variable LUMEN_NUM_THREADS when it is a positive
/// integer. Small images stay on one thread. Results do not depend on the
/// thread count. The calling thread always takes part in the work and starts
/// on it at once; the other threads come from one pool that the library starts
/// with the first call that splits its work (with LUMEN_NUM_THREADS=1 it never
/// starts a thread).
#pragma once

#include <cstdint>
#include <functional>

namespace lumen {

/// Sets the number of threads used from now on; n <= 0 returns to the default
/// (LUMEN_NUM_THREADS, else the processor count).
/// @param n thread count, capped at 1024; n <= 0 returns to the default
void SetNumThreads(int n);

/// The number of threads operations use now (at least 1).
/// @return the count set by SetNumThreads, else the default; at least 1, at most 1024
int GetNumThreads();

/// @brief Runs task(k) for k = 0 ... n - 1 on the toolkit's threads.
///
/// The calling thread runs tasks too and starts at once; each task is taken
/// by the next thread free, so tasks of unequal length share out well. The
/// toolkit's operations called inside a task run on that task's thread (the
/// tasks themselves are the parallel work). When a task throws, the tasks not
/// yet started are skipped, the running ones finish, and the first exception
/// is rethrown here. Called from inside a task, the tasks run in order on the
/// calling thread.
/// @param n number of tasks; nothing runs when n <= 0
/// @param task the work of task k; tasks must not depend on one another
void ParallelForEach(std::int64_t n, const std::function<void(std::int64_t)>& task);

} // namespace lumen
