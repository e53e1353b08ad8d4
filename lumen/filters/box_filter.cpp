#include "lumen/filters/box_filter.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>
#include <vector>

#include "lumen/filters/detail/box_means.hpp"

#include "lumen/core/detail/parallel.hpp"
#include "lumen/core/detail/simd.hpp"

// GCC's x86 builtins for the widenings of the 8-bit integral kernel (they
// are expanded in the kernel's own target, unlike the intrinsics' wrappers).
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__clang__)
#define LUMEN_BOX_INTRINSICS 1
#else
#define LUMEN_BOX_INTRINSICS 0
#endif

namespace lumen {

namespace {

using i64 = std::int64_t;

// ------------------------------------------------------------ integral image

// The double recurrence R(y,x) = ((A(y,x) + R(y,x-1)) + R(y-1,x)) - R(y-1,x-1)
// over a source read through get(y, x), for rows [y, y + n) with y >= 1 and
// 1 <= n <= kWave; row(y) gives the storage of integral row y (row y-1 must
// be done). kWave rows are handled together along a diagonal wavefront (row
// y+k lags k columns behind row y), which keeps kWave independent addition
// chains in flight (each step of a chain is three dependent additions); every
// element is still computed by the same expression from the same operands,
// so the result is the one of the plain row-by-row loop. A(y, x) is read
// exactly once, just before R(y, x) is written, which lets R share its
// storage with a double source.
constexpr int kWave = 8;

template <class Get, class Row>
void IntegralRows(Get get, Row row, int W, int y, int n)
{
    if (n < kWave) {
        for (int k = 0; k < n; ++k) {
            const double* up = row(y + k - 1);
            double* r = row(y + k);
            r[0] = up[0] + get(y + k, 0);
            for (int x = 1; x < W; ++x) r[x] = ((get(y + k, x) + r[x - 1]) + up[x]) - up[x - 1];
        }
        return;
    }
    double* r[kWave + 1];
    for (int k = 0; k <= kWave; ++k) r[k] = row(y - 1 + k);
    for (int k = 0; k < kWave; ++k) r[k + 1][0] = r[k][0] + get(y + k, 0);

    auto cell = [&](int k, int x) { r[k + 1][x] = ((get(y + k, x) + r[k + 1][x - 1]) + r[k][x]) - r[k][x - 1]; };
    auto checked = [&](int t) {
        for (int k = 0; k < kWave; ++k) {
            const int x = t - k;
            if (x >= 1 && x < W) cell(k, x);
        }
    };
    int t = 1;
    for (; t < kWave; ++t) checked(t);
    for (; t < W; ++t) {
        cell(0, t);
        cell(1, t - 1);
        cell(2, t - 2);
        cell(3, t - 3);
        cell(4, t - 4);
        cell(5, t - 5);
        cell(6, t - 6);
        cell(7, t - 7);
    }
    for (; t < W + kWave - 1; ++t) checked(t);
}

template <class Get>
void IntegralFirstRow(Get get, double* r, int W)
{
    r[0] = get(0, 0);
    for (int x = 1; x < W; ++x) r[x] = get(0, x) + r[x - 1];
}

template <class Get>
void IntegralRecurrence(Get get, double* R, int W, int H)
{
    auto row = [R, W](int y) { return R + static_cast<i64>(y) * W; };
    IntegralFirstRow(get, R, W);
    for (int y = 1; y < H; y += kWave) IntegralRows(get, row, W, y, std::min(kWave, H - y));
}

// The box means of a row away from its left and right edges, x in [a, b):
// every lane forms the same sum in the same order as one element alone.
LUMEN_SIMD_KERNELS_BEGIN
struct BoxMeanInnerKernel {
    template <int B>
    LUMEN_SIMD_INLINE static void Run(const double* s2, const double* s1, double* mean, int a, int b, int tvw,
                                      double count)
    {
        using V = simd::Vec<double, B>;
        constexpr int L = simd::Lanes<double, B>;
        const V c = simd::Splat<V>(count);
        const int d = tvw + 1;  // x - d and x + tvw are inside the row for x in [a, b)
        int x = a;
        if (s1) {
            for (; x + L <= b; x += L) {
                const V sum = ((simd::Load<V>(s2 + x + tvw) - simd::Load<V>(s2 + (x - d))) +
                               simd::Load<V>(s1 + (x - d))) -
                              simd::Load<V>(s1 + x + tvw);
                simd::Store(mean + x, sum / c);
            }
            for (; x < b; ++x) mean[x] = (((s2[x + tvw] - s2[x - d]) + s1[x - d]) - s1[x + tvw]) / count;
        } else {
            for (; x + L <= b; x += L)
                simd::Store(mean + x, (simd::Load<V>(s2 + x + tvw) - simd::Load<V>(s2 + (x - d))) / c);
            for (; x < b; ++x) mean[x] = (s2[x + tvw] - s2[x - d]) / count;
        }
    }
};
LUMEN_SIMD_KERNELS_END

// Row y of the box mean from integral rows s2 (row y2, the last row of the
// box) and s1 (the row just above the box, or null when the box starts at
// row 0); `rows` is the number of image rows the box covers.
void BoxMeanRow(const double* s2, const double* s1, int W, int rows, int tvw, double* mean)
{
    auto edge = [&](int x) {
        const int x2 = std::min(x + tvw, W - 1);
        const int x1 = x - tvw - 1;
        double sum = s2[x2];
        if (x1 >= 0) {
            sum = sum - s2[x1];
            if (s1) sum = s1[x1] + sum;
        }
        if (s1) sum = sum - s1[x2];
        const int left = x1 >= 0 ? x1 : -1;
        const int count = rows * (x2 - left);
        mean[x] = sum / static_cast<double>(count);
    };

    const int a = std::min(W, tvw + 1);  // x < a: the box starts at column 0
    const int b = std::max(a, W - tvw);  // x >= b: the box ends at column W-1
    for (int x = 0; x < a; ++x) edge(x);
    const double count = static_cast<double>(rows * (2 * tvw + 1));
    simd::Dispatch<BoxMeanInnerKernel>(s2, s1, mean, a, b, tvw, count);
    for (int x = b; x < W; ++x) edge(x);
}

// Box means of the image read through get(y, x), one row at a time in row
// order, handed to sink(y, means). The integral image is computed row by row
// as the rows are needed, into a ring that holds the 2*tvh + 2 rows a box
// spans (plus the rows computed ahead), so its values are those of the full
// table while its memory stays small for small boxes. Half-sizes must be
// normalised (0 <= tvw < W, 0 <= tvh < H).
//
// This stays on one thread: the recurrence is one chain from the first row to
// the last, and handing its rows to a second thread for the means cost more
// in cache traffic between the cores than it saved (measured on 2 cores).
//
// Where the time goes (perf, 4096 x 4096 float, half-size 10, one thread):
// about 85% in the recurrence (IntegralRows), 15% in the vector box means and
// the conversion. Each element of the recurrence is three dependent double
// additions (about 12 cycles); the 8-row wavefront keeps 8 chains in flight,
// so it cannot go below about 1.5 cycles per pixel on one core. In
// bench/peers_bench (machine shared, load average about 10) this gave 0.93 to
// 1.00 of cv::boxFilter at OpenCV's two threads and 0.82 to 1.06 at one
// thread: OpenCV's separable running sums (a different order of additions)
// split over rows, which this order of additions forbids. Vectorising along
// the wavefront's diagonal needs the input and the table skewed (a transpose
// in and out), which costs about what it saves. Pipelining 8-row bands
// between threads (band k + 1 trailing band k by a block of columns, units
// handed out in order, the same additions) was built and measured: at load 3
// on 2 processors it took 22.5 ms against 26.8 ms on one thread, but at load
// 4.4 it took 200 to 460 ms against 24 ms, since every hand-over waits for
// the other thread to be scheduled again; it is not used. Since large output
// blocks take large pages (lumen/core/memory.hpp), this one-thread loop
// takes 23 to 25 ms at 4096 x 4096, half-size 10, against 28 to 37 ms for
// cv::boxFilter at its two threads on the same loaded machine.
template <class Get, class Sink>
void StreamBoxMean(Get get, int W, int H, int tvw, int tvh, Sink sink)
{
    const int ringRows = static_cast<int>(std::min<i64>(H, 2 * static_cast<i64>(tvh) + 2 + kWave));
    std::vector<double> ring(static_cast<std::size_t>(ringRows) * static_cast<std::size_t>(W));
    auto row = [&ring, ringRows, W](int y) { return ring.data() + static_cast<i64>(y % ringRows) * W; };
    std::vector<double> mean(static_cast<std::size_t>(W));

    int done = 0;  // integral rows computed so far
    for (int y = 0; y < H; ++y) {
        const int y2 = std::min(y + tvh, H - 1);
        while (done <= y2) {
            if (done == 0) {
                IntegralFirstRow(get, row(0), W);
                done = 1;
            } else {
                const int n = std::min(kWave, H - done);
                IntegralRows(get, row, W, done, n);
                done += n;
            }
        }
        const int y1 = y - tvh - 1;
        const int rows = y2 - (y1 >= 0 ? y1 : -1);
        BoxMeanRow(row(y2), y1 >= 0 ? row(y1) : nullptr, W, rows, tvw, mean.data());
        sink(y, static_cast<const double*>(mean.data()));
    }
}

LUMEN_SIMD_KERNELS_BEGIN
// Stores a vector of B bytes at p; with `stream`, past the caches (p aligned
// to B bytes): for an output far larger than the caches, which is not read
// again soon, this saves reading each line in before it is written.
template <int B, class V>
LUMEN_SIMD_INLINE void StoreOut(double* p, const V& v, bool stream)
{
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__clang__)
    if (stream) {
        if constexpr (B == 64)
            __builtin_ia32_movntpd512(p, v);
        else if constexpr (B == 32)
            __builtin_ia32_movntpd256(p, v);
        else
            __builtin_ia32_movntpd(p, v);
        return;
    }
#else
    (void)stream;
#endif
    simd::Store(p, v);
}

// The widenings below in one instruction each where the path has one (GCC
// 12 splits a vector conversion of two steps, or of 64 bytes, into pieces).
// L bytes at p as L 32-bit lanes, into v.
template <int B, class V>
LUMEN_SIMD_INLINE void Widen(const unsigned char* p, V& v)
{
#if LUMEN_BOX_INTRINSICS
    using Bytes = simd::Vec<char, 16>;
    if constexpr (B == 64) {
        v = __builtin_ia32_pmovzxbd512_mask(simd::Load<Bytes>(p), simd::Splat<V>(0), static_cast<unsigned short>(0xffff));
        return;
    } else if constexpr (B == 32) {
        Bytes b = simd::Splat<Bytes>(char(0));
        std::memcpy(&b, p, 8);
        v = __builtin_ia32_pmovzxbd256(b);
        return;
    }
#endif
    using Narrow = simd::Vec<unsigned char, B / 4>;
    using Shorts = simd::Vec<unsigned short, B / 2>;
    v = __builtin_convertvector(__builtin_convertvector(simd::Load<Narrow>(p), Shorts), V);
}

// The low and high halves of v (32-bit lanes) as doubles.
template <int B, class V, class D>
LUMEN_SIMD_INLINE void ToDoubles(const V& v, D& lo, D& hi)
{
    using Half = simd::Vec<std::int32_t, B / 2>;
    Half l, h;
    std::memcpy(&l, &v, sizeof l);
    std::memcpy(&h, reinterpret_cast<const char*>(&v) + sizeof l, sizeof h);
#if LUMEN_BOX_INTRINSICS
    if constexpr (B == 64) {
        lo = __builtin_ia32_cvtdq2pd512_mask(l, simd::Splat<D>(0.0), static_cast<unsigned char>(0xff));
        hi = __builtin_ia32_cvtdq2pd512_mask(h, simd::Splat<D>(0.0), static_cast<unsigned char>(0xff));
        return;
    } else if constexpr (B == 32) {
        lo = __builtin_ia32_cvtdq2pd256(l);
        hi = __builtin_ia32_cvtdq2pd256(h);
        return;
    }
#endif
    lo = __builtin_convertvector(l, D);
    hi = __builtin_convertvector(h, D);
}

// Integral rows [y0, y1) of an 8-bit image into R: for each row,
// acc[x] += row[0] + ... + row[x] (acc is the integral row above, kept in the
// cache; for row 0 it starts at zero), and R's row is acc. The running sums are formed a vector at a time
// in 32 bits (each lane adds the lanes before it in log2(lanes) shifted
// steps, then the total of the vectors before), which is exact while
// W * 255 < 2^31; every value is an integer below 2^53, so the double
// addition is exact too and the result is that of the scalar loop. The
// elements before the first one whose address in `out` is aligned to the
// vector are done one at a time, so that the vector stores can stream.
struct IntegralRow8Kernel {
    template <int B>
    LUMEN_SIMD_INLINE static void Run(const unsigned char* in, double* acc, double* R, int W, i64 y0, i64 y1,
                                      bool stream)
    {
#if !defined(__clang__)
        using V = simd::Vec<std::int32_t, B>;
        using D = simd::Vec<double, B>;
        constexpr int L = simd::Lanes<std::int32_t, B>;
        constexpr int LD = simd::Lanes<double, B>;
        V shift[5];
        V last;
        for (int i = 0; i < L; ++i) {
            for (int j = 0; (1 << j) < L; ++j) shift[j][i] = i >= (1 << j) ? L + i - (1 << j) : 0;
            last[i] = L - 1;
        }
        const V zero = simd::Splat<V>(0);
#endif
        for (i64 y = y0; y < y1; ++y) {
            const unsigned char* row = in + y * W;
            double* out = R + y * W;
            const bool first = y == 0;
            int x = 0;
            std::int32_t p = 0;
            auto scalar = [&](int end) {
                for (; x < end; ++x) {
                    p += row[x];
                    const double a = first ? static_cast<double>(p) : acc[x] + static_cast<double>(p);
                    acc[x] = a;
                    out[x] = a;
                }
            };
#if !defined(__clang__)
            const bool streamRow = stream && reinterpret_cast<std::uintptr_t>(out) % sizeof(double) == 0;
            if (streamRow)
                scalar(std::min(W, static_cast<int>(((B - reinterpret_cast<std::uintptr_t>(out) % B) % B) / sizeof(double))));
            V carry = simd::Splat<V>(p);
            for (; x + L <= W; x += L) {
                V v;
                Widen<B>(row + x, v);
                for (int j = 0; (1 << j) < L; ++j) v += __builtin_shuffle(zero, v, shift[j]);
                v += carry;
                carry = __builtin_shuffle(v, last);
                D a, b;
                ToDoubles<B>(v, a, b);
                if (!first) {
                    a = simd::Load<D>(acc + x) + a;
                    b = simd::Load<D>(acc + x + LD) + b;
                }
                simd::Store(acc + x, a);
                simd::Store(acc + x + LD, b);
                StoreOut<B>(out + x, a, streamRow);
                StoreOut<B>(out + x + LD, b, streamRow);
            }
            p = carry[0];
#else
            (void)stream;
#endif
            scalar(W);
        }
    }
};

// Column sums of `rows` rows of an 8-bit image W wide: sum[x] += row[x] for
// each row, in 32 bits (exact while rows * 255 < 2^32).
struct ColumnSums8Kernel {
    template <int B>
    LUMEN_SIMD_INLINE static void Run(const unsigned char* in, int W, i64 rows, std::uint32_t* sum)
    {
        using V = simd::Vec<std::int32_t, B>;
        constexpr int L = simd::Lanes<std::int32_t, B>;
        for (i64 y = 0; y < rows; ++y) {
            const unsigned char* row = in + y * W;
            int x = 0;
            for (; x + L <= W; x += L) {
                V v;
                Widen<B>(row + x, v);
                simd::Store(sum + x, simd::Load<V>(sum + x) + v);
            }
            for (; x < W; ++x) sum[x] += row[x];
        }
    }
};
LUMEN_SIMD_KERNELS_END

// Integral image of an integer image whose sums are all exact in double
// precision: each element is the exact sum, so the order in which it is
// formed cannot change it, and every value is the exact integer the double
// recurrence gives. Pieces of rows run on several threads. A first pass
// writes, in the last row of each piece but the last, the integral of that
// piece's rows alone (column totals of its running row sums); adding those
// rows down the pieces makes each the true integral row. A second pass then
// fills each piece from the integral row just above it: each row is its
// running row sum plus the row above, which is kept in the cache (the output
// goes past the caches when it is much larger than them).
//
// Where the time goes (4096 x 4096 8-bit, perf and timing, 2 processors of
// an AMD EPYC virtual machine shared with other work): the 128 MB of double
// output. Before, GCC 12 had split the vector widenings (bytes to 32-bit
// lanes, 32-bit lanes to doubles) into byte-by-byte inserts and 128-bit
// pieces, and the column totals ran as scalar 64-bit sums; both now take one
// instruction per vector. Storing 128 MB takes 5.5 to 6.2 ms on one core here
// (memset or streamed stores alone), 3.1 to 3.5 ms on both; cv::integral to
// 64F, on one thread, writes its 134 MB in 5.7 to 6.0 ms at best. Medians of
// 40 calls taken in turn with cv::integral (load average 2.7 to 4.8):
// 2 threads 5.1 to 8.5 ms, 1 thread 5.9 to 7.3 ms, cv::integral 6.0 to
// 7.2 ms, so 0.85 to 1.17 of OpenCV (1.2 to 1.85 before). The goal of 0.8
// (about 4.7 ms) needs both processors streaming at once, which this shared
// machine seldom gave. Splitting the rows in two (the caller from the top, a
// joining worker from a cut, after summing the columns above it) avoided the
// first pass but let a worker held up by the system keep half the work; it
// was dropped.
template <class T>
void IntegralExact(const T* in, double* R, int W, int H)
{
    const i64 grain = detail::RowGrain(W);
    const int pieces = detail::PieceCount(H, grain);
    const bool wake = detail::WorthWaking(H, grain);
    auto first = [&](int b) { return static_cast<i64>(H) * b / pieces; };
    if (pieces > 1) {
        detail::ParallelBands(H, pieces, [&](int b, i64 y0, i64 y1) {
            if (b == pieces - 1) return;
            std::vector<i64> t(static_cast<std::size_t>(W), 0);
            if constexpr (std::is_same_v<T, unsigned char>) {
                std::vector<std::uint32_t> sum(static_cast<std::size_t>(W), 0);
                constexpr i64 kRows = (i64(1) << 32) / 256;  // rows whose sums fit 32 bits
                for (i64 y = y0; y < y1; y += kRows) {
                    simd::Dispatch<ColumnSums8Kernel>(in + y * W, W, std::min(kRows, y1 - y), sum.data());
                    for (int x = 0; x < W; ++x) t[x] += sum[x];
                    std::fill(sum.begin(), sum.end(), 0u);
                }
            } else {
                for (i64 y = y0; y < y1; ++y) {
                    const T* row = in + y * W;
                    for (int x = 0; x < W; ++x) t[x] += row[x];
                }
            }
            double* out = R + (y1 - 1) * W;
            i64 p = 0;
            for (int x = 0; x < W; ++x) {
                p += t[x];
                out[x] = static_cast<double>(p);
            }
        }, wake);
        for (int b = 1; b + 1 < pieces; ++b) {
            const double* up = R + (first(b) - 1) * W;
            double* out = R + (first(b + 1) - 1) * W;
            for (int x = 0; x < W; ++x) out[x] = up[x] + out[x];
        }
    }
    constexpr i64 kStreamBytes = i64(64) << 20;
    const bool stream = static_cast<i64>(W) * H * static_cast<i64>(sizeof(double)) >= kStreamBytes;
    detail::ParallelBands(H, pieces, [&](int b, i64 y0, i64 y1) {
        // The last row of a piece but the last is already done.
        const i64 end = b == pieces - 1 ? y1 : y1 - 1;
        std::vector<double> acc(static_cast<std::size_t>(W));
        if (y0 > 0) std::memcpy(acc.data(), R + (y0 - 1) * W, static_cast<std::size_t>(W) * sizeof(double));
        i64 y = y0;
        if constexpr (std::is_same_v<T, unsigned char>) {
            if (static_cast<i64>(W) * 255 < (i64(1) << 31)) {
                simd::Dispatch<IntegralRow8Kernel>(in, acc.data(), R, W, y0, end, stream);
                y = end;
            }
        }
        for (; y < end; ++y) {
            const T* row = in + y * W;
            double* out = R + y * W;
            i64 p = 0;
            for (int x = 0; x < W; ++x) {
                p += row[x];
                const double a = y == 0 ? static_cast<double>(p) : acc[x] + static_cast<double>(p);
                acc[x] = a;
                out[x] = a;
            }
        }
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__clang__)
        if (stream) __builtin_ia32_sfence();  // the streamed stores are seen before the call returns
#endif
    }, wake);
}

