#include "lumen/filters/box_morphology.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "lumen/core/detail/parallel.hpp"
#include "lumen/core/detail/simd.hpp"
#include "lumen/filters/box_filter.hpp"
#include "lumen/filters/detail/box_means.hpp"

namespace lumen {

namespace {

using i64 = std::int64_t;

// Running extreme of whole rows: ext[x] = max (or min) of ext[x] and row[x],
// every lane on its own.
LUMEN_SIMD_KERNELS_BEGIN
template <bool Max, class T>
struct ColumnExtremeKernel {
    template <int B>
    LUMEN_SIMD_INLINE static void Run(const T* row, T* ext, i64 n)
    {
        using V = simd::Vec<T, B>;
        constexpr int L = simd::Lanes<T, B>;
        i64 x = 0;
        for (; x + L <= n; x += L) {
            const V a = simd::Load<V>(ext + x), b = simd::Load<V>(row + x);
            simd::Store(ext + x, Max ? (b > a ? b : a) : (b < a ? b : a));
        }
        for (; x < n; ++x) ext[x] = Max ? std::max(ext[x], row[x]) : std::min(ext[x], row[x]);
    }
};
LUMEN_SIMD_KERNELS_END

// Integer tiles: the order in which a tile is scanned cannot change its
// extreme, so each band of tile rows is first reduced to the extreme of each
// column (whole rows at a time, in vectors), then each tile to the extreme of
// its columns; all rows of a band are equal, so one pattern row is built and
// copied. Reading a band completely before writing it makes in-place use safe.
template <bool Max, class T>
void TileExtremeInteger(const T* in, T* out, int W, int H, i64 tw, i64 th)
{
    std::vector<T> column(static_cast<std::size_t>(W));
    std::vector<T> pattern(static_cast<std::size_t>(W));
    auto pick = [](T a, T b) { return Max ? std::max(a, b) : std::min(a, b); };
    for (i64 y0 = 0; y0 < H; y0 += th) {
        const i64 y1 = std::min<i64>(H, y0 + th);
        std::copy(in + y0 * W, in + (y0 + 1) * W, column.begin());
        for (i64 y = y0 + 1; y < y1; ++y)
            simd::Dispatch<ColumnExtremeKernel<Max, T>>(in + y * W, column.data(), i64{W});
        for (i64 xs = 0; xs < W; xs += tw) {
            const i64 xe = std::min<i64>(W, xs + tw);
            T m = column[xs];
            for (i64 x = xs + 1; x < xe; ++x) m = pick(m, column[x]);
            std::fill(pattern.begin() + xs, pattern.begin() + xe, m);
        }
        for (i64 y = y0; y < y1; ++y) std::copy(pattern.begin(), pattern.end(), out + y * W);
    }
}

// Floating tiles: column by column from the top-left pixel, a value replacing
// the running extreme only when strictly greater (or less) in double
// precision, so NaN never wins and a NaN start stays.
template <bool Max, class T>
void TileExtremeFloating(const T* in, T* out, int W, int H, i64 tw, i64 th)
{
    for (i64 y0 = 0; y0 < H; y0 += th) {
        const i64 y1 = std::min<i64>(H, y0 + th);
        for (i64 x0 = 0; x0 < W; x0 += tw) {
            const i64 x1 = std::min<i64>(W, x0 + tw);
            T run = in[y0 * W + x0];
            for (i64 x = x0; x < x1; ++x) {
                for (i64 y = y0; y < y1; ++y) {
                    const T v = in[y * W + x];
                    const bool better = Max ? static_cast<double>(v) > static_cast<double>(run)
                                            : static_cast<double>(v) < static_cast<double>(run);
                    if (better) run = v;
                }
            }
            for (i64 y = y0; y < y1; ++y) std::fill(out + y * W + x0, out + y * W + x1, run);
        }
    }
}

template <bool Max, class T>
bool TileExtreme(const F2DTModel<T>& In, F2DTModel<T>& Out, int tvx, int tvy)
{
    if (tvx <= 0) return false;
    if (tvy <= 0) tvy = tvx;
    const int W = In.W, H = In.H;
    if (&Out != &In) {
        if (Out.W != W || Out.H != H) Resize(Out, W, H);
        Out.Wstride = In.Wstride;
    }
    if (W <= 0 || H <= 0) return true;
    const i64 tw = 2 * static_cast<i64>(tvx), th = 2 * static_cast<i64>(tvy);
    // Bands of tile rows are independent (each reads and writes only its own
    // rows): they run on several threads.
    const i64 bands = (H + th - 1) / th;
    const i64 bandPixels = static_cast<i64>(W) * th;
    detail::ParallelFor(bands, std::max<i64>(1, (i64{1} << 16) / bandPixels), [&](i64 b, i64 e) {
        const i64 y0 = b * th, rows = std::min<i64>(H, e * th) - y0;
        const T* in = In.data + y0 * W;
        T* out = Out.data + y0 * W;
        if constexpr (std::is_floating_point_v<T>)
            TileExtremeFloating<Max>(in, out, W, static_cast<int>(rows), tw, th);
        else
            TileExtremeInteger<Max>(in, out, W, static_cast<int>(rows), tw, th);
    });
    return true;
}

// Box power mean of I; with `invert` the image is inverted before the power
// and the result after the root.
bool PowerMeanBox(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, double power, int tvw, int tvh, bool invert)
{
    const double p = power;
    if (!(p > 0.0)) return false;
    const double q = 1.0 / p;
    const int W = I.W, H = I.H;
    if (tvw <= 0) tvw = 1;
    if (tvh <= 0) tvh = tvw;
    if (tvh >= H) tvh = H - 1;
    if (tvw >= W) tvw = W - 1;
    if (W <= 0 || H <= 0) {
        Resize(R, W, H);
        return true;
    }

    FDTModel<double> P(256);
    for (int v = 0; v < 256; ++v) P[v] = std::pow(static_cast<double>(v), p);
    double table[256];
    for (int v = 0; v < 256; ++v) table[v] = invert ? P[255 - v] : P[v];

    F2DTModel<uchar> copy;
    const F2DTModel<uchar>* src = &I;
    if (&I == &R) {  // the input is read while the output is written
        copy = I;
        src = &copy;
    }
    Resize(R, W, H);
    uchar* outData = R.data;
    detail::TableBoxMeanRows(*src, table, tvw, tvh, [outData, W, q, invert](int y, const double* mean) {
        uchar* out = outData + static_cast<i64>(y) * W;
        for (int x = 0; x < W; ++x) {
            double m = std::pow(mean[x], q);
            if (!(m > 0.0))  // also a NaN root
                m = 0.0;
            else if (m > 255.0)
                m = 255.0;
            const int t = static_cast<int>(m);
            out[x] = static_cast<uchar>(invert ? 255 - t : t);
        }
    });
    return true;
}

} // namespace

template <BoxMorphologyElement T>
bool DilationBox(const F2DTModel<T>& In, F2DTModel<T>& Out, int tvx, int tvy)
{
    return TileExtreme<true>(In, Out, tvx, tvy);
}

template <BoxMorphologyElement T>
bool ErosionBox(const F2DTModel<T>& In, F2DTModel<T>& Out, int tvx, int tvy)
{
    return TileExtreme<false>(In, Out, tvx, tvy);
}

template bool DilationBox<uchar>(const F2DTModel<uchar>&, F2DTModel<uchar>&, int, int);
template bool DilationBox<int>(const F2DTModel<int>&, F2DTModel<int>&, int, int);
template bool DilationBox<float>(const F2DTModel<float>&, F2DTModel<float>&, int, int);
template bool DilationBox<double>(const F2DTModel<double>&, F2DTModel<double>&, int, int);
template bool ErosionBox<uchar>(const F2DTModel<uchar>&, F2DTModel<uchar>&, int, int);
template bool ErosionBox<int>(const F2DTModel<int>&, F2DTModel<int>&, int, int);
template bool ErosionBox<float>(const F2DTModel<float>&, F2DTModel<float>&, int, int);
template bool ErosionBox<double>(const F2DTModel<double>&, F2DTModel<double>&, int, int);

bool PseudoDilatationBoxFilter(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, double power, int tvw, int tvh)
{
    return PowerMeanBox(I, R, power, tvw, tvh, true);
}

bool PseudoErosionBoxFilter(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, double power, int tvw, int tvh)
{
    return PowerMeanBox(I, R, power, tvw, tvh, false);
}

bool PseudoFermetureBoxFilter(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, double power, int tvw, int tvh)
{
    F2DTModel<uchar> T;
    if (!PseudoDilatationBoxFilter(I, T, power, tvw, tvh)) return false;
    return PseudoErosionBoxFilter(T, R, power, tvw, tvh);
}

bool PseudoOuvertureBoxFilter(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, double power, int tvw, int tvh)
{
    F2DTModel<uchar> T;
    if (!PseudoErosionBoxFilter(I, T, power, tvw, tvh)) return false;
    return PseudoDilatationBoxFilter(T, R, power, tvw, tvh);
}

} // namespace lumen
