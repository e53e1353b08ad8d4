#include "lumen/arrays/display_mapping.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "lumen/arrays/detail/conversion_kernels.hpp"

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

// Per-element loops, portable forms. GCC vectorises them for the baseline
// instruction set; the AVX2 forms below take over where the processor allows.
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

// Hand-written AVX2 forms of the mapping and histogram loops, chosen at run
// time when the processor has AVX2. They apply the same IEEE operations to
// each element: MAXPD(t, 0) is "t > 0 ? t : 0" (NaN gives 0), MINPD(t, 255)
// is "t < 255 ? t : 255", and the conversion truncates, exactly as
// SaturatedLevel; the exclusion rules work on the exact integer levels.
#if defined(__x86_64__) && defined(__GNUC__)
#define LUMEN_AVX2_KERNELS 1
#define LUMEN_AVX2 __attribute__((target("avx2")))

template <class T>
LUMEN_AVX2 inline __m256d Load4(const T* p);
template <>
LUMEN_AVX2 inline __m256d Load4<float>(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
template <>
LUMEN_AVX2 inline __m256d Load4<double>(const double* p) { return _mm256_loadu_pd(p); }
template <>
LUMEN_AVX2 inline __m256d Load4<int>(const int* p)
{
    return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
template <>
LUMEN_AVX2 inline __m256d Load4<uchar>(const uchar* p)
{
    std::int32_t w;
    std::memcpy(&w, p, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(w)));
}

struct LevelConstants {
    double vmin, factor, valexc, bumpAt, excLevel;
};

enum class LevelMode { Plain, MapExcluding, BinExcluding };

// Levels of 4 elements as int32. skip receives a 4-bit mask of the elements
// that a histogram must not count (NaN results, and excluded values in
// BinExcluding mode); in the bin modes those elements get level 0.
template <LevelMode Mode, class T>
LUMEN_AVX2 inline __m128i Level4(const T* p, const LevelConstants& k, int& skip)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d v = Load4(p);
    const __m256d t = _mm256_mul_pd(_mm256_sub_pd(v, _mm256_set1_pd(k.vmin)), _mm256_set1_pd(k.factor));
    __m256d l = _mm256_min_pd(_mm256_max_pd(t, zero), _mm256_set1_pd(255.0));
    if constexpr (Mode == LevelMode::Plain) {
        skip = _mm256_movemask_pd(_mm256_cmp_pd(t, t, _CMP_UNORD_Q));
        return _mm256_cvttpd_epi32(l);
    } else {
        l = _mm256_round_pd(l, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m256d one = _mm256_set1_pd(1.0);
        const __m256d hit = _mm256_cmp_pd(l, _mm256_set1_pd(k.bumpAt), _CMP_EQ_OQ);
        const __m256d excluded = _mm256_cmp_pd(v, _mm256_set1_pd(k.valexc), _CMP_EQ_OQ);
        if constexpr (Mode == LevelMode::MapExcluding) {
            // One level up, modulo 256; NaN elements 0; excluded elements their own level.
            __m256d up = _mm256_add_pd(l, one);
            up = _mm256_blendv_pd(up, zero, _mm256_cmp_pd(up, _mm256_set1_pd(256.0), _CMP_EQ_OQ));
            l = _mm256_blendv_pd(l, up, hit);
            l = _mm256_blendv_pd(l, zero, _mm256_cmp_pd(v, v, _CMP_UNORD_Q));
            l = _mm256_blendv_pd(l, _mm256_set1_pd(k.excLevel), excluded);
            skip = 0;
        } else {
            // The one-up move before saturation: only a level below 255 reached
            // from t > -1 (whose integer part is that level) moves.
            const __m256d moves = _mm256_and_pd(
                hit, _mm256_and_pd(_mm256_cmp_pd(l, _mm256_set1_pd(255.0), _CMP_LT_OQ),
                                   _mm256_cmp_pd(t, _mm256_set1_pd(-1.0), _CMP_GT_OQ)));
            l = _mm256_add_pd(l, _mm256_and_pd(moves, one));
            const __m256d skipped = _mm256_or_pd(_mm256_cmp_pd(t, t, _CMP_UNORD_Q), excluded);
            l = _mm256_blendv_pd(l, zero, skipped);
            skip = _mm256_movemask_pd(skipped);
        }
        return _mm256_cvttpd_epi32(l);
    }
}

// Levels of 8 elements packed into the low 8 bytes; returns the skipped count.
template <LevelMode Mode, class T>
LUMEN_AVX2 inline int Levels8(const T* p, const LevelConstants& k, uchar* out)
{
    int s0, s1;
    const __m128i a = Level4<Mode>(p, k, s0);
    const __m128i b = Level4<Mode>(p + 4, k, s1);
    const __m128i w = _mm_packs_epi32(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(w, w));
    return __builtin_popcount(static_cast<unsigned>(s0 | (s1 << 4)));
}

template <class T>
LUMEN_AVX2 void MapLevelsAvx2(const T* in, uchar* out, std::int64_t n, const LevelConstants& k, bool exclude)
{
    std::int64_t i = 0;
    if (exclude) {
        for (; i + 8 <= n; i += 8) Levels8<LevelMode::MapExcluding>(in + i, k, out + i);
        MapLevelsExcludingBody(in + i, out + i, n - i, k.vmin, k.factor, k.valexc, static_cast<int>(k.excLevel),
                               static_cast<int>(k.bumpAt));
    } else {
        for (; i + 8 <= n; i += 8) Levels8<LevelMode::Plain>(in + i, k, out + i);
        MapLevelsBody(in + i, out + i, n - i, k.vmin, k.factor);
    }
}

// Histogram bins of a block; the elements not to be counted are binned at 0
// and their number is returned, for the caller to take off bin 0.
template <class T>
LUMEN_AVX2 std::int64_t LevelBinsAvx2(const T* in, std::int64_t n, const LevelConstants& k, bool exclude, uchar* bins)
{
    std::int64_t i = 0, skipped = 0;
    if (exclude) {
        for (; i + 8 <= n; i += 8) skipped += Levels8<LevelMode::BinExcluding>(in + i, k, bins + i);
    } else {
        for (; i + 8 <= n; i += 8) skipped += Levels8<LevelMode::Plain>(in + i, k, bins + i);
    }
    if (i < n) {
        std::uint16_t rest[8];
        if (exclude)
            BinsExcludingBody(in + i, n - i, k.vmin, k.factor, k.valexc, static_cast<int>(k.bumpAt), rest);
        else
            BinsBody(in + i, n - i, k.vmin, k.factor, rest);
        for (std::int64_t j = 0; j < n - i; ++j) {
            skipped += rest[j] == 256 ? 1 : 0;
            bins[i + j] = static_cast<uchar>(rest[j] == 256 ? 0 : rest[j]);
        }
    }
    return skipped;
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

template <class T>
void MapToLevelsExcluding(const T* in, uchar* out, std::int64_t n, double vmin, double factor, const Exclusion& ex)
{
#ifdef LUMEN_AVX2_KERNELS
    if (HasAvx2()) {
        const LevelConstants k{vmin, factor, ex.value, static_cast<double>(ex.bumpAt), static_cast<double>(ex.level)};
        MapLevelsAvx2(in, out, n, k, true);
        return;
    }
#endif
    MapLevelsExcludingBody(in, out, n, vmin, factor, ex.value, ex.level, ex.bumpAt);
}

template <class T>
void MapToLevelsPlain(const T* in, uchar* out, std::int64_t n, double vmin, double factor)
{
#ifdef LUMEN_AVX2_KERNELS
    if (HasAvx2()) {
        MapLevelsAvx2(in, out, n, LevelConstants{vmin, factor, 0.0, -1.0, 0.0}, false);
        return;
    }
#endif
    MapLevelsBody(in, out, n, vmin, factor);
}

// 256-bin histogram of the levels under the window (vmin0, factor), with the
// excluded level's one-up move; excluded and NaN elements are not counted.
// Returns the number of elements counted. Bins are computed in blocks and
// counted into four interleaved tables.
template <class T>
std::int64_t LevelHistogram(const T* in, std::int64_t n, double vmin0, double factor, bool exclude, double valexc,
                            std::array<std::int64_t, 256>& hist)
{
    constexpr std::int64_t kBlock = 4096;
    std::uint16_t bins[kBlock];
    std::array<std::array<std::int64_t, 257>, 4> tables{};
    const int bumpAt = Exclusion(valexc).bumpAt;
#ifdef LUMEN_AVX2_KERNELS
    if (HasAvx2()) {
        const Exclusion ex(valexc);
        const LevelConstants k{vmin0, factor, valexc, static_cast<double>(ex.bumpAt), static_cast<double>(ex.level)};
        uchar bytes[kBlock];
        std::int64_t skipped = 0;
        for (std::int64_t start = 0; start < n; start += kBlock) {
            const std::int64_t m = std::min(kBlock, n - start);
            skipped += LevelBinsAvx2(in + start, m, k, exclude, bytes);
            std::int64_t i = 0;
            for (; i + 4 <= m; i += 4) {
                ++tables[0][bytes[i]];
                ++tables[1][bytes[i + 1]];
                ++tables[2][bytes[i + 2]];
                ++tables[3][bytes[i + 3]];
            }
            for (; i < m; ++i) ++tables[0][bytes[i]];
        }
        tables[0][0] -= skipped;  // binned at 0 but not counted
    } else
#endif
    for (std::int64_t start = 0; start < n; start += kBlock) {
        const std::int64_t m = std::min(kBlock, n - start);
        if (exclude)
            BinsExcludingBody(in + start, m, vmin0, factor, valexc, bumpAt, bins);
        else
            BinsBody(in + start, m, vmin0, factor, bins);
        std::int64_t i = 0;
        for (; i + 4 <= m; i += 4) {
            ++tables[0][bins[i]];
            ++tables[1][bins[i + 1]];
            ++tables[2][bins[i + 2]];
            ++tables[3][bins[i + 3]];
        }
        for (; i < m; ++i) ++tables[0][bins[i]];
    }
    std::int64_t count = 0;
    for (std::size_t k = 0; k < 256; ++k) {
        hist[k] = tables[0][k] + tables[1][k] + tables[2][k] + tables[3][k];
        count += hist[k];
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
