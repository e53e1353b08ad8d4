/*
 * Maps grey levels through a 256-entry table built from a threshold list. BuildLevels sorts the
 * thresholds, gives each value its class by counting the thresholds at or below it, then picks one
 * output level per class by mode. Each Thr form of an 8-bit image or volume builds that table and
 * maps every pixel through it, counting a histogram first only for the modes that need one.
 * ThrCouleur sorts a copy of its thresholds and hands it to ThrCouleurSorted, which builds one
 * table per colour plane. The double form is a separate two-level comparison.
 */
#include "lumen/measure/thresholds.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "lumen/measure/detail/level_counts.hpp"

namespace lumen {

using detail::CountLevels;
using detail::Hist256;
using detail::LevelTable;
using detail::PixelCount;

namespace {

// Output level of every grey value for a threshold list (non-empty) and a
// level mode; `hist` is needed by modes 1 and 2 only.
LevelTable BuildLevels(std::vector<uchar> t, int type, const Hist256* hist)
{
    // Sorting makes upper_bound valid and makes index k of L the k-th class from the bottom;
    // duplicate thresholds leave an empty class between them.
    std::sort(t.begin(), t.end());
    const std::size_t n = t.size();

    // class of v = number of thresholds <= v
    std::array<std::size_t, 256> cls{};
    // Example: thresholds {50, 100} give class 0 to values 0..49, class 1 to 50..99 and class 2 to
    // 100..255.
    for (int v = 0; v < 256; ++v)
        cls[v] = static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), static_cast<uchar>(v)) - t.begin());

    std::vector<uchar> L(n + 1, 0);
    if (type == 1) {
        // 64-bit sums keep value times count from overflowing on large images.
        std::vector<std::int64_t> sum(n + 1, 0), count(n + 1, 0);
        for (int v = 0; v < 256; ++v) {
            sum[cls[v]] += static_cast<std::int64_t>(v) * (*hist)[v];
            count[cls[v]] += (*hist)[v];
        }
        // Example: a class holding value 10 three times and 20 once has sum 50 over count 4, i.e.
        // 12.5, stored as 12 because the cast truncates; a class with count 0 keeps level 0.
        for (std::size_t k = 0; k <= n; ++k)
            if (count[k] > 0)
                L[k] = static_cast<uchar>(static_cast<int>(static_cast<double>(sum[k]) / static_cast<double>(count[k])));
    } else if (type == 2) {
        std::vector<std::int64_t> top(n + 1, 0);
        for (int v = 0; v < 256; ++v) {
            if ((*hist)[v] > top[cls[v]]) {  // strict: the smallest of equally frequent values stays
                top[cls[v]] = (*hist)[v];
                L[cls[v]] = static_cast<uchar>(v);
            }
        }
    } else {
        // Example: two thresholds give levels 0, 128 and 255, one gives 0 and 255; the top class
        // is set to 255 apart from the step so it always reaches the maximum.
        const std::size_t step = 256 / n;
        for (std::size_t k = 1; k < n; ++k) L[k] = static_cast<uchar>(k * step);
        L[n] = 255;
    }

    LevelTable lut{};
    for (int v = 0; v < 256; ++v) lut[v] = L[cls[v]];
    return lut;
}

// Colour of the inner classes of ThrCouleur (red, green, blue).
constexpr int kClassColours[15][3] = {
    {75, 155, 207}, {128, 40, 144}, {246, 139, 50}, {185, 218, 157}, {217, 82, 70},
    {151, 197, 211}, {255, 0, 0},   {0, 0, 255},    {230, 126, 48},  {86, 130, 3},
    {102, 0, 153},  {255, 94, 77},  {255, 255, 0},  {255, 192, 203}, {0, 80, 0},
};

void ThrCouleurSorted(const V2UC& T, const VI& t, V2UC& IR, V2UC& IG, V2UC& IB)
{
    const int W = GetW(T), H = GetH(T);
    const int n = static_cast<int>(t.size());
    std::array<LevelTable, 3> lut{};
    for (int v = 0; v < 256; ++v) {
        // With no threshold each plane keeps the value itself; otherwise values start halved, the
        // darkened grey left on the bottom class and on inner classes beyond the 15 colours.
        const int d = n >= 1 ? 2 : 1;
        for (auto& l : lut) l[v] = static_cast<uchar>(v / d);
        if (n == 0) continue;
        // The top class maps to v/3 + 170, i.e. 170 to 255; this test and the interval test below
        // rely on t being in ascending order.
        if (v >= t[n - 1]) {
            for (auto& l : lut) l[v] = static_cast<uchar>(v / 3 + 170);
            continue;
        }
        for (int k = 0; k < n - 1 && k < 15; ++k) {
            // The interval t[k]..t[k+1] is class k+1 and takes colour row k; the brightness v/2 +
            // 100 is at most 227 here, so scaling it by a channel over 255 cannot exceed 255.
            if (t[k] <= v && v < t[k + 1]) {
                for (int c = 0; c < 3; ++c) lut[c][v] = static_cast<uchar>(((v / 2) + 100) * kClassColours[k][c] / 255);
            }
        }
    }
    Resize(IR, W, H);
    Resize(IG, W, H);
    Resize(IB, W, H);
    for (int y = 0; y < H; ++y) {
        const VUC& row = T[y];
        // Only positions present both in the row and within the first row's width are written.
        const int xn = std::min(W, static_cast<int>(row.size()));
        for (int x = 0; x < xn; ++x) {
            const uchar v = row[x];
            IR[y][x] = lut[0][v];
            IG[y][x] = lut[1][v];
            IB[y][x] = lut[2][v];
        }
    }
}

} // namespace