// True when every partial sum of the recurrence, and every combination of
// four of them in the box mean, is an integer below 2^53 in magnitude.
bool IntSumsExact(const int* in, i64 n)
{
    i64 maxabs = 0;
    for (i64 i = 0; i < n; ++i) {
        const i64 v = in[i] < 0 ? -static_cast<i64>(in[i]) : static_cast<i64>(in[i]);
        maxabs = std::max(maxabs, v);
    }
    if (maxabs == 0 || n == 0) return true;
    constexpr i64 limit = i64(1) << 53;
    return maxabs <= limit / (3 * n);
}

template <class T>
bool IntegralImageImpl(const F2DTModel<T>& I, F2DTModel<double>& R)
{
    const int W = I.W, H = I.H;
    if (R.W != W || R.H != H) Resize(R, W, H);  // never true when R is I
    if (W <= 0 || H <= 0) return true;
    const T* in = I.data;
    if constexpr (std::is_same_v<T, unsigned char>) {
        IntegralExact(in, R.data, W, H);
    } else if constexpr (std::is_same_v<T, int>) {
        if (IntSumsExact(in, static_cast<i64>(W) * H))
            IntegralExact(in, R.data, W, H);
        else
            IntegralRecurrence([in, W](int y, int x) { return static_cast<double>(in[static_cast<i64>(y) * W + x]); },
                               R.data, W, H);
    } else {
        IntegralRecurrence([in, W](int y, int x) { return static_cast<double>(in[static_cast<i64>(y) * W + x]); },
                           R.data, W, H);
    }
    return true;
}

