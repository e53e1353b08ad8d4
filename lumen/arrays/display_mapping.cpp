#include "lumen/arrays/display_mapping.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <vector>

#include "lumen/arrays/detail/conversion_kernels.hpp"
#include "lumen/core/detail/parallel.hpp"
#include "lumen/core/detail/simd.hpp"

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

// Per-element loops: the scalar rules, also used for the tails of the vector
// forms below.
template <class T>
inline void MapLevelsBody(const T* in, uchar* out, std::int64_t n, double vmin, double factor)
{
    for (std::int64_t i = 0; i < n; ++i)
        out[i] = static_cast<uchar>(SaturatedLevel((static_cast<double>(in[i]) - vmin) * factor));
}

template <class T>
inline void MapLevelsExcludingBody(const T* in, uchar* out, std::int64_t n, double vmin, double factor,
                                              double valexc, int excLevel, int bumpAt)
{
    for (std::int64_t i = 0; i < n; ++i) {
        const double v = static_cast<double>(in[i]);
        int lvl = SaturatedLevel((v - vmin) * factor);
        lvl = (lvl == bumpAt) ? ((lvl + 1) & 255) : lvl;
        lvl = (v != v) ? 0 : lvl;
        lvl = (v == valexc) ? excLevel : lvl;
        out[i] = static_cast<uchar>(lvl);
    }
}

// Bin of each element of a block: the integer part of (v - vmin0) * factor,
// moved one up when it equals the excluded level, saturated to 0 ... 255;
// excluded and NaN elements get the extra bin 256, which is not counted.
template <class T>
inline void BinsBody(const T* p, std::int64_t m, double vmin0, double factor, std::uint16_t* bins)
{
    for (std::int64_t i = 0; i < m; ++i) {
        const double t = (static_cast<double>(p[i]) - vmin0) * factor;
        const int b = SaturatedLevel(t);
        bins[i] = static_cast<std::uint16_t>((t != t) ? 256 : b);
    }
}
template <class T>
inline void BinsExcludingBody(const T* p, std::int64_t m, double vmin0, double factor, double valexc,
                                         int bumpAt, std::uint16_t* bins)
{
    for (std::int64_t i = 0; i < m; ++i) {
        const double v = static_cast<double>(p[i]);
        const double t = (v - vmin0) * factor;
        int b = SaturatedLevel(t);
        // trunc(t) equals b here unless t <= -1 (b = 0 from below) or t >= 256
        // (b = 255 from above), where the one-up move changes nothing.
        b += static_cast<int>(b == bumpAt) & static_cast<int>(b < 255) & static_cast<int>(t > -1.0);
        const bool skip = static_cast<bool>(static_cast<int>(t != t) | static_cast<int>(v == valexc));
        bins[i] = static_cast<std::uint16_t>(skip ? 256 : b);
    }
}

struct LevelConstants {
    double vmin, factor, valexc, bumpAt, excLevel;
};

enum class LevelMode { Map, MapExcluding };

// Vector forms of the two mapping loops above: each lane goes through the
// same IEEE operations as the scalar rule. "t > 0 ? t : 0" (NaN gives 0) then
// "t < 255 ? t : 255", and the conversion truncates, exactly as
// SaturatedLevel. With exclusion, a NaN element and an excluded one are
// first given marks far below the levels (-1000, -2000), so that the one-up
// move and the two replacements work on int lanes, each mask used once in a
// blend (as in the bin kernel below; in double lanes this kernel had cost
// more than the histogram's).
LUMEN_SIMD_KERNELS_BEGIN
template <LevelMode Mode>
struct LevelsKernel {
    template <int B, class T>
    LUMEN_SIMD_INLINE static void Run(const T* in, uchar* out, std::int64_t n, const LevelConstants& k)
    {
        using VD = simd::Vec<double, B>;
        constexpr int L = simd::Lanes<double, B>;
        using VT = simd::Vec<T, L * static_cast<int>(sizeof(T))>;
        using VI = simd::Vec<int, L * 4>;
        using VB = simd::Vec<uchar, L>;
        const VD zero = simd::Splat<VD>(0.0), top = simd::Splat<VD>(255.0);
        const VD vmin = simd::Splat<VD>(k.vmin), factor = simd::Splat<VD>(k.factor);
        const VD valexc = simd::Splat<VD>(k.valexc);
        const VD nanMark = simd::Splat<VD>(-1000.0), excMark = simd::Splat<VD>(-2000.0);
        const VI bump = simd::Splat<VI>(static_cast<int>(k.bumpAt)), low8 = simd::Splat<VI>(255);
        const VI iNan = simd::Splat<VI>(-1000), iExc = simd::Splat<VI>(-2000), izero = simd::Splat<VI>(0);
        const VI excLevel = simd::Splat<VI>(static_cast<int>(k.excLevel));
        std::int64_t i = 0;
        for (; i + L <= n; i += L) {
            const VD v = __builtin_convertvector(simd::Load<VT>(in + i), VD);
            const VD t = (v - vmin) * factor;
            VD l = t > zero ? t : zero;
            l = l < top ? l : top;
            if constexpr (Mode == LevelMode::MapExcluding) {
                l = v != v ? nanMark : l;
                l = v == valexc ? excMark : l;
                const VI raw = __builtin_convertvector(l, VI);
                VI b = raw;
                b -= (b == bump);  // one level up (a true lane is -1), modulo 256
                b &= low8;
                b = raw == iNan ? izero : b;
                b = raw == iExc ? excLevel : b;
                simd::Store(out + i, __builtin_convertvector(b, VB));
            } else {
                simd::Store(out + i, __builtin_convertvector(__builtin_convertvector(l, VI), VB));
            }
        }
        const std::int64_t m = n - i;
        if constexpr (Mode == LevelMode::Map) {
            MapLevelsBody(in + i, out + i, m, k.vmin, k.factor);
        } else {
            MapLevelsExcludingBody(in + i, out + i, m, k.vmin, k.factor, k.valexc, static_cast<int>(k.excLevel),
                                   static_cast<int>(k.bumpAt));
        }
    }
};