// ---------------------------------------------------------------- thresholds

bool Thr(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, FDTModel<uchar> s, int type)
{
    // An empty threshold list leaves R untouched.
    if (s.W <= 0) return false;
    const std::int64_t n = PixelCount(I);
    Hist256 h{};
    // The histogram is counted only for modes 1 and 2; other modes pass a zeroed one that
    // BuildLevels does not read.
    if (type == 1 || type == 2) h = CountLevels(I.data, n);
    const LevelTable lut = BuildLevels(std::vector<uchar>(s.data, s.data + s.W), type, &h);
    // Each output element depends on its own input element only, so R may
    // be I itself; an output of the right size keeps its storage.
    detail::ResizeOutput(R, I.W, I.H);
    detail::MapThroughTable(I.data, R.data, n, lut);
    return true;
}

bool Thr(const F3DTModel<uchar>& I, F3DTModel<uchar>& R, FDTModel<uchar> s, int type)
{
    if (s.W <= 0) return false;
    const std::int64_t n = PixelCount(I);
    Hist256 h{};
    if (type == 1 || type == 2) h = CountLevels(I.data, n);
    const LevelTable lut = BuildLevels(std::vector<uchar>(s.data, s.data + s.W), type, &h);
    detail::ResizeOutput(R, I.W, I.H, I.Z);
    detail::MapThroughTable(I.data, R.data, n, lut);
    return true;
}

V2UC Thr(const V2UC& I, const VUC& _s, int type)
{
    // No threshold means no classification: the image comes back as a copy.
    if (_s.empty()) return I;
    Hist256 h{};
    if (type == 1 || type == 2) h = CountLevels(I);
    const LevelTable lut = BuildLevels(_s, type, &h);
    V2UC R = CreateV2UC(GetW(I), GetH(I));
    for (std::size_t y = 0; y < I.size(); ++y) {
        const std::size_t xn = std::min(R[y].size(), I[y].size());
        for (std::size_t x = 0; x < xn; ++x) R[y][x] = lut[I[y][x]];
    }
    return R;
}

V2UC Thr(const V2UC& I, const VI& _s, int type)
{
    VUC s(_s.size());
    for (std::size_t i = 0; i < _s.size(); ++i) s[i] = static_cast<uchar>(_s[i] & 0xFF);
    return Thr(I, s, type);
}

V2UC Thr(const V2UC& I, int _s, int type) { return Thr(I, VUC{static_cast<uchar>(_s & 0xFF)}, type); }

V2UC Thr(const V2UC& I, std::initializer_list<int> _s, int type) { return Thr(I, VI(_s), type); }

V2D Thr(const V2D& I, double s, double val0, double val1)
{
    V2D R = CreateV2D(GetW(I), GetH(I));
    for (std::size_t y = 0; y < I.size(); ++y) {
        const std::size_t xn = std::min(R[y].size(), I[y].size());
        for (std::size_t x = 0; x < xn; ++x) {
            const double v = I[y][x];
            // NaN compares false with s, so it is sent to val1 explicitly.
            R[y][x] = (v > s || std::isnan(v)) ? val1 : val0;
        }
    }
    return R;
}

void ThrCouleur(const V2UC& T, const VI& _s, V2UC& IR, V2UC& IG, V2UC& IB)
{
    // ThrCouleurSorted needs ascending thresholds; sorting a copy leaves the caller's list as it
    // was.
    VI t(_s);
    std::sort(t.begin(), t.end());
    ThrCouleurSorted(T, t, IR, IG, IB);
}

void ThrCouleur(const V2UC& T, const VUC& _s, V2UC& IR, V2UC& IG, V2UC& IB)
{
    VI t(_s.begin(), _s.end());
    std::sort(t.begin(), t.end());
    ThrCouleurSorted(T, t, IR, IG, IB);
}

void ThrCouleur(const V2UC& T, std::initializer_list<int> _s, V2UC& IR, V2UC& IG, V2UC& IB)
{
    ThrCouleur(T, VI(_s), IR, IG, IB);
}

} // namespace lumen