// ------------------------------------------------------------ box mean

void NormaliseHalfSizes(int W, int H, int& tvw, int& tvh)
{
    if (tvh < 0) tvh = 0;
    if (tvw < 0) tvw = 0;
    if (tvh >= H) tvh = H - 1;
    if (tvw >= W) tvw = W - 1;
    // Only an empty image leaves a negative value here.
    if (tvh < 0) tvh = 0;
    if (tvw < 0) tvw = 0;
}

int MeanToInt(double m)
{
    if (m != m) return 0;
    if (m >= 2147483647.0) return std::numeric_limits<int>::max();
    if (m <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(m);
}

template <class T>
T MeanTo(double m)
{
    if constexpr (std::is_same_v<T, double>)
        return m;
    else if constexpr (std::is_same_v<T, float>)
        return static_cast<float>(m);
    else if constexpr (std::is_same_v<T, int>)
        return MeanToInt(m);
    else
        return static_cast<unsigned char>(static_cast<unsigned>(MeanToInt(m)));
}

// Box mean through the double integral image, for any element type.
template <class T>
void BoxFilterViaIntegral(const F2DTModel<T>& I, F2DTModel<T>& R, int tvw, int tvh)
{
    const int W = I.W, H = I.H;
    F2DTModel<T> copy;
    const T* in = I.data;
    if (&I == &R) {  // the input is read while the output is written
        copy = I;
        in = copy.data;
    }
    detail::ResizeOutput(R, W, H);
    T* out = R.data;
    StreamBoxMean([in, W](int y, int x) { return static_cast<double>(in[static_cast<i64>(y) * W + x]); }, W, H, tvw,
                  tvh, [out, W](int y, const double* mean) {
                      T* o = out + static_cast<i64>(y) * W;
                      for (int x = 0; x < W; ++x) o[x] = MeanTo<T>(mean[x]);
                  });
}

// Inclusive running sums of n 32-bit values, modulo 2^32: a vector of lanes
// at a time, each lane adding the ones before it in log2(lanes) shifted steps,
// then the carry of the vectors before. Modulo 2^32 any order of the
// additions gives the same sums.
LUMEN_SIMD_KERNELS_BEGIN
template <int B>
LUMEN_SIMD_INLINE void PrefixSum32(const std::int32_t* c, std::uint32_t* q, i64 n)
{
    i64 k = 0;
#if defined(__clang__)
    // Clang builds take the baseline path only (see the vector layer).
    using V = simd::Vec<std::uint32_t, 16>;
    const V zero = {0, 0, 0, 0};
    V carry = zero;
    for (; k + 4 <= n; k += 4) {
        V v = simd::Load<V>(c + k);
        v += __builtin_shufflevector(zero, v, 0, 4, 5, 6);
        v += __builtin_shufflevector(zero, v, 0, 1, 4, 5);
        v += carry;
        simd::Store(q + k, v);
        carry = __builtin_shufflevector(v, v, 3, 3, 3, 3);
    }
#else
    using V = simd::Vec<std::uint32_t, B>;
    constexpr int L = simd::Lanes<std::uint32_t, B>;
    // shift[j]: lane i takes lane i - 2^j of the vector, or 0 (lane 0 of zero).
    V shift[5];
    V last;
    for (int i = 0; i < L; ++i) {
        for (int j = 0; (1 << j) < L; ++j)
            shift[j][i] = i >= (1 << j) ? static_cast<std::uint32_t>(L + i - (1 << j)) : 0u;
        last[i] = L - 1;
    }
    const V zero = simd::Splat<V>(0u);
    V carry = zero;
    for (; k + L <= n; k += L) {
        V v = simd::Load<V>(c + k);
        for (int j = 0; (1 << j) < L; ++j) v += __builtin_shuffle(zero, v, shift[j]);
        v += carry;
        simd::Store(q + k, v);
        carry = __builtin_shuffle(v, last);
    }
#endif
    std::uint32_t s = k > 0 ? q[k - 1] : 0;
    for (; k < n; ++k) {
        s += static_cast<std::uint32_t>(c[k]);
        q[k] = s;
    }
}

// Box mean of an integer image by exact running sums: a column sum per x over
// the rows of the box, updated by one row in and one row out, and along the
// row the difference of two running sums of the column sums (or a sliding
// sum, for 64-bit sums). The sums are
// the exact integers that the double integral image would also hold (callers
// make sure of that), and the quotient truncated toward zero is the same
// whether it is formed in double or, when sum + count < 2^24, in float: a
// correctly rounded quotient of such integers never reaches the next integer.
// Rows [y0, y1) of the output; the column sums start from the rows of row
// y0's box, so that bands of rows can run on their own.
template <class In, class Acc, bool FloatDiv>
struct BoxMeanExactKernel {
template <int B>
LUMEN_SIMD_INLINE static void Run(const In* in, In* out, int W, int H, int tvw, int tvh, int y0, int y1)
{
    const i64 off = static_cast<i64>(tvw) + 1;
    // Column sums padded with zeros on both sides, so that the sliding sum
    // needs no edge tests.
    std::vector<Acc> cp(static_cast<std::size_t>(W + 2 * off), Acc(0));
    Acc* col = cp.data() + off;
    std::vector<Acc> box(static_cast<std::size_t>(W));
    std::vector<std::uint32_t> prefix(std::is_same_v<Acc, std::int32_t> ? cp.size() : 0);
    std::vector<int> cx(static_cast<std::size_t>(W));
    std::vector<float> cxf(static_cast<std::size_t>(W));
    for (int x = 0; x < W; ++x) {
        cx[x] = std::min(x + tvw, W - 1) - std::max(x - tvw - 1, -1);
        cxf[x] = static_cast<float>(cx[x]);
    }

    for (int r = std::max(0, y0 - tvh); r <= std::min(y0 + tvh, H - 1); ++r) {
        const In* row = in + static_cast<i64>(r) * W;
        for (int x = 0; x < W; ++x) col[x] += static_cast<Acc>(row[x]);
    }

    for (int y = y0; y < y1; ++y) {
        if (y > y0) {
            const int add = y + tvh, sub = y - tvh - 1;
            if (add < H && sub >= 0) {
                const In* ra = in + static_cast<i64>(add) * W;
                const In* rs = in + static_cast<i64>(sub) * W;
                for (int x = 0; x < W; ++x) col[x] += static_cast<Acc>(ra[x]) - static_cast<Acc>(rs[x]);
            } else if (add < H) {
                const In* ra = in + static_cast<i64>(add) * W;
                for (int x = 0; x < W; ++x) col[x] += static_cast<Acc>(ra[x]);
            } else if (sub >= 0) {
                const In* rs = in + static_cast<i64>(sub) * W;
                for (int x = 0; x < W; ++x) col[x] -= static_cast<Acc>(rs[x]);
            }
        }
        const int ry = std::min(y + tvh, H - 1) - std::max(y - tvh - 1, -1);

        if constexpr (std::is_same_v<Acc, std::int32_t>) {
            // Box sums as differences of running sums over the padded column
            // sums; modulo 2^32 the differences are exact, as every box sum
            // is below 2^31.
            PrefixSum32<B>(cp.data(), prefix.data(), static_cast<i64>(cp.size()));
            const std::uint32_t* q = prefix.data();
            const i64 span = 2 * static_cast<i64>(tvw) + 1;
            if constexpr (!FloatDiv)
                for (int x = 0; x < W; ++x) box[x] = static_cast<std::int32_t>(q[x + span] - q[x]);
        } else {
            Acc s = 0;
            for (int x = 0; x <= tvw; ++x) s += col[x];
            for (int x = 0; x < W; ++x) {
                box[x] = s;
                s += col[x + tvw + 1] - col[x - tvw];
            }
        }

        In* o = out + static_cast<i64>(y) * W;
        if constexpr (FloatDiv) {
            static_assert(std::is_same_v<Acc, std::int32_t>);
            const float fry = static_cast<float>(ry);
            const std::uint32_t* p = prefix.data();
            const i64 span = 2 * static_cast<i64>(tvw) + 1;
            for (int x = 0; x < W; ++x) {
                const std::int32_t b = static_cast<std::int32_t>(p[x + span] - p[x]);
                const float q = static_cast<float>(b) / (fry * cxf[x]);
                o[x] = static_cast<In>(static_cast<int>(q));
            }
        } else {
            for (int x = 0; x < W; ++x) {
                const double q = static_cast<double>(box[x]) / static_cast<double>(ry * cx[x]);
                o[x] = static_cast<In>(static_cast<int>(q));
            }
        }
    }
}
};
LUMEN_SIMD_KERNELS_END

// The exact box mean in bands of rows on several threads.
template <class In, class Acc, bool FloatDiv>
void BoxMeanExact(const In* in, In* out, int W, int H, int tvw, int tvh)
{
    // Each piece of rows first sums the 2 * tvh + 1 rows of its first box:
    // pieces of at least twice that keep the extra work small.
    const i64 grain = std::max<i64>(detail::RowGrain(W), 2 * (2 * static_cast<i64>(tvh) + 1));
    detail::ParallelFor(H, grain, [&](i64 y0, i64 y1) {
        simd::Dispatch<BoxMeanExactKernel<In, Acc, FloatDiv>>(in, out, W, H, tvw, tvh, static_cast<int>(y0),
                                                              static_cast<int>(y1));
    });
}

template <class T>
bool BoxFilterImpl(const F2DTModel<T>& I, F2DTModel<T>& R, int tvw, int tvh)
{
    const int W = I.W, H = I.H;
    NormaliseHalfSizes(W, H, tvw, tvh);
    if (W <= 0 || H <= 0) {
        Resize(R, W, H);
        return true;
    }
    if constexpr (std::is_same_v<T, unsigned char> || std::is_same_v<T, int>) {
        bool exact = true;
        if constexpr (std::is_same_v<T, int>) exact = IntSumsExact(I.data, static_cast<i64>(W) * H);
        if (exact) {
            F2DTModel<T> copy;
            const F2DTModel<T>* src = &I;
            if (&I == &R) {
                copy = I;
                src = &copy;
            }
            detail::ResizeOutput(R, W, H);
            const i64 area = static_cast<i64>(std::min(H, 2 * tvh + 1)) * std::min(W, 2 * tvw + 1);
            if constexpr (std::is_same_v<T, unsigned char>) {
                if (area < 65536)
                    BoxMeanExact<T, std::int32_t, true>(src->data, R.data, W, H, tvw, tvh);
                else if (area * 255 < (i64(1) << 31))
                    BoxMeanExact<T, std::int32_t, false>(src->data, R.data, W, H, tvw, tvh);
                else
                    BoxMeanExact<T, i64, false>(src->data, R.data, W, H, tvw, tvh);
            } else {
                BoxMeanExact<T, i64, false>(src->data, R.data, W, H, tvw, tvh);
            }
            return true;
        }
    }
    BoxFilterViaIntegral(I, R, tvw, tvh);
    return true;
}

} // namespace