// Vector form of the two bin loops above (bins 0 ... 255, 256 for an element
// not counted). t is clamped to [-2, 256] and truncated to an int lane:
// that is trunc(t) wherever the one-up move can apply (levels 0 ... 254),
// and a value that saturates to the same bin elsewhere; the move and the
// saturation then work on the int lanes. An element not counted is first
// given a position far above (1000 for NaN, 2000 for the excluded value),
// so that every mask of double lanes is used once, in a blend with a
// constant: masks combined with & or |, two blends towards the same
// constant, or a blend of l + 1 and l in double lanes had made GCC compare
// lane by lane in scalar code (the histogram was five times slower than the
// mapping pass).
template <bool Excluding>
struct BinsKernel {
    template <int B, class T>
    LUMEN_SIMD_INLINE static void Run(const T* in, std::uint16_t* out, std::int64_t n, const LevelConstants& k)
    {
        using VD = simd::Vec<double, B>;
        constexpr int L = simd::Lanes<double, B>;
        using VT = simd::Vec<T, L * static_cast<int>(sizeof(T))>;
        using VI = simd::Vec<int, L * 4>;
        using VS = simd::Vec<std::uint16_t, L * 2>;
        const VD low = simd::Splat<VD>(-2.0), high = simd::Splat<VD>(256.0);
        const VD isNaN = simd::Splat<VD>(1000.0), isExcluded = simd::Splat<VD>(2000.0);
        const VD vmin = simd::Splat<VD>(k.vmin), factor = simd::Splat<VD>(k.factor);
        const VD valexc = simd::Splat<VD>(k.valexc);
        const VI bump = simd::Splat<VI>(static_cast<int>(k.bumpAt)), zero = simd::Splat<VI>(0);
        const VI top = simd::Splat<VI>(255), none = simd::Splat<VI>(256);
        std::int64_t i = 0;
        for (; i + L <= n; i += L) {
            const VD v = __builtin_convertvector(simd::Load<VT>(in + i), VD);
            const VD t = (v - vmin) * factor;
            VD c = t > low ? t : low;
            c = c < high ? c : high;
            c = t != t ? isNaN : c;
            if constexpr (Excluding) c = v == valexc ? isExcluded : c;
            const VI raw = __builtin_convertvector(c, VI);
            VI b = raw;
            if constexpr (Excluding) b -= (b == bump);  // a true lane is -1
            b = b > zero ? b : zero;
            b = b < top ? b : top;
            b = raw > none ? none : b;
            simd::Store(out + i, __builtin_convertvector(b, VS));
        }
        if constexpr (Excluding)
            BinsExcludingBody(in + i, n - i, k.vmin, k.factor, k.valexc, static_cast<int>(k.bumpAt), out + i);
        else
            BinsBody(in + i, n - i, k.vmin, k.factor, out + i);
    }
};
LUMEN_SIMD_KERNELS_END

// Rows of the mapping run in bands on several threads.
constexpr std::int64_t kMapGrain = 1 << 16;

template <class T>
void MapToLevelsExcluding(const T* in, uchar* out, std::int64_t n, double vmin, double factor, const Exclusion& ex)
{
    const LevelConstants k{vmin, factor, ex.value, static_cast<double>(ex.bumpAt), static_cast<double>(ex.level)};
    detail::ParallelFor(n, kMapGrain, [&](std::int64_t b, std::int64_t e) {
        simd::Dispatch<LevelsKernel<LevelMode::MapExcluding>>(in + b, out + b, e - b, k);
    });
}

