#include "lumen/arrays/display_mapping.hpp"

#include <array>
#include <cmath>
#include <cstdint>

#include "lumen/arrays/conversion_kernels.hpp"

namespace lumen {

namespace {

using detail::RangeTraits;
using detail::SaturatedLevel;

// Level stored for the excluded value, and the level that must be moved one
// up (-1 when VALEXC is not an integer level, so that no level matches).
struct Exclusion {
    double value;
    uchar level;
    int bumpAt;

    explicit Exclusion(double v) : value(v), level(detail::LowByteOfIntegerPart(v)), bumpAt(-1)
    {
        if (v >= 0.0 && v <= 255.0 && std::trunc(v) == v) bumpAt = static_cast<int>(v);
    }
};

template <class T>
void MapLevels(const T* in, uchar* out, std::int64_t n, double vmin, double factor)
{
    for (std::int64_t i = 0; i < n; ++i)
        out[i] = static_cast<uchar>(SaturatedLevel((static_cast<double>(in[i]) - vmin) * factor));
}

template <class T>
void MapLevelsExcluding(const T* in, uchar* out, std::int64_t n, double vmin, double factor, const Exclusion& ex)
{
    const double valexc = ex.value;
    const int excLevel = ex.level;
    const int bumpAt = ex.bumpAt;
    for (std::int64_t i = 0; i < n; ++i) {
        const double v = static_cast<double>(in[i]);
        int lvl = SaturatedLevel((v - vmin) * factor);
        lvl = (lvl == bumpAt) ? ((lvl + 1) & 255) : lvl;
        lvl = (v != v) ? 0 : lvl;
        lvl = (v == valexc) ? excLevel : lvl;
        out[i] = static_cast<uchar>(lvl);
    }
}

// 256-bin histogram of the levels under the window (vmin0, factor), with the
// exclusion's one-up move applied before saturation. Excluded and NaN elements
// are not counted.
template <class T>
std::int64_t LevelHistogram(const T* in, std::int64_t n, double vmin0, double factor, bool exclude, double valexc,
                            std::array<std::int64_t, 256>& hist)
{
    std::int64_t count = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const double v = static_cast<double>(in[i]);
        if (exclude && v == valexc) continue;
        const double t = (v - vmin0) * factor;
        if (t != t) continue;
        double b = std::trunc(t);
        if (exclude && b == valexc) b = b + 1.0;
        const int bin = b < 0.0 ? 0 : (b > 255.0 ? 255 : static_cast<int>(b));
        ++hist[static_cast<std::size_t>(bin)];
        ++count;
    }
    return count;
}

} // namespace

