// Grey-level counting shared by the histogram, threshold and stretch files.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/arrays/typed_arrays.hpp"
#include "lumen/core/detail/parallel.hpp"

namespace lumen::detail {

using Hist256 = std::array<std::int64_t, 256>;
using LevelTable = std::array<uchar, 256>;

// Calls f(row, count) for every row of a nested-vector image, `count` being
// the first row's length cut to the row's own length.
template <class Row, class F>
void ForEachRow(const std::vector<Row>& T, F&& f)
{
    const std::size_t W = T.empty() ? 0 : T[0].size();
    for (const Row& row : T) f(row, std::min(W, row.size()));
}

// Counts of the 256 levels. Long runs are counted in bands on several
// threads, one set of counts per band added exactly at the end; each band
// counts into four interleaved tables so that repeated levels do not wait on
// one another.
inline Hist256 CountLevels(const uchar* p, std::int64_t n)
{
    const int bands = BandCount(n, std::int64_t{1} << 17);
    std::vector<Hist256> partial(static_cast<std::size_t>(bands));
    ParallelBands(n, bands, [&](int band, std::int64_t b, std::int64_t e) {
        std::array<std::array<std::int64_t, 256>, 4> t{};
        std::int64_t i = b;
        for (; i + 4 <= e; i += 4) {
            ++t[0][p[i]];
            ++t[1][p[i + 1]];
            ++t[2][p[i + 2]];
            ++t[3][p[i + 3]];
        }
        for (; i < e; ++i) ++t[0][p[i]];
        Hist256& h = partial[static_cast<std::size_t>(band)];
        for (std::size_t v = 0; v < 256; ++v) h[v] = t[0][v] + t[1][v] + t[2][v] + t[3][v];
    });
    Hist256 h{};
    for (const Hist256& part : partial)
        for (std::size_t v = 0; v < 256; ++v) h[v] += part[v];
    return h;
}

// out[i] = lut[in[i]], in bands on several threads for long runs.
inline void MapThroughTable(const uchar* in, uchar* out, std::int64_t n, const LevelTable& lut)
{
    ParallelFor(n, std::int64_t{1} << 17, [&](std::int64_t b, std::int64_t e) {
        for (std::int64_t i = b; i < e; ++i) out[i] = lut[in[i]];
    });
}

inline Hist256 CountLevels(const V2UC& T)
{
    Hist256 h{};
    ForEachRow(T, [&](const VUC& row, std::size_t n) {
        for (std::size_t x = 0; x < n; ++x) ++h[row[x]];
    });
    return h;
}

inline std::int64_t PixelCount(const F2DTModel<uchar>& I)
{
    return (I.W > 0 && I.H > 0) ? static_cast<std::int64_t>(I.W) * I.H : 0;
}

inline std::int64_t PixelCount(const F3DTModel<uchar>& I)
{
    return (I.W > 0 && I.H > 0 && I.Z > 0) ? I.W * I.H * I.Z : 0;
}

} // namespace lumen::detail
