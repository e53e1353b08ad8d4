// The one encoder of the toolkit's own array files, shared by every writer of
// them: a 32-bit type code, the sizes (W and H, then Z for a volume) and the
// planes one after another, every value little-endian. A complex plane holds
// all its real parts, then all its imaginary parts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "lumen/arrays/element_types.hpp"
#include "lumen/io/arrays/detail/le_binary.hpp"

namespace lumen::detail {

// The type code and the sizes; false when a write fails.
template <class Writer>
bool WriteArrayHeader(Writer& w, std::int32_t code, std::initializer_list<std::int32_t> sizes)
{
    if (!w.WriteInt32(code)) return false;
    for (const std::int32_t s : sizes)
        if (!w.WriteInt32(s)) return false;
    return true;
}

// One plane of n elements; false when a write fails.
template <class Writer, class T>
bool WriteArrayPlane(Writer& w, const T* src, std::size_t n)
{
    if constexpr (std::is_same_v<T, CompX>) {
        // Through a small staging buffer: the parts are interleaved in memory.
        std::vector<double> stage(std::min(n, kLEStageElements));
        for (int part = 0; part < 2; ++part) {
            for (std::size_t done = 0; done < n;) {
                const std::size_t k = std::min(n - done, stage.size());
                if (part == 0)
                    for (std::size_t i = 0; i < k; ++i) stage[i] = src[done + i].re;
                else
                    for (std::size_t i = 0; i < k; ++i) stage[i] = src[done + i].im;
                if (!w.WriteArray(stage.data(), k)) return false;
                done += k;
            }
        }
        return true;
    } else {
        return w.WriteArray(src, n);
    }
}

} // namespace lumen::detail
