// Size checks shared by the files that build int-indexed point lists.
#pragma once

#include <cstdint>
#include <limits>
#include <new>

namespace lumen::detail {

// Lists are indexed by int: a count beyond that range cannot be held.
inline int CheckedCount(std::int64_t n)
{
    if (n < 0 || n > std::numeric_limits<int>::max()) throw std::bad_array_new_length();
    return static_cast<int>(n);
}

} // namespace lumen::detail