namespace detail {

void TableBoxMeanRows(const F2DTModel<unsigned char>& I, const double* table, int tvw, int tvh,
                      const std::function<void(int, const double*)>& sink)
{
    const int W = I.W, H = I.H;
    if (W <= 0 || H <= 0) return;
    NormaliseHalfSizes(W, H, tvw, tvh);
    const unsigned char* in = I.data;
    StreamBoxMean([in, W, table](int y, int x) { return table[in[static_cast<i64>(y) * W + x]]; }, W, H, tvw, tvh,
                  [&sink](int y, const double* mean) { sink(y, mean); });
}

} // namespace detail

template <BoxFilterElement T>
bool IntegralImage(const F2DTModel<T>& I, F2DTModel<double>& R)
{
    return IntegralImageImpl(I, R);
}

template <BoxFilterElement T>
bool BoxFilter(const F2DTModel<T>& I, F2DTModel<T>& R, int tvw, int tvh)
{
    return BoxFilterImpl(I, R, tvw, tvh);
}

template <class T>
    requires std::same_as<T, double>
bool BoxFilter(const F2DTModel<T>& I, F2DTModel<T>& R, int tv)
{
    if (tv <= 0) tv = 1;
    if (tv >= I.W) tv = I.W - 1;
    if (tv >= I.H) tv = I.H - 1;
    return BoxFilterImpl(I, R, tv, tv);
}

template bool IntegralImage<double>(const F2DTModel<double>&, F2DTModel<double>&);
template bool IntegralImage<unsigned char>(const F2DTModel<unsigned char>&, F2DTModel<double>&);
template bool IntegralImage<int>(const F2DTModel<int>&, F2DTModel<double>&);
template bool IntegralImage<float>(const F2DTModel<float>&, F2DTModel<double>&);

template bool BoxFilter<double>(const F2DTModel<double>&, F2DTModel<double>&, int, int);
template bool BoxFilter<unsigned char>(const F2DTModel<unsigned char>&, F2DTModel<unsigned char>&, int, int);
template bool BoxFilter<int>(const F2DTModel<int>&, F2DTModel<int>&, int, int);
template bool BoxFilter<float>(const F2DTModel<float>&, F2DTModel<float>&, int, int);
template bool BoxFilter<double>(const F2DTModel<double>&, F2DTModel<double>&, int);

} // namespace lumen
