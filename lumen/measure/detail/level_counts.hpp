// Grey-level counting shared by the histogram, threshold and stretch files.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/arrays/typed_arrays.hpp"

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

inline Hist256 CountLevels(const uchar* p, std::int64_t n)
{
    Hist256 h{};
    for (std::int64_t i = 0; i < n; ++i) ++h[p[i]];
    return h;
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
