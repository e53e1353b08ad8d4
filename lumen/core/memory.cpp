#include "lumen/core/memory.hpp"

#include <cstdint>

#include <sys/mman.h>

namespace lumen {

void AdviseLargePages(void* p, std::size_t bytes) noexcept
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    if (!p || bytes < 2 * kLarge || begin > UINTPTR_MAX - bytes) return;
    const std::uintptr_t a = (begin + kLarge - 1) & ~(kLarge - 1);
    const std::uintptr_t e = (begin + bytes) & ~(kLarge - 1);
    // Advice only: a refusal (no large pages here) leaves the block as it is.
    if (e > a) (void)::madvise(reinterpret_cast<void*>(a), e - a, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

} // namespace lumen
