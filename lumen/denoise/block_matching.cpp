// Block matching of the collaborative filter and the band spectra.
#include "lumen/denoise/detail/block_matching.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "lumen/core/detail/simd.hpp"
#include "lumen/denoise/detail/transforms.hpp"

namespace lumen::detail {

namespace {

LUMEN_SIMD_KERNELS_BEGIN

// colsum[p] = sum over the N rows of (a - b)^2 in column p, rows in order.
// Columns go B bytes of lanes at a time in registers; Nc > 0 fixes N at
// compile time so that the rows unroll.
template <int B, int Nc>
LUMEN_SIMD_INLINE void ColumnSums(const float* __restrict a, const float* __restrict b, int W, int N, int plo, int phi,
                                  float* __restrict colsum)
{
    using V = simd::Vec<float, B>;
    constexpr int L = simd::Lanes<float, B>;
    const int n = Nc > 0 ? Nc : N;
    int p = plo;
    for (; p + 2 * L <= phi; p += 2 * L) {
        V acc0 = simd::Splat<V>(0.0f), acc1 = acc0;
        for (int i = 0; i < n; ++i) {
            const float* ar = a + static_cast<std::ptrdiff_t>(i) * W + p;
            const float* br = b + static_cast<std::ptrdiff_t>(i) * W + p;
            const V d0 = simd::Load<V>(ar) - simd::Load<V>(br);
            const V d1 = simd::Load<V>(ar + L) - simd::Load<V>(br + L);
            acc0 += d0 * d0;
            acc1 += d1 * d1;
        }
        simd::Store(colsum + p, acc0);
        simd::Store(colsum + p + L, acc1);
    }
    for (; p < phi; ++p) {
        float acc = 0.0f;
        for (int i = 0; i < n; ++i) {
            const float d = a[static_cast<std::ptrdiff_t>(i) * W + p] - b[static_cast<std::ptrdiff_t>(i) * W + p];
            acc += d * d;
        }
        colsum[p] = acc;
    }
}

// rowsum[x] = colsum[x] + colsum[x + 1] + ... + colsum[x + N - 1] for x in
// [xlo, xhi), added in that order, B bytes of lanes at a time.
template <int B, int Nc>
LUMEN_SIMD_INLINE void BlockSums(const float* __restrict colsum, int N, int xlo, int xhi, float* __restrict rowsum)
{
    using V = simd::Vec<float, B>;
    constexpr int L = simd::Lanes<float, B>;
    const int n = Nc > 0 ? Nc : N;
    int x = xlo;
    for (; x + L <= xhi; x += L) {
        V acc = simd::Load<V>(colsum + x);
        for (int j = 1; j < n; ++j) acc += simd::Load<V>(colsum + x + j);
        simd::Store(rowsum + x, acc);
    }
    for (; x < xhi; ++x) {
        float acc = colsum[x];
        for (int j = 1; j < n; ++j) acc += colsum[x + j];
        rowsum[x] = acc;
    }
}

LUMEN_SIMD_KERNELS_END

} // namespace

int SelectMatches(const float* dist, int yr, int xr, const MatchSettings& s, BlockPos* out,
                  std::vector<std::pair<float, int>>& cand, const BlockPos* hint, int nhint)
{
    return SelectMatchesInline(dist, yr, xr, s, out, cand, hint, nhint);
}

namespace {

// The distances of one row of references to every offset of their windows.
// Column sums cover only the pixel columns the references and their windows
// use, so a tile of references costs in proportion to its own width.
struct MatchKernel {
    template <int B>
    static void Run(const float* image, int W, int H, int yr, const std::vector<int>& xs, const MatchSettings& s,
                    MatchRow& out, MatchScratch& scratch)
    {
        const int N = s.N, h = s.window / 2, nOff = s.window * s.window;
        const int Wp = W - N + 1, Hp = H - N + 1;
        const int nx = static_cast<int>(xs.size());
        const int xmin = xs.front(), xmax = xs.back();
        // Every offset is written: +infinity where no block lies (beyond the
        // image's edges).
        constexpr float inf = std::numeric_limits<float>::infinity();
        scratch.dist.resize(static_cast<std::size_t>(nx) * nOff);
        float* dist = scratch.dist.data();
        scratch.colsum.resize(static_cast<std::size_t>(2) * W);
        float* colsum = scratch.colsum.data();
        float* rowsum = colsum + W;
        for (int dy = -h; dy <= h; ++dy) {
            const int yc = yr + dy;
            if (yc < 0 || yc >= Hp) {
                for (int r = 0; r < nx; ++r)
                    std::fill_n(dist + static_cast<std::size_t>(r) * nOff + (dy + h) * s.window, s.window, inf);
                continue;
            }
            for (int dx = -h; dx <= h; ++dx) {
                // Reference columns x whose candidate x + dx lies in the image.
                const int xlo = std::max(xmin, -dx), xhi = std::min(xmax + 1, Wp - dx);
                const int o = (dy + h) * s.window + dx + h;
                if (xlo >= xhi) {
                    for (int r = 0; r < nx; ++r) dist[static_cast<std::size_t>(r) * nOff + o] = inf;
                    continue;
                }
                const int plo = xlo, phi = xhi + N - 1;  // pixel columns used
                const float* a = image + static_cast<std::ptrdiff_t>(yr) * W;
                const float* b = image + static_cast<std::ptrdiff_t>(yc) * W + dx;
                switch (N) {
                case 8: ColumnSums<B, 8>(a, b, W, N, plo, phi, colsum); break;
                case 11: ColumnSums<B, 11>(a, b, W, N, plo, phi, colsum); break;
                case 12: ColumnSums<B, 12>(a, b, W, N, plo, phi, colsum); break;
                default: ColumnSums<B, 0>(a, b, W, N, plo, phi, colsum); break;
                }
                // Block sums at every column (vectorised along the row; the
                // same additions, in the same order, as one block at a time),
                // then taken at the references.
                switch (N) {
                case 8: BlockSums<B, 8>(colsum, N, xlo, xhi, rowsum); break;
                case 11: BlockSums<B, 11>(colsum, N, xlo, xhi, rowsum); break;
                case 12: BlockSums<B, 12>(colsum, N, xlo, xhi, rowsum); break;
                default: BlockSums<B, 0>(colsum, N, xlo, xhi, rowsum); break;
                }
                for (int r = 0; r < nx; ++r) {
                    const int x = xs[static_cast<std::size_t>(r)];
                    dist[static_cast<std::size_t>(r) * nOff + o] = x < xlo || x >= xhi ? inf : rowsum[x];
                }
            }
        }
        // Each reference's search starts from the group of the one to its left.
        for (int r = 0; r < nx; ++r) {
            const BlockPos* prev = r > 0 ? out.pos.data() + static_cast<std::size_t>(r - 1) * s.maxBlocks : nullptr;
            out.count[static_cast<std::size_t>(r)] =
                SelectMatchesInline(dist + static_cast<std::size_t>(r) * nOff, yr, xs[static_cast<std::size_t>(r)], s,
                                    out.pos.data() + static_cast<std::size_t>(r) * s.maxBlocks, scratch.cand, prev,
                                    r > 0 ? out.count[static_cast<std::size_t>(r - 1)] : 0);
        }
    }
};

// The horizontal pass of a window's block spectra, shared by the two spectra
// kernels: tmp[u][r][x] = sum_j C[u][j] I[y0 + r][x0 + x + j] for the prow
// pixel rows read, in that order of additions.
LUMEN_SIMD_INLINE void HorizontalPass(const float* image, int W, const float* C, int N, int y0, int prow, int x0, int cols,
                                      float* tmp)
{
    for (int r = 0; r < prow; ++r) {
        const float* src = image + static_cast<std::ptrdiff_t>(y0 + r) * W + x0;
        for (int u = 0; u < N; ++u) {
            float* dst = tmp + (static_cast<std::size_t>(u) * prow + r) * cols;
            for (int x = 0; x < cols; ++x) dst[x] = 0.0f;
            for (int j = 0; j < N; ++j) {
                const float c = C[u * N + j];
                const float* sp = src + j;
                for (int x = 0; x < cols; ++x) dst[x] += c * sp[x];
            }
        }
    }
}

LUMEN_SIMD_KERNELS_BEGIN

// In-register transposes of L x L floats (L the lanes of a register): log2(L)
// rounds of interleaving rows i and i + L/2. Only moves values.
#if defined(__clang__) || (defined(__GNUC__) && __GNUC__ >= 12)
#define LUMEN_HAS_SHUFFLEVECTOR 1
constexpr int InterleaveIndex(int L, int t, bool high) { return (t % 2 ? L : 0) + (high ? L / 2 : 0) + t / 2; }

template <class V, int L, std::size_t... I>
LUMEN_SIMD_INLINE void Interleave(const V& a, const V& b, V& low, V& high, std::index_sequence<I...>)
{
    low = __builtin_shufflevector(a, b, InterleaveIndex(L, static_cast<int>(I), false)...);
    high = __builtin_shufflevector(a, b, InterleaveIndex(L, static_cast<int>(I), true)...);
}

template <int B>
LUMEN_SIMD_INLINE void TransposeSquare(simd::Vec<float, B>* rows)
{
    using V = simd::Vec<float, B>;
    constexpr int L = simd::Lanes<float, B>;
    for (int round = 1; round < L; round *= 2) {
        V out[L];
        for (int i = 0; i < L / 2; ++i)
            Interleave<V, L>(rows[i], rows[i + L / 2], out[2 * i], out[2 * i + 1], std::make_index_sequence<L>{});
        for (int i = 0; i < L; ++i) rows[i] = out[i];
    }
}
#endif

LUMEN_SIMD_KERNELS_END

// Spectra of the block positions of a window of rows and columns (see TileSpectra).
struct SpectraKernel {
    template <int B>
    static void Run(const float* image, int W, const float* C, int N, int y0, int rows, int x0, int cols,
                    std::vector<float>& planes, std::vector<float>& tmp)
    {
        const int prow = rows + N - 1;  // pixel rows read
        const std::size_t plane = static_cast<std::size_t>(rows) * cols;
        tmp.resize(static_cast<std::size_t>(N) * prow * cols);
        planes.resize(static_cast<std::size_t>(N) * N * plane);
        HorizontalPass(image, W, C, N, y0, prow, x0, cols, tmp.data());
        // Vertical pass: plane (v, u)[y][x] = sum_i C[v][i] tmp[u][y + i][x]
        for (int v = 0; v < N; ++v)
            for (int u = 0; u < N; ++u)
                for (int y = 0; y < rows; ++y) {
                    float* dst = planes.data() + static_cast<std::size_t>(v * N + u) * plane + static_cast<std::size_t>(y) * cols;
                    for (int x = 0; x < cols; ++x) dst[x] = 0.0f;
                    for (int i = 0; i < N; ++i) {
                        const float c = C[v * N + i];
                        const float* sp = tmp.data() + (static_cast<std::size_t>(u) * prow + y + i) * cols;
                        for (int x = 0; x < cols; ++x) dst[x] += c * sp[x];
                    }
                }
    }
};

// Spectra of the block positions of a window of rows and columns, stored
// block by block (see TileSpectraBlocks). The horizontal pass is as in
// SpectraKernel; the vertical pass takes kChunk block columns at a time, all
// coefficients of those blocks in a small buffer, then writes them block by
// block (and plane by plane when asked), so that no table of the whole
// window's planes is written and read again. The sums are the same, in the
// same order, as SpectraKernel's.
LUMEN_SIMD_KERNELS_BEGIN

struct SpectraBlocksKernel {
    static constexpr int kChunk = 16;