template <class T>
bool F2DTtoF2UC(const F2DTModel<T>& I, F2DTModel<uchar>& R, bool scale, double _VMIN, double _VMAX, bool exclude,
                double VALEXC, double DecalMin, double DecalMax)
{
    Resize(R, I.W, I.H);
    const std::int64_t n = static_cast<std::int64_t>(I.W) * I.H;
    const T* in = I.data;

    double VMIN = _VMIN, VMAX = _VMAX;
    if (scale) {
        T mn = RangeTraits<T>::scanMin, mx = RangeTraits<T>::scanMax;
        if (exclude)
            detail::ScanRangeExcluding(in, n, VALEXC, mn, mx);
        else
            detail::ScanRange(in, n, mn, mx);
        VMIN = static_cast<double>(mn);
        VMAX = static_cast<double>(mx);
    }

    double factor = 0.0;
    if (VMAX != VMIN) factor = 255.0 / (VMAX - VMIN);

    if ((DecalMin > 0.0 || DecalMax > 0.0) && VMAX != VMIN) {
        const double VMIN0 = VMIN, VMAX0 = VMAX;
        std::array<std::int64_t, 256> hist{};
        const std::int64_t count = LevelHistogram(in, n, VMIN0, factor, exclude, VALEXC, hist);

        int kLow = 0, kHigh = 255;
        bool highScanned = false, highEmptyTarget = false;
        if (DecalMin > 0.0) {
            const double target = std::trunc(static_cast<double>(count) * DecalMin);
            if (target > 0.0) {
                std::int64_t sum = hist[0];
                while (static_cast<double>(sum) < target && kLow < 255) sum += hist[static_cast<std::size_t>(++kLow)];
                if (kLow > 0) VMIN = ((VMAX0 - VMIN0) * kLow) / 255 + VMIN0;
            }
        }
        if (DecalMax > 0.0) {
            const double target = std::trunc(static_cast<double>(count) * DecalMax);
            if (target > 0.0) {
                highScanned = true;
                std::int64_t sum = hist[255];
                while (static_cast<double>(sum) < target && kHigh > 0) sum += hist[static_cast<std::size_t>(--kHigh)];
                if (kHigh < 255) VMAX = ((VMAX0 - VMIN0) * kHigh) / 255 + VMIN0;
            } else {
                highEmptyTarget = true;
            }
        }
        if (VMAX == VMIN) {
            // The two ends met: open the window to one bin.
            int k = kLow;
            if (highScanned)
                k = kHigh;
            else if (highEmptyTarget)
                k = 256;
            VMAX = ((VMAX0 - VMIN0) * (k + 1)) / 255 + VMIN0;
        }
        factor = 255.0 / (VMAX - VMIN);
    }

    if (exclude)
        MapLevelsExcluding(in, R.data, n, VMIN, factor, Exclusion(VALEXC));
    else
        MapLevels(in, R.data, n, VMIN, factor);
    return true;
}

template bool F2DTtoF2UC<uchar>(const F2DTModel<uchar>&, F2DTModel<uchar>&, bool, double, double, bool, double,
                                double, double);
template bool F2DTtoF2UC<int>(const F2DTModel<int>&, F2DTModel<uchar>&, bool, double, double, bool, double, double,
                              double);
template bool F2DTtoF2UC<float>(const F2DTModel<float>&, F2DTModel<uchar>&, bool, double, double, bool, double,
                                double, double);
template bool F2DTtoF2UC<double>(const F2DTModel<double>&, F2DTModel<uchar>&, bool, double, double, bool, double,
                                 double, double);

namespace {

// The marker-pair mappings are the template without clipping, with the window
// made automatic exactly when the pair is the type's markers.
template <class T>
bool MapWithMarkers(const F2DTModel<T>& I, F2DTModel<uchar>& R, double vmin, double vmax, bool exclude,
                    double VALEXC)
{
    const bool automatic = vmin == RangeTraits<T>::markerMin && vmax == RangeTraits<T>::markerMax;
    return F2DTtoF2UC<T>(I, R, automatic, vmin, vmax, exclude, VALEXC, 0.0, 0.0);
}

} // namespace

bool F2DtoF2UC(const F2DTModel<double>& I, F2DTModel<uchar>& R, double _VMIN, double _VMAX, bool exclude,
               double VALEXC)
{
    return MapWithMarkers(I, R, _VMIN, _VMAX, exclude, VALEXC);
}

bool F2FtoF2UC(const F2DTModel<float>& I, F2DTModel<uchar>& R, double _VMIN, double _VMAX, bool exclude,
               double VALEXC)
{
    // The window is kept in single precision.
    const float vmin = static_cast<float>(_VMIN);
    const float vmax = static_cast<float>(_VMAX);
    return MapWithMarkers(I, R, static_cast<double>(vmin), static_cast<double>(vmax), exclude, VALEXC);
}

bool F2ItoF2UC(const F2DTModel<int>& I, F2DTModel<uchar>& R, double _VMIN, double _VMAX, bool exclude,
               double VALEXC)
{
    return MapWithMarkers(I, R, _VMIN, _VMAX, exclude, VALEXC);
}

bool F2UCtoF2UC(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, double _VMIN, double _VMAX, bool exclude,
                double VALEXC)
{
    return MapWithMarkers(I, R, _VMIN, _VMAX, exclude, VALEXC);
}

} // namespace lumen
