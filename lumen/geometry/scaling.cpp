#include "lumen/geometry/scaling.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "lumen/core/detail/parallel.hpp"
#include "lumen/core/detail/simd.hpp"
#include "lumen/filters/box_filter.hpp"
#include "lumen/filters/box_morphology.hpp"
#include "lumen/geometry/detail/real_part_scaling.hpp"

namespace lumen {

namespace {

using i64 = std::int64_t;

struct Placement {
    int X, Y, Wn, Hn, w0, w1, h0, h1;
};

Placement NormalisePlacement(int W, int H, int Wo, int Ho, int X, int Y, int Wn, int Hn, int w0, int w1, int h0,
                             int h1)
{
    if (Wn == 0) Wn = Wo;
    if (Hn == 0) Hn = Ho;
    if (Wn < 0) Wn = static_cast<int>(W / -static_cast<i64>(Wn));
    if (Hn < 0) Hn = static_cast<int>(H / -static_cast<i64>(Hn));
    if (w0 < 0) w0 = 0;
    if (h0 < 0) h0 = 0;
    if (w1 <= 0 || w1 > Wo) w1 = Wo;
    if (h1 <= 0 || h1 > Ho) h1 = Ho;
    return {X, Y, Wn, Hn, w0, w1, h0, h1};
}

// Source position of destination coordinate d: ((d - origin) * size) / scaled,
// in double precision and in that order.
inline double SourcePos(int d, int origin, int size, int scaled)
{
    return ((static_cast<double>(d) - static_cast<double>(origin)) * static_cast<double>(size)) /
           static_cast<double>(scaled);
}

// Truncated index of a position inside [0, size), or -1 (NaN included).
inline int CoveredIndex(double p, int size)
{
    return (p >= 0.0 && p < static_cast<double>(size)) ? static_cast<int>(p) : -1;
}

template <class T>
T Bumped(T v)
{
    if constexpr (std::is_same_v<T, uchar>)
        return static_cast<uchar>(v + 1);
    else if constexpr (std::is_same_v<T, int>)
        return static_cast<int>(static_cast<std::uint32_t>(v) + 1u);
    else
        return static_cast<T>(v + 1.0);
}

int TruncToInt(double v)
{
    if (v != v) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

struct SameValue {
    template <class V>
    V operator()(V v) const { return v; }
};

#ifdef LUMEN_SIMD_HAS_TARGETS
// The columns of an 8-bit row copy cut into chunks of 64 output pixels whose
// source columns lie within 256 bytes: such a chunk is four loads of the
// source row and two byte permutes (AVX-512 VBMI) instead of 64 loads. The
// last chunk may overlap the one before it (it rewrites the same values).
//
// Where the time went (perf, 4096 x 4096 to 1080 x 1080, one thread): the
// copy of the sampled pixels, one byte load, compare and store per pixel.
struct ByteChunks {
    std::vector<int> start;    // first output index of each chunk
    std::vector<int> base;     // first source column of its window, -1: copied pixel by pixel
    std::vector<uchar> index;  // 64 source columns per chunk, relative to its base
};

ByteChunks PlanByteChunks(const int* col, int first, int last, int W)
{
    ByteChunks c;
    const int count = last - first + 1;
    if (W < 256 || count < 64) return c;
    for (int s = first; s <= last; s += 64) c.start.push_back(std::min(s, last - 63));
    for (const int s : c.start) {
        const auto [lo, hi] = std::minmax_element(col + s, col + s + 64);
        if (*hi - *lo >= 256) {
            c.base.push_back(-1);
            c.index.insert(c.index.end(), 64, uchar{0});
            continue;
        }
        const int b = std::min(*lo, W - 256);
        c.base.push_back(b);
        for (int i = 0; i < 64; ++i) c.index.push_back(static_cast<uchar>(col[s + i] - b));
    }
    return c;
}

LUMEN_SIMD_KERNELS_BEGIN
// o[i] = r[col[i]] over the chunks, bumped from v0 to bv when Bump.
template <bool Bump>
LUMEN_SIMD_TARGET_AVX512VBMI void CopyByteChunks(const uchar* r, uchar* o, const int* col, const ByteChunks& c, uchar v0,
                                                 uchar bv)
{
    using VB = simd::Vec<uchar, 64>;
    const VB zero = simd::Splat<VB>(uchar{0}), high = simd::Splat<VB>(uchar{128});
    const VB vv0 = simd::Splat<VB>(v0), vbv = simd::Splat<VB>(bv);
    for (std::size_t k = 0; k < c.start.size(); ++k) {
        const int s = c.start[k], b = c.base[k];
        if (b < 0) {
            for (int i = s; i < s + 64; ++i) {
                const uchar v = r[col[i]];
                o[i] = (Bump && v == v0) ? bv : v;
            }
            continue;
        }
        const uchar* w = r + b;
        const VB a0 = simd::Load<VB>(w), a1 = simd::Load<VB>(w + 64);
        const VB a2 = simd::Load<VB>(w + 128), a3 = simd::Load<VB>(w + 192);
        const VB ix = simd::Load<VB>(c.index.data() + 64 * k);
        // Each permute reads its 128 bytes with the index's low 7 bits.
        const VB lo = __builtin_shuffle(a0, a1, ix), hi = __builtin_shuffle(a2, a3, ix);
        VB v = (ix & high) != zero ? hi : lo;
        if constexpr (Bump) v = v == vv0 ? vbv : v;
        simd::Store(o + s, v);
    }
}
LUMEN_SIMD_KERNELS_END
#endif

// Nearest-neighbour sampling of a W x H source into the window of p; strides
// in elements. Bump: a copied value equal to val0 is stored bumped. FillMiss:
// uncovered window pixels receive val0 (otherwise they are left alone).
// Column positions are computed once per call, row positions once per row.
// The value copied is proj(source element), so that a view of the source
// (the real part of a complex image) is placed without copying it first.
// rowOf(sy, scratch, cached) gives source row sy (scratch and cached let a
// source that computes its rows keep the last one, per band of output rows).
// rowWork: the work of one output row in pixels, for the split into bands
// (0: the output row itself).
template <class T, bool Bump, bool FillMiss, class S, class RowOf, class Proj>
void SampleRows(RowOf rowOf, int W, int H, T* out, i64 outStride, const Placement& p, T val0, Proj proj,
                i64 rowWork = 0)
{
    if (p.w0 >= p.w1 || p.h0 >= p.h1) return;
    const int n = p.w1 - p.w0;
    std::vector<int> col(static_cast<std::size_t>(n));
    int first = n, last = -1;
    for (int i = 0; i < n; ++i) {
        col[i] = CoveredIndex(SourcePos(p.w0 + i, p.X, W, p.Wn), W);
        if (col[i] >= 0) {
            first = std::min(first, i);
            last = i;
        }
    }
    // With a positive scaled size the covered columns form one run; check it
    // rather than rely on it.
    bool run = true;
    for (int i = first; i <= last && run; ++i) run = col[i] >= 0;
    const T bumped = Bumped(val0);
#ifdef LUMEN_SIMD_HAS_TARGETS
    // 8-bit rows copied by chunks where the processor has byte permutes.
    [[maybe_unused]] ByteChunks chunks;
    [[maybe_unused]] bool byChunks = false;
    if constexpr (std::is_same_v<T, uchar> && std::is_same_v<S, uchar> && std::is_same_v<Proj, SameValue>) {
        if (run && last >= 0 && simd::HasAvx512Vbmi()) {
            chunks = PlanByteChunks(col.data(), first, last, W);
            byChunks = !chunks.start.empty();
        }
    }
#endif

    // Rows are independent: bands of them run on several threads.
    detail::ParallelFor(p.h1 - p.h0, detail::RowGrain(rowWork > 0 ? rowWork : n), [&](i64 b, i64 e) {
    std::vector<S> scratch;
    int cached = -1;
    for (int y = p.h0 + static_cast<int>(b); y < p.h0 + static_cast<int>(e); ++y) {
        T* o = out + static_cast<i64>(y) * outStride + p.w0;
        const int sy = CoveredIndex(SourcePos(y, p.Y, H, p.Hn), H);
        if (sy < 0 || last < 0) {
            if constexpr (FillMiss) std::fill(o, o + n, val0);
            continue;
        }
        const S* r = rowOf(sy, scratch, cached);
        if (run) {
            if constexpr (FillMiss) {
                std::fill(o, o + first, val0);
                std::fill(o + last + 1, o + n, val0);
            }
#ifdef LUMEN_SIMD_HAS_TARGETS
            if constexpr (std::is_same_v<T, uchar> && std::is_same_v<S, uchar> && std::is_same_v<Proj, SameValue>) {
                if (byChunks) {
                    CopyByteChunks<Bump>(r, o, col.data(), chunks, val0, bumped);
                    continue;
                }
            }
#endif
            // Locals, not the captured references: a byte store may alias
            // anything, which would reload them for every pixel.
            const int* c = col.data();
            const T v0 = val0, bv = bumped;
            for (int i = first; i <= last; ++i) {
                const T v = proj(r[c[i]]);
                if constexpr (Bump)
                    o[i] = v == v0 ? bv : v;
                else
                    o[i] = v;
            }
        } else {
            for (int i = 0; i < n; ++i) {
                if (col[i] < 0) {
                    if constexpr (FillMiss) o[i] = val0;
                    continue;
                }
                const T v = proj(r[col[i]]);
                if constexpr (Bump)
                    o[i] = v == val0 ? bumped : v;
                else
                    o[i] = v;
            }
        }
    }
    });
}

template <class T, bool Bump, bool FillMiss, class S = T, class Proj = SameValue>
void SampleWindow(const S* in, i64 inStride, int W, int H, T* out, i64 outStride, const Placement& p, T val0,
                  Proj proj = {})
{
    SampleRows<T, Bump, FillMiss, S>([in, inStride](int sy, std::vector<S>&, int&) { return in + sy * inStride; }, W,
                                     H, out, outStride, p, val0, proj);
}

// Reduction half-size from a reduction factor: trunc(trunc(f) * 0.5), at least 1.
int ReductionHalfSize(double f)
{
    const double ip = static_cast<double>(TruncToInt(f));
    return std::max(1, static_cast<int>(ip * 0.5));
}

// Keeps, per pixel, the extreme of D (block maximum side) or E (block
// minimum side) that lies farther from the mean M; E on ties and NaN.
template <class T>
void ChooseExtreme(const F2DTModel<T>& M, F2DTModel<T>& D, const F2DTModel<T>& E)
{
    const i64 n = static_cast<i64>(D.W) * D.H;
    detail::ParallelFor(n, i64{1} << 16, [&](i64 b, i64 e) {
    for (i64 i = b; i < e; ++i) {
        bool takeD;
        if constexpr (std::is_integral_v<T>)
            takeD = static_cast<i64>(D(i)) - static_cast<i64>(M(i)) > static_cast<i64>(M(i)) - static_cast<i64>(E(i));
        else
            takeD = static_cast<double>(D(i)) - static_cast<double>(M(i)) >
                    static_cast<double>(M(i)) - static_cast<double>(E(i));
        if (!takeD) D(i) = E(i);
    }
    });
}

bool SampledQualityReduction(const F2DTModel<uchar>& In, F2DTModel<uchar>& Out, const Placement& p, int rx, int ry,
                             uchar val0);

// Common body of the two quality-preserving reductions; `extremes` fills D
// and E for the half-sizes rx, ry. boxExtremes: they are the box dilation and
// erosion, which the 8-bit form computes on the sampled rows only.

template <class T, class Extremes>
bool QualityReduction(const F2DTModel<T>& In, F2DTModel<T>& Out, int X, int Y, int Wn, int Hn, int w0, int w1, int h0,
                      int h1, T val0, Extremes extremes, bool boxExtremes = false)
{
    const int W = In.W, H = In.H;
    const Placement p = NormalisePlacement(W, H, Out.W, Out.H, X, Y, Wn, Hn, w0, w1, h0, h1);
    if (p.w0 >= p.w1 || p.h0 >= p.h1) return true;
    const double fx = static_cast<double>(W) / p.Wn, fy = static_cast<double>(H) / p.Hn;
    // A scaled size of 0 covers nothing: there is nothing to pre-filter.
    const bool reduce = !(fx <= 1.0 && fy <= 1.0) && p.Wn > 0 && p.Hn > 0 && W > 0 && H > 0;
    if (!reduce) {
        SampleWindow<T, true, true>(In.data, W, W, H, Out.data, Out.W, p, val0);
        return true;
    }
    const int rx = ReductionHalfSize(fx), ry = ReductionHalfSize(fy);
    if constexpr (std::is_same_v<T, uchar>)
        if (boxExtremes && &In != &Out) return SampledQualityReduction(In, Out, p, rx, ry, val0);
    F2DTModel<T> M, D, E;
    BoxFilter<T>(In, M, rx, ry);
    extremes(D, E, rx, ry);
    ChooseExtreme(M, D, E);
    SampleWindow<T, true, true>(D.data, W, W, H, Out.data, Out.W, p, val0);
    return true;
}

// The 8-bit quality reduction computed only on the source rows the window
// samples, without full-size images: per sampled row, the box mean of every
// pixel from exact column sums (the same integer sums and the same quotient
// as the box filter: single-precision division for boxes of fewer than 65536
// pixels, double otherwise), the tile extremes of the box dilation and
// erosion (tiles of 2 rx x 2 ry, of the tile row holding the sampled row),
// and the extreme farther from the mean, exactly as the full-size images
// would give.
//
// Where the time went (perf, 4096 x 4096 to 512 x 512, one thread): half in
// the box means of every column of each sampled row (the column sums read
// down the columns, then a division per pixel) where only the sampled
// columns are used, and a third in the tile extremes, whose loops did not
// vectorise (a byte store may alias the captured width, reloaded per pixel).
// Then the column sums ran along the rows, the means were taken at the
// sampled columns only, and the tile extremes came from column extremes over
// each tile row: 71.8 ms beside cv::resize INTER_AREA's 9.3 ms before, 20.2
// beside 12.0 ms after (medians in bench/peers_bench, load average 4 to 5).
// Next, perf again: the sampled rows ran on one thread after a pause (their
// bands were sized for copying pixels, so too few to wake the workers), the
// column sums and the per-column box sums and divisions were scalar (a third
// each), and the tile extremes' per-tile loop a fifth. Now the bands follow
// the work of a row (its box's column sums), the column sums, the box means
// of every column whose box is not cut by the sides and the column extremes
// run in vector lanes, tiles of 2^k columns take k doublings, and the extreme
// is chosen without a branch: best of 40 calls (load average 4.5), 4.7 ms
// on one thread beside OpenCV's 4.2 ms at one thread. The tile extremes then
// still read the whole image in a pass of their own, and the column sums 9/8
// of it again: now each sampled row's tile row is reduced with its column
// sums, in one pass over their overlapping rows (12/8 of the image at 1/8):
// 3.6 to 4.1 ms on one thread beside OpenCV's 4.0 to 4.5 ms, 3.0 ms at two
// threads beside 3.0 to 3.1 ms. What is left is that reading, the box means
// and the per-column choice.
LUMEN_SIMD_KERNELS_BEGIN
// mean[x] = trunc(float(sum of c[x - h ... x + h]) / den) for x in [a, b):
// the box filter's quotient in single precision, exact while the sums stay
// below 2^24.
struct BoxMeanKernel {
    template <int B>
    LUMEN_SIMD_INLINE static void Run(const std::uint32_t* c, int a, int b, int h, float den, uchar* mean)
    {
        using VU = simd::Vec<std::uint32_t, B>;
        using VI = simd::Vec<std::int32_t, B>;
        using VF = simd::Vec<float, B>;
        constexpr int L = simd::Lanes<std::uint32_t, B>;
        using VB = simd::Vec<uchar, L>;
        const VF vden = simd::Splat<VF>(den);
        int x = a;
        for (; x + L <= b; x += L) {
            VU s = simd::Load<VU>(c + x - h);
            for (int k = -h + 1; k <= h; ++k) s += simd::Load<VU>(c + x + k);
            const VF f = __builtin_convertvector(VI(s), VF);
            simd::Store(mean + x, __builtin_convertvector(__builtin_convertvector(f / vden, VI), VB));
        }
        for (; x < b; ++x) {
            std::uint32_t s = 0;
            for (int k = -h; k <= h; ++k) s += c[x + k];
            mean[x] = static_cast<uchar>(static_cast<int>(static_cast<float>(static_cast<std::int32_t>(s)) / den));
        }
    }
};
LUMEN_SIMD_KERNELS_END

LUMEN_SIMD_KERNELS_BEGIN
// c[x] = the sum of rows r0 ... r1 of column x of a w-wide 8-bit image (in
// 32-bit lanes), and cx[x], cn[x] the largest and smallest of its rows y0 ...
// y1 - 1, in one pass over the rows of both, which overlap. The bytes are
// widened in two steps: GCC splits a load widened four times at once into
// byte loads.
struct ColumnSumsExtremesKernel {
    template <int B>
    LUMEN_SIMD_INLINE static void Run(const uchar* in, i64 w, i64 r0, i64 r1, i64 y0, i64 y1, std::uint32_t* c,
                                      uchar* cx, uchar* cn)
    {
        using VU = simd::Vec<std::uint32_t, B>;
        constexpr int L = simd::Lanes<std::uint32_t, B>;
        using VB = simd::Vec<uchar, L>;
        using VH = simd::Vec<std::uint16_t, 2 * L>;
        const i64 first = std::min(r0, y0), last = std::max(r1, y1 - 1);
        i64 x = 0;
        for (; x + L <= w; x += L) {
            VU acc = simd::Splat<VU>(std::uint32_t{0});
            VB hi = simd::Splat<VB>(uchar{0}), lo = simd::Splat<VB>(uchar{255});
            for (i64 r = first; r <= last; ++r) {
                const VB v = simd::Load<VB>(in + r * w + x);
                if (r >= r0 && r <= r1) acc += __builtin_convertvector(__builtin_convertvector(v, VH), VU);
                if (r >= y0 && r < y1) {
                    hi = v > hi ? v : hi;
                    lo = v < lo ? v : lo;
                }
            }
            simd::Store(c + x, acc);
            simd::Store(cx + x, hi);
            simd::Store(cn + x, lo);
        }
        for (; x < w; ++x) {
            std::uint32_t a = 0;
            uchar hi = 0, lo = 255;
            for (i64 r = first; r <= last; ++r) {
                const uchar v = in[r * w + x];
                if (r >= r0 && r <= r1) a += v;
                if (r >= y0 && r < y1) {
                    hi = std::max(hi, v);
                    lo = std::min(lo, v);
                }
            }
            c[x] = a;
            cx[x] = hi;
            cn[x] = lo;
        }
    }
};

// cx[x], cn[x] = the largest and smallest of rows y0 ... y1 - 1 of column x.
struct ColumnExtremesKernel {
    template <int B>
    LUMEN_SIMD_INLINE static void Run(const uchar* in, i64 w, i64 y0, i64 y1, uchar* cx, uchar* cn)
    {
        using V = simd::Vec<uchar, B>;
        i64 x = 0;
        for (; x + B <= w; x += B) {
            V hi = simd::Load<V>(in + y0 * w + x), lo = hi;
            for (i64 y = y0 + 1; y < y1; ++y) {
                const V v = simd::Load<V>(in + y * w + x);
                hi = v > hi ? v : hi;
                lo = v < lo ? v : lo;
            }
            simd::Store(cx + x, hi);
            simd::Store(cn + x, lo);
        }
        for (; x < w; ++x) {
            uchar hi = in[y0 * w + x], lo = hi;
            for (i64 y = y0 + 1; y < y1; ++y) {
                hi = std::max(hi, in[y * w + x]);
                lo = std::min(lo, in[y * w + x]);
            }
            cx[x] = hi;
            cn[x] = lo;
        }
    }
};

// cx[x] = max(cx[x], cx[x + d]) and cn[x] = min(cn[x], cn[x + d]) for x in
// [0, n), in place in increasing x (each reads a column not yet rewritten).
struct RunExtremesKernel {
    template <int B>
    LUMEN_SIMD_INLINE static void Run(uchar* cx, uchar* cn, i64 n, i64 d)
    {
        using V = simd::Vec<uchar, B>;
        i64 x = 0;
        // A vector's loads at x + d may reach the next vector's columns,
        // which no store has reached yet.
        for (; x + B <= n; x += B) {
            const V a = simd::Load<V>(cx + x), b = simd::Load<V>(cx + x + d);
            const V c = simd::Load<V>(cn + x), e = simd::Load<V>(cn + x + d);
            simd::Store(cx + x, a > b ? a : b);
            simd::Store(cn + x, c < e ? c : e);
        }
        for (; x < n; ++x) {
            cx[x] = std::max(cx[x], cx[x + d]);
            cn[x] = std::min(cn[x], cn[x + d]);
        }
    }
};
LUMEN_SIMD_KERNELS_END

bool SampledQualityReduction(const F2DTModel<uchar>& In, F2DTModel<uchar>& Out, const Placement& p, int rx, int ry,
                             uchar val0)
{
    const int W = In.W, H = In.H;
    const uchar* in = In.data;
    // Box filter half-sizes, cut to the image.
    const int tvw = std::min(rx, W - 1), tvh = std::min(ry, H - 1);
    const i64 area = static_cast<i64>(std::min(H, 2 * tvh + 1)) * std::min(W, 2 * tvw + 1);
    const bool floatDiv = area < 65536;
    // Tile extremes, per sampled row, of the row of tiles holding it: the
    // extremes of each column over the tile's rows (cx, cn, computed with the
    // column sums of the box's rows, which overlap them), then of each tile's
    // columns into mx, mn. A tile row serves one sampled row (or two, when a
    // direction is reduced less than twice).
    const i64 tw = 2 * static_cast<i64>(rx), th = 2 * static_cast<i64>(ry);
    const i64 ntx = (W + tw - 1) / tw;
    auto tileExtremes = [tw, ntx, w = static_cast<i64>(W)](uchar* cx, uchar* cn, uchar* mx, uchar* mn) {
        i64 t = 0;
        if ((tw & (tw - 1)) == 0) {
            // Tiles of 2^k columns: after k doublings column x holds the
            // extremes of columns x ... min(x + 2^k, w) - 1 (a column that the
            // doubling of step d does not reach already covers all the columns
            // to the right side), so each tile's extremes, the cut tile at the
            // side too, are at its first column.
            for (i64 d = 1; d < tw; d *= 2) simd::Dispatch<RunExtremesKernel>(cx, cn, w - d, d);
            for (; t < ntx; ++t) {
                mx[t] = cx[t * tw];
                mn[t] = cn[t * tw];
            }
        }
        for (; t < ntx; ++t) {
            uchar a = 0, b = 255;
            for (i64 x = t * tw; x < std::min<i64>(w, (t + 1) * tw); ++x) {
                a = std::max(a, cx[x]);
                b = std::min(b, cn[x]);
            }
            mx[t] = a;
            mn[t] = b;
        }
    };
    // The source columns the window samples: only those are computed.
    std::vector<int> need;
    {
        std::vector<char> used(static_cast<std::size_t>(W), 0);
        for (int i = p.w0; i < p.w1; ++i) {
            const int c = CoveredIndex(SourcePos(i, p.X, W, p.Wn), W);
            if (c >= 0) used[static_cast<std::size_t>(c)] = 1;
        }
        for (int x = 0; x < W; ++x)
            if (used[static_cast<std::size_t>(x)]) need.push_back(x);
    }
    std::vector<i64> tileOf(need.size());
    for (std::size_t j = 0; j < need.size(); ++j) tileOf[j] = need[j] / tw;
    // Per sampled row: column sums over the box's rows (exact in 32 bits
    // while rows * 255 < 2^32), then each needed column's box sum from them.
    auto rowOf = [&](int sy, std::vector<uchar>& scratch, int& cached) -> const uchar* {
        if (cached == sy) return scratch.data();
        scratch.resize(static_cast<std::size_t>(W));
        const int r0 = std::max(0, sy - tvh), r1 = std::min(H - 1, sy + tvh);
        const int rows = r1 - r0 + 1;
        const i64 y0 = (sy / th) * th, y1 = std::min<i64>(H, y0 + th);
        // Column extremes, then the tile extremes (left uninitialised: written whole).
        const std::unique_ptr<uchar[]> ext(new uchar[static_cast<std::size_t>(2 * W + 2 * ntx)]);
        uchar* const cx = ext.get();
        uchar* const cn = cx + W;
        uchar* const mx = cn + W;
        uchar* const mn = mx + ntx;
        auto fill = [&](auto zero) {
            using Acc = decltype(zero);
            const int w = W;
            if constexpr (std::is_same_v<Acc, std::uint32_t>) {
                if (floatDiv) {
                    // Vector lanes: the column sums, then the box means of
                    // every column whose box is not cut by the image's sides
                    // (both written whole, so left uninitialised here).
                    const std::unique_ptr<std::uint32_t[]> cs(new std::uint32_t[static_cast<std::size_t>(w)]);
                    const std::unique_ptr<uchar[]> means(new uchar[static_cast<std::size_t>(w)]);
                    std::uint32_t* c = cs.get();
                    const uchar* mean = means.get();
                    simd::Dispatch<ColumnSumsExtremesKernel>(in, static_cast<i64>(w), r0, r1, y0, y1, c, cx, cn);
                    tileExtremes(cx, cn, mx, mn);
                    const int a = tvw, b = std::max(tvw, w - tvw);
                    const float den = static_cast<float>(rows) * static_cast<float>(2 * tvw + 1);
                    simd::Dispatch<BoxMeanKernel>(c, a, b, tvw, den, means.get());
                    // Locals: a byte store may alias anything, which would
                    // reload the vectors' sizes and data for every column.
                    const int* nd = need.data();
                    const i64* tiles = tileOf.data();
                    const std::size_t nn = need.size();
                    uchar* out = scratch.data();
                    for (std::size_t j = 0; j < nn; ++j) {
                        const int x = nd[j];
                        i64 m;
                        if (x >= a && x < b) {
                            m = mean[x];
                        } else {
                            const int x0 = std::max(0, x - tvw), x1 = std::min(W - 1, x + tvw);
                            i64 box = 0;
                            for (int k = x0; k <= x1; ++k) box += static_cast<i64>(c[k]);
                            const int cols = x1 - x0 + 1;
                            m = static_cast<uchar>(static_cast<int>(static_cast<float>(static_cast<std::int32_t>(box)) /
                                                                    (static_cast<float>(rows) * static_cast<float>(cols))));
                        }
                        // Without a branch: the choice follows the data.
                        const i64 d = mx[tiles[j]], e = mn[tiles[j]];
                        const i64 takeD = -static_cast<i64>(d - m > m - e);
                        out[x] = static_cast<uchar>((d & takeD) | (e & ~takeD));
                    }
                    return;
                }
            }
            simd::Dispatch<ColumnExtremesKernel>(in, static_cast<i64>(w), y0, y1, cx, cn);
            tileExtremes(cx, cn, mx, mn);
            std::vector<Acc> cs(static_cast<std::size_t>(w), zero);
            Acc* c = cs.data();
            for (int r = r0; r <= r1; ++r) {
                const uchar* row = in + static_cast<i64>(r) * w;
                for (int x = 0; x < w; ++x) c[x] += row[x];
            }
            for (const int x : need) {
                const int x0 = std::max(0, x - tvw), x1 = std::min(W - 1, x + tvw);
                i64 box = 0;
                for (int k = x0; k <= x1; ++k) box += static_cast<i64>(c[k]);
                const int cols = x1 - x0 + 1;
                int q;
                if (floatDiv)
                    q = static_cast<int>(static_cast<float>(static_cast<std::int32_t>(box)) /
                                         (static_cast<float>(rows) * static_cast<float>(cols)));
                else
                    q = static_cast<int>(static_cast<double>(box) / static_cast<double>(rows * cols));
                const i64 m = static_cast<uchar>(q);
                const uchar d = mx[x / tw], e = mn[x / tw];
                scratch[static_cast<std::size_t>(x)] = (d - m > m - e) ? d : e;
            }
        };
        if (rows < (i64{1} << 32) / 256)
            fill(std::uint32_t{0});
        else
            fill(i64{0});
        cached = sy;
        return scratch.data();
    };
    // Each sampled row costs its box's column sums and its tile's column
    // extremes over the whole width.
    const i64 rowWork = static_cast<i64>(std::min(H, 2 * tvh + 1)) * W + th * W + (p.w1 - p.w0);
    SampleRows<uchar, true, true, uchar>(rowOf, W, H, Out.data, Out.W, p, val0, SameValue{}, rowWork);
    return true;
}

} // namespace

template <ScalingElement T>
bool MiseAEchelle(const F2DTModel<T>& In, F2DTModel<T>& Out, int X, int Y, int Wn, int Hn, int w0, int w1, int h0,
                  int h1, std::type_identity_t<T> val0)
{
    const Placement p = NormalisePlacement(In.W, In.H, Out.W, Out.H, X, Y, Wn, Hn, w0, w1, h0, h1);
    SampleWindow<T, true, true>(In.data, In.W, In.W, In.H, Out.data, Out.W, p, val0);
    return true;
}

template <ScalingElement T>
bool MiseAEchelleSuperQualityReduction(const F2DTModel<T>& In, F2DTModel<T>& Out, int X, int Y, int Wn, int Hn,
                                       int w0, int w1, int h0, int h1, std::type_identity_t<T> val0)
{
    return QualityReduction<T>(In, Out, X, Y, Wn, Hn, w0, w1, h0, h1, val0,
                               [&In](F2DTModel<T>& D, F2DTModel<T>& E, int rx, int ry) {
                                   DilationBox<T>(In, D, rx, ry);
                                   ErosionBox<T>(In, E, rx, ry);
                               },
                               true);
}

bool oldMiseAEchelleSuperQualityReduction(const F2DTModel<uchar>& In, F2DTModel<uchar>& Out, int X, int Y, int Wn,
                                          int Hn, int w0, int w1, int h0, int h1, uchar val0)
{
    return QualityReduction<uchar>(In, Out, X, Y, Wn, Hn, w0, w1, h0, h1, val0,
                                   [&In](F2DTModel<uchar>& D, F2DTModel<uchar>& E, int rx, int ry) {
                                       PseudoDilatationBoxFilter(In, D, 6, rx, ry);
                                       PseudoErosionBoxFilter(In, E, 6, rx, ry);
                                   });
}

bool MiseAEchelleWithoutInit(const F2DTModel<uchar>& In, F2DTModel<uchar>& Out, int X, int Y, int Wn, int Hn, int w0,
                             int w1, int h0, int h1)
{
    const Placement p = NormalisePlacement(In.W, In.H, Out.W, Out.H, X, Y, Wn, Hn, w0, w1, h0, h1);
    SampleWindow<uchar, false, false>(In.data, In.Wstride, In.W, In.H, Out.data, Out.Wstride, p, 0);
    return true;
}

namespace detail {

bool MiseAEchelleRealPart(const F2DTModel<CompX>& In, F2DTModel<double>& Out, int X, int Y, int Wn, int Hn, int w0,
                          int w1, int h0, int h1, double val0)
{
    const Placement p = NormalisePlacement(In.W, In.H, Out.W, Out.H, X, Y, Wn, Hn, w0, w1, h0, h1);
    SampleWindow<double, true, true>(In.data, In.W, In.W, In.H, Out.data, Out.W, p, val0,
                                     [](const CompX& c) { return c.re; });
    return true;
}

} // namespace detail

bool MiseAEchelleAspectRatio(const F2DTModel<uchar>& In, F2DTModel<uchar>& Out)
{
    const int W = In.W, H = In.H, Wo = Out.W, Ho = Out.H;
    int Wn = Wo, Hn = Ho, X = 0, Y = 0;
    if (W != H) {
        const double fx = static_cast<double>(W) / Wo, fy = static_cast<double>(H) / Ho;
        if (W > H) {
            Hn = TruncToInt(H / fx);
            Y = static_cast<int>((static_cast<i64>(Ho) - Hn) / 2);
        } else {
            Wn = TruncToInt(W / fy);
            X = static_cast<int>((static_cast<i64>(Wo) - Wn) / 2);
        }
    }
    if (Wo <= 0 || Ho <= 0) return true;
    std::fill(Out.data, Out.data + static_cast<i64>(Wo) * Ho, uchar(0));
    const Placement p{X, Y, Wn, Hn, 0, Wo, 0, Ho};
    SampleWindow<uchar, false, false>(In.data, W, W, H, Out.data, Wo, p, 0);
    return true;
}

bool MiseAEchelle(const F3DTModel<uchar>& In, F3DTModel<uchar>& Out)
{
    const int W = In.GetW(), H = In.GetH(), Z = In.GetZ();
    const int Wo = Out.GetW(), Ho = Out.GetH(), Zo = Out.GetZ();
    if (Wo <= 0 || Ho <= 0 || Zo <= 0) return true;
    if (W <= 0 || H <= 0 || Z <= 0) {
        std::fill(Out.data, Out.data + static_cast<i64>(Wo) * Ho * Zo, uchar(0));
        return true;
    }
    // Index along one axis: trunc((d * size) / scaled), kept inside the source.
    auto table = [](int n, int size, int scaled) {
        std::vector<i64> t(static_cast<std::size_t>(n));
        for (int d = 0; d < n; ++d) {
            const double v = (static_cast<double>(d) * size) / scaled;
            t[d] = std::clamp<i64>(static_cast<i64>(v), 0, size - 1);
        }
        return t;
    };
    const std::vector<i64> xs = table(Wo, W, Wo), ys = table(Ho, H, Ho), zs = table(Zo, Z, Zo);
    for (int z = 0; z < Zo; ++z)
        for (int y = 0; y < Ho; ++y) {
            const uchar* r = In.data + (zs[z] * H + ys[y]) * W;
            uchar* o = Out.data + (static_cast<i64>(z) * Ho + y) * Wo;
            for (int x = 0; x < Wo; ++x) o[x] = r[xs[x]];
        }
    return true;
}

void FacteurAspectRatio(const F3DTModel<uchar>& In, const F3DTModel<uchar>& Out, int& Wn, int& Hn, int& Zn, int& X,
                        int& Y, int& ZZ)
{
    const int W = In.GetW(), H = In.GetH(), Z = In.GetZ();
    const int OW = Out.GetW(), OH = Out.GetH(), OZ = Out.GetZ();
    auto half = [](int o, int n) { return static_cast<int>((static_cast<i64>(o) - n) / 2); };
    Wn = OW;
    Hn = OH;
    Zn = OZ;
    X = Y = ZZ = 0;
    if (W == H && H == Z) return;
    const double fx = static_cast<double>(W) / OW, fy = static_cast<double>(H) / OH, fz = static_cast<double>(Z) / OZ;
    Wn = TruncToInt(W / fz);
    X = half(OW, Wn);
    Hn = TruncToInt(H / fz);
    Y = half(OH, Hn);
    if (W >= H && W >= Z) {
        Wn = OW;
        X = 0;
        Hn = TruncToInt(H / fx);
        Y = half(OH, Hn);
        Zn = TruncToInt(Z / fx);
        ZZ = half(OZ, Zn);
    }
    if (H >= W && H >= Z) {
        Hn = OH;
        Y = 0;
        Wn = TruncToInt(W / fy);
        X = half(OW, Wn);
        Zn = TruncToInt(Z / fy);
        ZZ = half(OZ, Zn);
    }
}

bool Crop(const F2DTModel<uchar>& In, F2DTModel<uchar>& Out, int posX, int posY)
{
    const int W = In.W, H = In.H, Wo = Out.W, Ho = Out.H;
    for (int y = 0; y < Ho; ++y) std::fill(Out[y], Out[y] + std::max(Wo, 0), uchar(0));
    const i64 ya = std::clamp<i64>(-static_cast<i64>(posY), 0, Ho), yb = std::clamp<i64>(H - static_cast<i64>(posY), 0, Ho);
    const i64 xa = std::clamp<i64>(-static_cast<i64>(posX), 0, Wo), xb = std::clamp<i64>(W - static_cast<i64>(posX), 0, Wo);
    if (xa >= xb) return true;
    for (i64 y = ya; y < yb; ++y) {
        const uchar* src = In[static_cast<int>(y + posY)] + (xa + posX);
        std::memcpy(Out[static_cast<int>(y)] + xa, src, static_cast<std::size_t>(xb - xa));
    }
    return true;
}

bool Extract(const F2DTModel<uchar>& In, F2DTModel<uchar>& Out, int x0, int y0, int x1, int y1, int x2, int y2, int x3,
             int y3)
{
    const int W = In.W, H = In.H, Wo = Out.W, Ho = Out.H;
    for (int j = 0; j < Ho; ++j) {
        const double t = static_cast<double>(j) / Ho;
        const double Lx = IPL(x0, x2, t), Ly = IPL(y0, y2, t);
        const double Rx = IPL(x1, x3, t), Ry = IPL(y1, y3, t);
        uchar* o = Out.data + static_cast<i64>(j) * Wo;
        for (int i = 0; i < Wo; ++i) {
            const double s = static_cast<double>(i) / Wo;
            const double Px = IPL(Lx, Rx, s), Py = IPL(Ly, Ry, s);
            const int sx = CoveredIndex(Px, W), sy = CoveredIndex(Py, H);
            o[i] = (sx >= 0 && sy >= 0) ? In.data[static_cast<i64>(sy) * W + sx] : uchar(0);
        }
    }
    return true;
}

template bool MiseAEchelle<uchar>(const F2DTModel<uchar>&, F2DTModel<uchar>&, int, int, int, int, int, int, int, int,
                                  uchar);
template bool MiseAEchelle<int>(const F2DTModel<int>&, F2DTModel<int>&, int, int, int, int, int, int, int, int, int);
template bool MiseAEchelle<float>(const F2DTModel<float>&, F2DTModel<float>&, int, int, int, int, int, int, int, int,
                                  float);
template bool MiseAEchelle<double>(const F2DTModel<double>&, F2DTModel<double>&, int, int, int, int, int, int, int, int,
                                   double);
template bool MiseAEchelleSuperQualityReduction<uchar>(const F2DTModel<uchar>&, F2DTModel<uchar>&, int, int, int, int,
                                                       int, int, int, int, uchar);
template bool MiseAEchelleSuperQualityReduction<int>(const F2DTModel<int>&, F2DTModel<int>&, int, int, int, int, int,
                                                     int, int, int, int);
template bool MiseAEchelleSuperQualityReduction<float>(const F2DTModel<float>&, F2DTModel<float>&, int, int, int, int,
                                                       int, int, int, int, float);
template bool MiseAEchelleSuperQualityReduction<double>(const F2DTModel<double>&, F2DTModel<double>&, int, int, int,
                                                        int, int, int, int, int, double);

} // namespace lumen
