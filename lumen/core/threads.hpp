/// @file
/// @brief How many threads the toolkit's per-pixel operations may use.
///
/// By default every operation that splits its work (conversions, filters,
/// thresholds, histograms, scalers, plane extraction, multi-page TIFF reading)
/// uses as many threads as the machine has processors, or the number given by
/// the environment variable LUMEN_NUM_THREADS when it is a positive integer.
/// Small images stay on one thread. Results do not depend on the thread count.
#pragma once

namespace lumen {

/// Sets the number of threads used from now on; n <= 0 returns to the default
/// (LUMEN_NUM_THREADS, else the processor count).
/// @param n thread count, capped at 1024; n <= 0 returns to the default
void SetNumThreads(int n);

/// The number of threads operations use now (at least 1).
/// @return the count set by SetNumThreads, else the default; at least 1, at most 1024
int GetNumThreads();

} // namespace lumen
