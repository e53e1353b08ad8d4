#include "lumen/filters/rank_morphology.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>
#include <vector>

#include "lumen/core/detail/parallel.hpp"
#include "lumen/core/detail/simd.hpp"

// Columns first, then rows; the two passes are independent 1-D filters over a
// window [i - before, i + after] with the identity of the extreme (the lowest
// value for a maximum) standing for everything outside the image.
//
// Columns: van Herk / Gil-Werman. The padded column is cut into blocks of k
// rows; the window starting at row j ends in the next block, so its extreme is
// the suffix extreme of j's block at j combined with the prefix extreme of the
// next block at j + k - 1: three whole-row vector operations per row, whatever
// k. Small windows (k <= 3) combine the rows directly, which is cheaper.
//
// Rows: in a row the van Herk scans run along the vector lanes, which does not
// vectorise, so windows of length 2, 4, 8 ... are built in place by doubling
// (each level one vector operation per pixel) and the window of length k is the
// extreme of two overlapping windows of the largest power of two <= k. Every
// step is an exact extreme of whole lanes, so any vector path and any split of
// the rows over threads give the same bits.

namespace lumen {

namespace {

using i64 = std::int64_t;

// What stands for the pixels outside the image: a value no sample can beat,
// and NaN for floating point, which Pick treats as absent.
template <class T, bool Max>
constexpr T Identity()
{
    if constexpr (std::is_floating_point_v<T>)
        return std::numeric_limits<T>::quiet_NaN();
    else
        return Max ? std::numeric_limits<T>::lowest() : std::numeric_limits<T>::max();
}

LUMEN_SIMD_KERNELS_BEGIN

// a = the extreme of a and b (scalars or vectors of T): b replaces a only
// when strictly beyond it, or when a is NaN. NaN thus never replaces a number,
// so the extreme skips NaN samples whatever the order of the comparisons, and
// is NaN only when every sample is. (In place, so that no vector is passed or
// returned by value.)
template <bool Max, class T, class V>
LUMEN_SIMD_INLINE void Pick(V& a, const V& b)
{
    if constexpr (std::is_floating_point_v<T>) {
        a = a == a ? a : b;  // a NaN gives way to b
    }
    if constexpr (Max)
        a = b > a ? b : a;
    else
        a = b < a ? b : a;
}

// out[i] = extreme(a[i], b[i]) for i < n. out may be a, and b may lie ahead of
// out in the same buffer: each vector is loaded before it is stored, in order.
template <bool Max, class T>
struct PairKernel {
    template <int B>
    LUMEN_SIMD_INLINE static void Run(const T* a, const T* b, T* out, i64 n)
    {
        using V = simd::Vec<T, B>;
        constexpr int L = simd::Lanes<T, B>;
        i64 i = 0;
        for (; i + L <= n; i += L) {
            V va = simd::Load<V>(a + i);
            const V vb = simd::Load<V>(b + i);
            Pick<Max, T>(va, vb);
            simd::Store(out + i, va);
        }
        for (; i < n; ++i) {
            T v = a[i];
            Pick<Max, T>(v, b[i]);
            out[i] = v;
        }
    }
};

// out[i] = extreme(a[i], b[i], c[i]) for i < n; out may be any of them.
template <bool Max, class T>
struct TripleKernel {
    template <int B>
    LUMEN_SIMD_INLINE static void Run(const T* a, const T* b, const T* c, T* out, i64 n)
    {
        using V = simd::Vec<T, B>;
        constexpr int L = simd::Lanes<T, B>;
        i64 i = 0;
        for (; i + L <= n; i += L) {
            V va = simd::Load<V>(a + i);
            const V vb = simd::Load<V>(b + i), vc = simd::Load<V>(c + i);
            Pick<Max, T>(va, vb);
            Pick<Max, T>(va, vc);
            simd::Store(out + i, va);
        }
        for (; i < n; ++i) {
            T v = a[i];
            Pick<Max, T>(v, b[i]);
            Pick<Max, T>(v, c[i]);
            out[i] = v;
        }
    }
};

LUMEN_SIMD_KERNELS_END

template <bool Max, class T>
void Pair(const T* a, const T* b, T* out, i64 n)
{
    simd::Dispatch<PairKernel<Max, T>>(a, b, out, n);
}

// One row held in ext[before, before + W), window [x - before, x - before + k - 1],
// k >= 2; ext holds W + k - 1 elements, its padding is filled here, and it is
// used as scratch.
template <bool Max, class T>
void FilterPadded(T* ext, T* out, int W, int k, int before)
{
    constexpr T id = Identity<T, Max>();
    const i64 N = static_cast<i64>(W) + k - 1;
    std::fill(ext, ext + before, id);
    std::fill(ext + before + W, ext + N, id);
    if (k == 2) {
        Pair<Max>(ext, ext + 1, out, W);
        return;
    }
    if (k <= 4) {
        simd::Dispatch<TripleKernel<Max, T>>(ext, ext + 1, ext + 2, out, static_cast<i64>(W));
        if (k == 4) Pair<Max>(out, ext + 3, out, W);
        return;
    }
    i64 len = N;  // ext[x] is the extreme of the p elements from x, for x < len
    int p = 1;
    while (2 * p <= k) {
        len -= p;
        Pair<Max>(ext, ext + p, ext, len);
        p *= 2;
    }
    Pair<Max>(ext, ext + (k - p), out, W);
}

// One row, window [x - before, x - before + k - 1]; ext holds W + k - 1 elements.
template <bool Max, class T>
void FilterRow(const T* in, T* out, int W, int k, int before, T* ext)
{
    if (k == 1) {
        if (out != in) std::copy(in, in + W, out);
        return;
    }
    // A copy with the padding, so that out may be in.
    std::copy(in, in + W, ext + before);
    FilterPadded<Max>(ext, out, W, k, before);
}

template <bool Max, class T>
void FilterRows(const T* in, T* out, int W, int H, int k, int before)
{
    detail::ParallelFor(H, detail::RowGrain(W), [&](i64 y0, i64 y1) {
        std::vector<T> ext(static_cast<std::size_t>(W) + k - 1);
        for (i64 y = y0; y < y1; ++y) FilterRow<Max>(in + y * W, out + y * W, W, k, before, ext.data());
    });
}

// Columns [c0, c0 + n) of every row, window [y - before, y - before + k - 1].
template <bool Max, class T>
void FilterColumnStrip(const T* in, T* out, int W, int H, int k, int before, i64 c0, i64 n, const T* idrow, T* hbuf,
                       T* gbuf, i64 ybegin = 0, i64 yend = -1, const std::function<void(i64)>& rowDone = {})
{
    if (yend < 0) yend = H;
    // Padded row j (row j - before of the image, or the identity outside).
    auto R = [&](i64 j) -> const T* {
        const i64 y = j - before;
        return y >= 0 && y < H ? in + y * W + c0 : idrow;
    };
    auto O = [&](i64 y) { return out + y * W + c0; };
    if (k == 1) {
        for (i64 y = 0; y < H; ++y) std::copy(R(y), R(y) + n, O(y));
        return;
    }
    if (k <= 3) {
        for (i64 y = 0; y < H; ++y) {
            if (k == 2) Pair<Max>(R(y), R(y + 1), O(y), n);
            else simd::Dispatch<TripleKernel<Max, T>>(R(y), R(y + 1), R(y + 2), O(y), n);
        }
        return;
    }
    auto Hrow = [&](int i) { return hbuf + static_cast<i64>(i) * n; };
    auto Grow = [&](int i) { return gbuf + static_cast<i64>(i) * n; };
    // Blocks may start anywhere (here at the first output row): the extreme is
    // exact for any cut, so row bands are independent.
    for (i64 b0 = ybegin; b0 < yend; b0 += k) {
        const int rows = static_cast<int>(std::min<i64>(k, yend - b0));  // outputs of this block
        // Suffix extremes of the block [b0, b0 + k).
        std::copy(R(b0 + k - 1), R(b0 + k - 1) + n, Hrow(k - 1));
        for (int i = k - 2; i >= 0; --i) Pair<Max>(Hrow(i + 1), R(b0 + i), Hrow(i), n);
        // Prefix extremes of the next block, as far as the outputs need.
        const i64 b1 = b0 + k;
        if (rows > 1) std::copy(R(b1), R(b1) + n, Grow(0));
        for (int i = 1; i < rows - 1; ++i) Pair<Max>(Grow(i - 1), R(b1 + i), Grow(i), n);
        std::copy(Hrow(0), Hrow(0) + n, O(b0));
        if (rowDone) rowDone(b0);
        for (int i = 1; i < rows; ++i) {
            Pair<Max>(Hrow(i), Grow(i - 1), O(b0 + i), n);
            if (rowDone) rowDone(b0 + i);
        }
    }
}

template <bool Max, class T>
void FilterColumns(const T* in, T* out, int W, int H, int k, int before)
{
    // Strips narrow enough for the 2k rows of scratch to stay in the cache.
    const i64 budget = i64{256} * 1024 / static_cast<i64>(sizeof(T));
    const i64 strip = std::clamp<i64>(budget / (2 * static_cast<i64>(k)) / 64 * 64, 64, std::max<i64>(W, 64));
    const i64 grain = std::max<i64>(64, 65536 / std::max(H, 1));
    detail::ParallelFor(W, grain, [&](i64 x0, i64 x1) {
        const i64 sw = std::min(strip, x1 - x0);
        std::vector<T> idrow(static_cast<std::size_t>(sw), Identity<T, Max>());
        std::vector<T> hbuf, gbuf;
        if (k > 3) {
            hbuf.resize(static_cast<std::size_t>(sw) * k);
            gbuf.resize(static_cast<std::size_t>(sw) * k);
        }
        for (i64 c = x0; c < x1; c += sw)
            FilterColumnStrip<Max>(in, out, W, H, k, before, c, std::min(sw, x1 - c), idrow.data(), hbuf.data(),
                                   gbuf.data());
    });
}

// The extreme over the rectangle into Out: columns from In into Out, then
// the rows of Out in place. `reflect` puts the extra pixel of an even size
// after the centre instead of before it.
template <bool Max, class T>
void Extreme(const F2DTModel<T>& In, F2DTModel<T>& Out, int width, int height, bool reflect)
{
    const int W = In.W, H = In.H;
    const int bx = reflect ? width - 1 - width / 2 : width / 2;
    const int by = reflect ? height - 1 - height / 2 : height / 2;
    F2DTModel<T> fresh;
    const bool own = Out.data == In.data || Out.W != W || Out.H != H;
    if (own) fresh = F2DTModel<T>(W, H);
    T* out = own ? fresh.data : Out.data;
    if (height <= 3) {
        // Short columns: each output row is made whole while it is in the
        // cache, its column extreme then its row extreme, rows split over the cores.
        const T* in = In.data;
        detail::ParallelFor(H, detail::RowGrain(W), [&](i64 y0, i64 y1) {
            std::vector<T> ext(static_cast<std::size_t>(W) + width - 1);
            std::vector<T> idrow(height > 1 ? static_cast<std::size_t>(W) : 0, Identity<T, Max>());
            auto R = [&](i64 j) -> const T* {
                const i64 y = j - by;
                return y >= 0 && y < H ? in + y * W : idrow.data();
            };
            for (i64 y = y0; y < y1; ++y) {
                T* o = out + y * W;
                // The column extreme goes straight into the padded row
                // buffer, which stays in the cache, and the row extreme from
                // there into the output.
                T* c = width == 1 ? o : ext.data() + bx;
                if (height == 1) std::copy(R(y), R(y) + W, c);
                else if (height == 2) Pair<Max>(R(y), R(y + 1), c, W);
                else simd::Dispatch<TripleKernel<Max, T>>(R(y), R(y + 1), R(y + 2), c, static_cast<i64>(W));
                if (width > 1) FilterPadded<Max>(ext.data(), o, W, width, bx);
            }
        });
    } else if (static_cast<i64>(W) * 2 * height * static_cast<i64>(sizeof(T)) <= i64{512} * 1024) {
        // Whole rows fit the scratch: bands of rows, each row's row extreme
        // taken as soon as its column extreme is done, while it is in the cache.
        const T* in = In.data;
        const i64 grain = std::max<i64>(detail::RowGrain(W), 4 * static_cast<i64>(height));
        detail::ParallelFor(H, grain, [&](i64 y0, i64 y1) {
            std::vector<T> idrow(static_cast<std::size_t>(W), Identity<T, Max>());
            std::vector<T> hbuf(static_cast<std::size_t>(W) * height), gbuf(static_cast<std::size_t>(W) * height);
            std::vector<T> ext(static_cast<std::size_t>(W) + width - 1);
            const std::function<void(i64)> rows = [&](i64 y) {
                FilterRow<Max>(out + y * W, out + y * W, W, width, bx, ext.data());
            };
            FilterColumnStrip<Max>(in, out, W, H, height, by, 0, W, idrow.data(), hbuf.data(), gbuf.data(), y0, y1,
                                   rows);
        });
    } else {
        FilterColumns<Max>(In.data, out, W, H, height, by);
        FilterRows<Max>(out, out, W, H, width, bx);
    }
    if (own) Out = std::move(fresh);
}

} // namespace

template <RankMorphologyElement T>
bool MaxFilter(const F2DTModel<T>& In, F2DTModel<T>& Out, int width, int height)
{
    if (width < 1 || height < 1) return false;
    Extreme<true>(In, Out, width, height, false);
    return true;
}

template <RankMorphologyElement T>
bool MinFilter(const F2DTModel<T>& In, F2DTModel<T>& Out, int width, int height)
{
    if (width < 1 || height < 1) return false;
    Extreme<false>(In, Out, width, height, false);
    return true;
}

template <RankMorphologyElement T>
bool OpeningFilter(const F2DTModel<T>& In, F2DTModel<T>& Out, int width, int height)
{
    if (width < 1 || height < 1) return false;
    F2DTModel<T> eroded(In.W, In.H);
    Extreme<false>(In, eroded, width, height, false);
    Extreme<true>(eroded, Out, width, height, true);
    return true;
}

template <RankMorphologyElement T>
bool ClosingFilter(const F2DTModel<T>& In, F2DTModel<T>& Out, int width, int height)
{
    if (width < 1 || height < 1) return false;
    F2DTModel<T> dilated(In.W, In.H);
    Extreme<true>(In, dilated, width, height, false);
    Extreme<false>(dilated, Out, width, height, true);
    return true;
}

#define LUMEN_RANK_MORPHOLOGY_INSTANTIATE(T)                                   \
    template bool MaxFilter<T>(const F2DTModel<T>&, F2DTModel<T>&, int, int);     \
    template bool MinFilter<T>(const F2DTModel<T>&, F2DTModel<T>&, int, int);     \
    template bool OpeningFilter<T>(const F2DTModel<T>&, F2DTModel<T>&, int, int); \
    template bool ClosingFilter<T>(const F2DTModel<T>&, F2DTModel<T>&, int, int);
LUMEN_RANK_MORPHOLOGY_INSTANTIATE(uchar)
LUMEN_RANK_MORPHOLOGY_INSTANTIATE(std::uint16_t)
LUMEN_RANK_MORPHOLOGY_INSTANTIATE(int)
LUMEN_RANK_MORPHOLOGY_INSTANTIATE(float)
LUMEN_RANK_MORPHOLOGY_INSTANTIATE(double)

} // namespace lumen