    // dst[q * K + k] = local[k * kChunk + q] for the w blocks q of a chunk:
    // L x L squares transposed in registers. local holds whole squares of
    // rows past K.
    template <int B>
    LUMEN_SIMD_INLINE static void WriteBlocks(const float* local, int K, int w, float* dst)
    {
#if defined(LUMEN_HAS_SHUFFLEVECTOR)
        using V = simd::Vec<float, B>;
        constexpr int L = simd::Lanes<float, B>;
        static_assert(kChunk % L == 0, "a chunk holds whole squares");
        for (int k0 = 0; k0 < K; k0 += L) {
            const int nk = std::min(L, K - k0);
            for (int q0 = 0; q0 < w; q0 += L) {
                V rows[L];
                for (int i = 0; i < L; ++i) rows[i] = simd::Load<V>(local + static_cast<std::size_t>(k0 + i) * kChunk + q0);
                TransposeSquare<B>(rows);
                const int nq = std::min(L, w - q0);
                for (int i = 0; i < nq; ++i) {
                    float* d = dst + static_cast<std::size_t>(q0 + i) * K + k0;
                    if (nk == L) {
                        simd::Store(d, rows[i]);
                    } else {
                        float lane[L];
                        simd::Store(lane, rows[i]);
                        for (int j = 0; j < nk; ++j) d[j] = lane[j];
                    }
                }
            }
        }
#else
        for (int q = 0; q < w; ++q)
            for (int k = 0; k < K; ++k) dst[static_cast<std::size_t>(q) * K + k] = local[k * kChunk + q];
#endif
    }

