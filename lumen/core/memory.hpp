/// @file
/// @brief Large pages for large arrays.
#pragma once

#include <cstddef>

namespace lumen {

/// @brief Asks the system to back the block [p, p + bytes) with large pages
/// where it can, before the block is first written.
///
/// A fresh block of many megabytes then takes a few hundred page faults
/// instead of one per 4 KB page (NumPy does the same for its arrays of 4 MB
/// and more). The toolkit's arrays call it for their own blocks of 4 MB and
/// more; only the whole 2 MB pages inside the block are concerned, and a
/// system without large pages ignores the request.
/// @param p start of a block from the heap
/// @param bytes its length
void AdviseLargePages(void* p, std::size_t bytes) noexcept;

} // namespace lumen