template <class T>
void MapToLevelsPlain(const T* in, uchar* out, std::int64_t n, double vmin, double factor)
{
    const LevelConstants k{vmin, factor, 0.0, -1.0, 0.0};
    detail::ParallelFor(n, kMapGrain, [&](std::int64_t b, std::int64_t e) {
        simd::Dispatch<LevelsKernel<LevelMode::Map>>(in + b, out + b, e - b, k);
    });
}

// 256-bin histogram of the levels under the window (vmin0, factor), with the
// excluded level's one-up move; excluded and NaN elements are not counted.
// Returns the number of elements counted. Bins are computed in blocks by the
// vector kernel and counted into interleaved tables.
//
// Where the time went (perf, the full-HD redraw of a float image, 1920 x 1080
// placed pixels): this pass took 30 % of the redraw, almost all in the bin
// kernel, whose combined masks GCC had compiled lane by lane; the vector
// kernel now costs about what the mapping pass does.
template <class T>
std::int64_t LevelHistogram(const T* in, std::int64_t n, double vmin0, double factor, bool exclude, double valexc,
                            std::array<std::int64_t, 256>& hist)
{
    const Exclusion ex(valexc);
    const LevelConstants k{vmin0, factor, valexc, static_cast<double>(ex.bumpAt), static_cast<double>(ex.level)};
    const int bands = detail::PieceCount(n, kMapGrain);
    // One set of counts per band, added exactly at the end.
    std::vector<std::array<std::int64_t, 256>> partial(static_cast<std::size_t>(bands));
    detail::ParallelBands(n, bands, [&](int band, std::int64_t b, std::int64_t e) {
        constexpr std::int64_t kBlock = 2048;
        std::uint16_t bins[kBlock];
        // Eight interleaved tables: a run of equal bins (a flat area) then
        // waits for no store of the same counter.
        constexpr int kTables = 8;
        std::uint32_t tables[kTables][257] = {};
        for (std::int64_t start = b; start < e; start += kBlock) {
            const std::int64_t m = std::min(kBlock, e - start);
            if (exclude)
                simd::Dispatch<BinsKernel<true>>(in + start, bins, m, k);
            else
                simd::Dispatch<BinsKernel<false>>(in + start, bins, m, k);
            std::int64_t i = 0;
            for (; i + kTables <= m; i += kTables)
                for (int j = 0; j < kTables; ++j) ++tables[j][bins[i + j]];
            for (; i < m; ++i) ++tables[0][bins[i]];
        }
        auto& out = partial[static_cast<std::size_t>(band)];
        for (std::size_t j = 0; j < 256; ++j) {
            std::int64_t c = 0;
            for (int t = 0; t < kTables; ++t) c += tables[t][j];
            out[j] = c;
        }
    }, detail::WorthWaking(n, kMapGrain));
    std::int64_t count = 0;
    for (std::size_t j = 0; j < 256; ++j) {
        std::int64_t c = 0;
        for (const auto& p : partial) c += p[j];
        hist[j] = c;
        count += c;
    }
    return count;
}

} // namespace

template <DisplayMappingElement T>
bool F2DTtoF2UC(const F2DTModel<T>& I, F2DTModel<uchar>& R, bool scale, double _VMIN, double _VMAX, bool exclude,
                double VALEXC, double DecalMin, double DecalMax)
{
    detail::ResizeOutput(R, I.W, I.H);
    const std::int64_t n = static_cast<std::int64_t>(I.W) * I.H;
    const T* in = I.data;

    double VMIN = _VMIN, VMAX = _VMAX;
    if (scale) {
        T mn = RangeTraits<T>::scanMin, mx = RangeTraits<T>::scanMax;
        if (exclude)
            detail::ParallelScanRangeExcluding(in, n, VALEXC, mn, mx);
        else
            detail::ParallelScanRange(in, n, mn, mx);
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
        MapToLevelsExcluding(in, R.data, n, VMIN, factor, Exclusion(VALEXC));
    else
        detail::MapToLevels(in, R.data, n, VMIN, factor);
    return true;
}

namespace detail {
void MapToLevels(const uchar* in, uchar* out, std::int64_t n, double vmin, double factor)
{
    MapToLevelsPlain(in, out, n, vmin, factor);
}
void MapToLevels(const int* in, uchar* out, std::int64_t n, double vmin, double factor)
{
    MapToLevelsPlain(in, out, n, vmin, factor);
}
void MapToLevels(const float* in, uchar* out, std::int64_t n, double vmin, double factor)
{
    MapToLevelsPlain(in, out, n, vmin, factor);
}
void MapToLevels(const double* in, uchar* out, std::int64_t n, double vmin, double factor)
{
    MapToLevelsPlain(in, out, n, vmin, factor);
}
} // namespace detail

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