    template <int B, int Nc>
    LUMEN_SIMD_INLINE static void Vertical(const float* C, int N, int rows, int cols, int prow, const float* tmp, float* blocks,
                         float* planes, float thr, float* local)
    {
        const int n = Nc > 0 ? Nc : N;
        const int K = n * n;
        const std::size_t plane = static_cast<std::size_t>(rows) * cols;
        for (int y = 0; y < rows; ++y)
            for (int x0 = 0; x0 < cols; x0 += kChunk) {
                const int w = std::min(kChunk, cols - x0);
                for (int u = 0; u < n; ++u) {
                    // tmp rows hold kChunk floats of padding, so the last chunk reads past the row safely.
                    const float* sp = tmp + (static_cast<std::size_t>(u) * prow + y) * cols + x0;
                    for (int v = 0; v < n; ++v) {
                        float acc[kChunk] = {};
                        for (int i = 0; i < n; ++i) {
                            const float c = C[v * n + i];
                            const float* t = sp + static_cast<std::size_t>(i) * cols;
                            for (int q = 0; q < kChunk; ++q) acc[q] += c * t[q];
                        }
                        float* l = local + static_cast<std::size_t>(v * n + u) * kChunk;
                        for (int q = 0; q < kChunk; ++q) l[q] = acc[q];
                    }
                }
                float* dst = blocks + (static_cast<std::size_t>(y) * cols + x0) * K;
                WriteBlocks<B>(local, K, w, dst);
                if (planes && thr < 0.0f)
                    for (int k = 0; k < K; ++k) {
                        float* pl = planes + k * plane + static_cast<std::size_t>(y) * cols + x0;
                        for (int q = 0; q < w; ++q) pl[q] = local[k * kChunk + q];
                    }
                else if (planes)
                    for (int k = 0; k < K; ++k) {
                        float* pl = planes + k * plane + static_cast<std::size_t>(y) * cols + x0;
                        for (int q = 0; q < w; ++q) {
                            const float c = local[k * kChunk + q];
                            pl[q] = std::fabs(c) > thr ? c : 0.0f;
                        }
                    }
            }
    }

