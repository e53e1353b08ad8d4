/*
 * Measures the extremes of double images and remaps 8-bit levels through 256-entry tables.
 * GetMinMax walks a level count from both ends to find percentile cut-offs, FullDynamic turns
 * those cut-offs into a table applied to every pixel, and DynamiqueCorrection builds the same kind
 * of table from a nested-vector image's exact extremes. MinMaxNormalisation instead takes
 * per-pixel bounds from two box pseudo-morphology filters and rescales each pixel between them;
 * its shorter overloads only forward to the five-argument form.
 */
#include "lumen/measure/dynamics.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "lumen/filters/box_morphology.hpp"
#include "lumen/measure/detail/level_counts.hpp"

namespace lumen {

using detail::CountLevels;
using detail::ForEachRow;
using detail::Hist256;
using detail::LevelTable;
using detail::PixelCount;

namespace {

// Truncation toward zero of a double into int64, saturating; NaN gives 0.
std::int64_t TruncToInt64(double d)
{
    if (std::isnan(d)) return 0;
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(d);
}

} // namespace

// ---------------------------------------------------------------- extremes, dynamics

bool GetMax(const F2DTModel<double>& I, double& R)
{
    double m = -std::numeric_limits<double>::max();
    const std::int64_t n = (I.W > 0 && I.H > 0) ? static_cast<std::int64_t>(I.W) * I.H : 0;
    // The >= test is false for NaN, so a NaN element never replaces m.
    for (std::int64_t i = 0; i < n; ++i)
        if (I.data[i] >= m) m = I.data[i];
    R = m;
    return true;
}

bool GetMin(const F2DTModel<double>& I, double& R)
{
    double m = std::numeric_limits<double>::max();
    const std::int64_t n = (I.W > 0 && I.H > 0) ? static_cast<std::int64_t>(I.W) * I.H : 0;
    for (std::int64_t i = 0; i < n; ++i)
        if (I.data[i] <= m) m = I.data[i];
    R = m;
    return true;
}

bool GetMinMax(const F2DTModel<uchar>& I, int& indmin, int& indmax, double pourc)
{
    if (pourc > 0.5) pourc = 0.5;
    const std::int64_t N = PixelCount(I);
    const Hist256 h = CountLevels(I.data, N);
    // A NaN or negative pourc makes k zero or less, so both walks stop at once at 0 and 255.
    // Example: 1000 pixels and pourc 0.01 give k = 10, and indmin stops at the first level whose
    // cumulative count from 0 reaches 10.
    const std::int64_t k = TruncToInt64(static_cast<double>(N) * pourc);

    indmin = 0;
    std::int64_t sum = h[0];
    while (sum < k && indmin < 255) sum += h[++indmin];

    indmax = 255;
    sum = h[255];
    while (sum < k && indmax > 0) sum += h[--indmax];
    return true;
}

bool FullDynamic(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, double pourc)
{
    if (pourc > 0.5) pourc = 0.5;
    int mn = 0, mx = 255;
    GetMinMax(I, mn, mx, pourc);

    LevelTable lut{};
    for (int v = 0; v < 256; ++v) {
        // Equal cut-offs turn the table into a step: for mn = mx = 100, levels up to 100 map to 0
        // and the rest map to 255.
        if (mx == mn) {
            lut[v] = v > mn ? 255 : 0;
        } else {
            // Example: mn = 20 and mx = 220 map v = 120 to 100 * 255 / 200 = 127.5, which is
            // truncated to 127; levels outside the cut-offs clamp to 0 or 255.
            double r = static_cast<double>(v - mn) * 255.0 / static_cast<double>(mx - mn);
            if (r < 0.0) r = 0.0;
            if (r > 255.0) r = 255.0;
            lut[v] = static_cast<uchar>(r);
        }
    }
    const std::int64_t n = PixelCount(I);
    // Each output element depends on its own input element only, so R may
    // be I itself; an output of the right size keeps its storage.
    detail::ResizeOutput(R, I.W, I.H);
    detail::MapThroughTable(I.data, R.data, n, lut);
    return true;
}

V2UC DynamiqueCorrection(V2UC& I)
{
    int mn = 255, mx = 0;
    ForEachRow(I, [&](const VUC& row, std::size_t n) {
        for (std::size_t x = 0; x < n; ++x) {
            mn = std::min<int>(mn, row[x]);
            mx = std::max<int>(mx, row[x]);
        }
    });
    // This test also catches an empty image, where mn stays 255 and mx stays 0.
    if (mx - mn <= 0) return I;
    LevelTable lut{};
    for (int v = 0; v < 256; ++v)
        lut[v] = static_cast<uchar>(static_cast<int>(static_cast<double>(v - mn) * 255.0 / static_cast<double>(mx - mn)));
    const std::size_t W = static_cast<std::size_t>(GetW(I));
    // Only the first GetW(I) entries of each row are remapped.
    for (VUC& row : I) {
        const std::size_t xn = std::min(W, row.size());
        for (std::size_t x = 0; x < xn; ++x) row[x] = lut[row[x]];
    }
    return I;
}

bool MinMaxNormalisation(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, int power, int tvw, int tvh)
{
    const int W = I.W, H = I.H;
    if (tvh <= 0) tvh = 1;
    if (tvw <= 0) tvw = 1;
    if (tvh >= H) tvh = H - 1;
    if (tvw >= W) tvw = W - 1;
    // After these corrections the pseudo-morphology keeps the half-sizes as
    // they are (a 0 only remains on an image one pixel wide or high, where it
    // cuts any half-size back to 0).
    F2DTModel<uchar> Mx, Mn;
    if (!PseudoErosionBoxFilter(I, Mx, static_cast<double>(power), tvw, tvh)) return false;
    if (!PseudoDilatationBoxFilter(I, Mn, static_cast<double>(power), tvw, tvh)) return false;

    const std::int64_t n = PixelCount(I);
    F2DTModel<uchar> out;  // built aside so that R may be I itself
    Resize(out, W, H);
    for (std::int64_t i = 0; i < n; ++i) {
        const double mx = Mx.data[i];
        const double mn = Mn.data[i];
        // Equal bounds copy the upper-bound estimate instead of dividing by zero.
        if (mn == mx) {
            out.data[i] = Mx.data[i];
            continue;
        }
        double d = mx - mn;
        // Both bounds are whole levels, so d falls below 1 only when Mx lies under Mn; setting d
        // to 1 keeps the division finite. Example: I = 100, Mn = 50 and Mx = 150 give 50 / 100 *
        // 255 = 127.5, which is stored as 127.
        if (d < 1.0) d = 1.0;
        double r = ((static_cast<double>(I.data[i]) - mn) / d) * 255.0;
        if (r < 0.0) r = 0.0;
        if (r > 255.0) r = 255.0;
        out.data[i] = static_cast<uchar>(r);
    }
    R = std::move(out);
    return true;
}

bool MinMaxNormalisation(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, int power, int tv)
{
    return MinMaxNormalisation(I, R, power, tv, tv);
}

bool MinMaxNormalisation(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, int tv)
{
    return MinMaxNormalisation(I, R, 6, tv, tv);
}

} // namespace lumen
