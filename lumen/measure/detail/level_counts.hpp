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
#include "lumen/core/detail/simd.hpp"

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
    const int bands = PieceCount(n, std::int64_t{1} << 17);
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
    }, WorthWaking(n, std::int64_t{1} << 17));
    Hist256 h{};
    for (const Hist256& part : partial)
        for (std::size_t v = 0; v < 256; ++v) h[v] += part[v];
    return h;
}

// A table made of a few runs of equal values, as the threshold tables are:
// run j covers the levels from starts[j] up to the next start.
struct TableSteps {
    static constexpr int kMost = 16;
    int count = 0;  // 0: too many runs for the vector path
    uchar starts[kMost] = {};
    uchar values[kMost] = {};
};

inline TableSteps StepsOf(const LevelTable& lut)
{
    TableSteps s;
    s.count = 1;
    s.values[0] = lut[0];
    for (int v = 1; v < 256; ++v) {
        if (lut[v] == lut[v - 1]) continue;
        if (s.count == TableSteps::kMost) return TableSteps{};
        s.starts[s.count] = static_cast<uchar>(v);
        s.values[s.count] = lut[v];
        ++s.count;
    }
    return s;
}

// out[i] = lut[in[i]] for a table of few runs: each lane starts at the first
// run's value and takes run j's value when it is at least run j's start, so
// every lane gets exactly the table's value.
LUMEN_SIMD_KERNELS_BEGIN
struct StepTableKernel {
    template <int B>
    LUMEN_SIMD_INLINE static void Run(const uchar* in, uchar* out, std::int64_t n, const TableSteps& steps,
                                      const LevelTable& lut)
    {
        using V = simd::Vec<uchar, B>;
        constexpr int L = simd::Lanes<uchar, B>;
        V start[TableSteps::kMost], value[TableSteps::kMost];
        for (int j = 0; j < steps.count; ++j) {
            start[j] = simd::Splat<V>(steps.starts[j]);
            value[j] = simd::Splat<V>(steps.values[j]);
        }
        std::int64_t i = 0;
        for (; i + L <= n; i += L) {
            const V x = simd::Load<V>(in + i);
            V r = value[0];
            for (int j = 1; j < steps.count; ++j) r = x >= start[j] ? value[j] : r;
            simd::Store(out + i, r);
        }
        for (; i < n; ++i) out[i] = lut[in[i]];
    }
};
LUMEN_SIMD_KERNELS_END

// out[i] = lut[in[i]], in bands on several threads for long runs; out may be in.
inline void MapThroughTable(const uchar* in, uchar* out, std::int64_t n, const LevelTable& lut)
{
    const TableSteps steps = StepsOf(lut);
    ParallelFor(n, std::int64_t{1} << 17, [&](std::int64_t b, std::int64_t e) {
        if (steps.count > 0) {
            simd::Dispatch<StepTableKernel>(in + b, out + b, e - b, steps, lut);
            return;
        }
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
