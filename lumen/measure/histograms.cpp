/*
 * Counts grey levels into fixed-size bins for typed arrays, nested-vector images and volumes,
 * 16-bit data and three-channel colour, and reads percentile cut-offs back out of a count array.
 * Tallies from CountLevels are cast to int when copied out. The colour forms check the channel
 * sizes before touching any output, and both cut-off functions share one walk that differs only in
 * visiting order.
 */
#include "lumen/measure/histograms.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "lumen/measure/detail/level_counts.hpp"

namespace lumen {

using detail::CountLevels;
using detail::ForEachRow;
using detail::Hist256;
using detail::PixelCount;

namespace {

VI ToVI(const Hist256& h)
{
    VI r(256);
    for (int v = 0; v < 256; ++v) r[v] = static_cast<int>(h[v]);
    return r;
}

} // namespace

// ---------------------------------------------------------------- histograms

bool Histo(const F2DTModel<uchar>& I, FDTModel<int>& histo)
{
    const Hist256 h = CountLevels(I.data, PixelCount(I));
    Resize(histo, 256);
    for (int v = 0; v < 256; ++v) histo[v] = static_cast<int>(h[v]);
    return true;
}

bool Histo(const F3DTModel<uchar>& I, FDTModel<int>& histo)
{
    const Hist256 h = CountLevels(I.data, PixelCount(I));
    Resize(histo, 256);
    for (int v = 0; v < 256; ++v) histo[v] = static_cast<int>(h[v]);
    return true;
}

VI Histo(const V2UC& T) { return ToVI(CountLevels(T)); }

VI Histo(const V3UC& T)
{
    Hist256 h{};
    // Plane height and row width come from the first plane and its first row; shorter planes and
    // rows are read only as far as they go.
    const std::size_t H = (T.empty()) ? 0 : T[0].size();
    const std::size_t W = (T.empty() || T[0].empty()) ? 0 : T[0][0].size();
    for (const V2UC& plane : T) {
        const std::size_t yn = std::min(H, plane.size());
        for (std::size_t y = 0; y < yn; ++y) {
            const VUC& row = plane[y];
            const std::size_t xn = std::min(W, row.size());
            for (std::size_t x = 0; x < xn; ++x) ++h[row[x]];
        }
    }
    return ToVI(h);
}

VI Histo16bits(const V2I& T)
{
    VI h(65536, 0);
    ForEachRow(T, [&](const VI& row, std::size_t n) {
        // Values below 0 or above 65535 are skipped rather than clamped into an end bin.
        for (std::size_t x = 0; x < n; ++x)
            if (row[x] >= 0 && row[x] < 65536) ++h[static_cast<std::size_t>(row[x])];
    });
    return h;
}

namespace {
bool SameSize(const V2UC& A, const V2UC& B) { return GetW(A) == GetW(B) && GetH(A) == GetH(B); }

// Calls f(r, g, b) for every pixel of three channels of equal size.
template <class F>
void ForEachRGB(const V2UC& R, const V2UC& G, const V2UC& B, F&& f)
{
    const std::size_t W = static_cast<std::size_t>(GetW(R));
    for (std::size_t y = 0; y < R.size(); ++y) {
        // The row count follows R, and each row stops at the shortest of the three rows and at R's
        // width.
        const std::size_t xn = std::min({W, R[y].size(), G[y].size(), B[y].size()});
        for (std::size_t x = 0; x < xn; ++x) f(R[y][x], G[y][x], B[y][x]);
    }
}
} // namespace

VI Histo(const V2UC& R, const V2UC& G, const V2UC& B)
{
    if (!SameSize(R, G) || !SameSize(R, B)) return VI();
    VI h(256, 0);
    // Integer division keeps the intensity within 0 ... 255: r = g = 255 and b = 254 give 764 / 3
    // = 254.
    ForEachRGB(R, G, B, [&](uchar r, uchar g, uchar b) { ++h[(r + g + b) / 3]; });
    return h;
}

bool Histo(const V2UC& R, const V2UC& G, const V2UC& B, VI& HH, VI& HR, VI& HG, VI& HB)
{
    if (!SameSize(R, G) || !SameSize(R, B)) return false;
    // The outputs are reset only after the size check, so a mismatch leaves them as they were.
    for (VI* h : {&HH, &HR, &HG, &HB}) h->assign(256, 0);
    ForEachRGB(R, G, B, [&](uchar r, uchar g, uchar b) {
        ++HH[(r + g + b) / 3];
        ++HR[r];
        ++HG[g];
        ++HB[b];
    });
    return true;
}

namespace {
// Percentile walk over the entries in the order given by `index(j)`, j = 0 ... W-1.
template <class Index>
int PercentileWalk(const FDTModel<int>& histo, double s, int none, Index index)
{
    if (s < 0.0) s = 0.0;
    if (s > 1.0) s = 1.0;
    const int W = histo.W > 0 ? histo.W : 0;
    double total = 0.0;
    for (int i = 0; i < W; ++i) total += static_cast<double>(histo[i]);
    const double target = total * s;
    double sum = 0.0;
    int found = none;
    for (int j = 0; j < W; ++j) {
        const int i = index(j);
        // Empty bins add nothing and are never returned, so the result is an occupied bin unless
        // every bin is empty, which gives `none`. Example: counts {0,3,0,5,2} and s = 0.5 give a
        // target of 5; the ascending walk reaches 3 + 5 = 8 at bin 3, and the descending walk
        // reaches 2 + 5 = 7 at bin 3.
        sum += static_cast<double>(histo[i]);
        if (histo[i] != 0) {
            found = i;
            if (sum >= target) return i;
        }
    }
    return found;
}
} // namespace

int HistoGetIndMaxSeuil(const FDTModel<int>& histo, double s)
{
    const int W = histo.W;
    // a histogram without entries has no last index: 0 keeps the result usable as an index
    return PercentileWalk(histo, s, W > 0 ? W - 1 : 0, [W](int j) { return W - 1 - j; });
}

int HistoGetIndMinSeuil(const FDTModel<int>& histo, double s)
{
    return PercentileWalk(histo, s, 0, [](int j) { return j; });
}

} // namespace lumen