    template <int B>
    static void Run(const float* image, int W, const float* C, int N, int y0, int rows, int x0, int cols, float* blocks,
                    float* planes, float thr, std::vector<float>& tmp, std::vector<float>& local)
    {
        const int prow = rows + N - 1;  // pixel rows read
        const std::size_t need = static_cast<std::size_t>(N) * prow * cols + kChunk;
        if (tmp.size() < need) tmp.resize(need);
        // Whole squares of kChunk rows for the transposed write.
        const std::size_t localSize = (static_cast<std::size_t>(N) * N + kChunk) * kChunk;
        if (local.size() < localSize) local.resize(localSize);
        HorizontalPass(image, W, C, N, y0, prow, x0, cols, tmp.data());
        switch (N) {
        case 8: Vertical<B, 8>(C, N, rows, cols, prow, tmp.data(), blocks, planes, thr, local.data()); break;
        case 11: Vertical<B, 11>(C, N, rows, cols, prow, tmp.data(), blocks, planes, thr, local.data()); break;
        case 12: Vertical<B, 12>(C, N, rows, cols, prow, tmp.data(), blocks, planes, thr, local.data()); break;
        default: Vertical<B, 0>(C, N, rows, cols, prow, tmp.data(), blocks, planes, thr, local.data()); break;
        }
    }
};

LUMEN_SIMD_KERNELS_END

} // namespace

void TileSpectraBlocks(const float* image, int W, const float* C, int N, int y0, int rows, int x0, int cols,
                       float* blocks, float* planes, std::vector<float>& tmp, std::vector<float>& local,
                       float planeThreshold)
{
    simd::Dispatch<SpectraBlocksKernel>(image, W, C, N, y0, rows, x0, cols, blocks, planes, planeThreshold, tmp, local);
}

void MatchBlocksPixels(const float* image, int W, int H, int yr, const std::vector<int>& xs,
                       const MatchSettings& s, MatchRow& out, MatchScratch& scratch)
{
    const int nx = static_cast<int>(xs.size());
    out.pos.resize(static_cast<std::size_t>(nx) * s.maxBlocks);
    out.count.resize(static_cast<std::size_t>(nx));
    if (nx == 0) return;
    simd::Dispatch<MatchKernel>(image, W, H, yr, xs, s, out, scratch);
}

void TileSpectra(const float* image, int W, const float* C, int N, int y0, int rows, int x0, int cols,
                 std::vector<float>& planes, std::vector<float>& tmp)
{
    simd::Dispatch<SpectraKernel>(image, W, C, N, y0, rows, x0, cols, planes, tmp);
}

void BandSpectra(const float* image, int W, const float* C, int N, int y0, int rows,
                 std::vector<float>& planes, std::vector<float>& tmp)
{
    TileSpectra(image, W, C, N, y0, rows, 0, W - N + 1, planes, tmp);
}

} // namespace lumen::detail
