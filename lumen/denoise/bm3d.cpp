// BM3D: block matching and collaborative filtering in two steps. Step 1
// groups blocks of the noisy image and hard-thresholds their 3-D spectra
// into a basic estimate; step 2 groups blocks of the basic estimate and
// applies the empirical Wiener shrinkage it gives to the noisy groups.
//
// Each step works through fixed tiles of reference blocks. A tile computes
// the 2-D spectra of every block its search windows reach once, matches,
// filters and aggregates into its own sums; the sums are added into the
// estimate in tile order, a few tiles at a time, and the weights are kept only
// for the rows later tiles still reach. Memory thus grows with the image's
// width, not its area, and neither the thread count nor the number of tiles
// in flight changes a bit of the result.
#include "lumen/denoise/bm3d.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <limits>
#include <exception>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "lumen/core/detail/parallel.hpp"
#include "lumen/core/memory.hpp"
#include "lumen/core/detail/simd.hpp"
#include "lumen/core/threads.hpp"
#include "lumen/denoise/detail/block_matching.hpp"
#include "lumen/denoise/detail/bm3d_run.hpp"
#include "lumen/denoise/detail/clipping.hpp"
#include "lumen/denoise/detail/transforms.hpp"

namespace lumen {

namespace {

using detail::BlockPos;

// Parameters of one step.
struct StepSettings {
    int N1;          // block size
    int N2;          // most blocks per group
    int step;        // distance between reference blocks
    int window;      // search window
    float tau;       // matching threshold on the distance divided by N1^2
    float lambda2D;  // prefiltering threshold of the matching distance (x sigma), 0 for none
    float lambda3D;  // hard threshold of the group spectra (x sigma)
    float beta;      // Kaiser window shape
};

struct Profile {
    StepSettings hard, wiener;
};

Profile ChooseProfile(Bm3dProfile profile, float sigma)
{
    const bool high = sigma > 40.0f;
    Profile p;
    if (!high) {
        p.hard = {8, 16, 3, 39, 2500.0f, 0.0f, 2.7f, 2.0f};
        p.wiener = {8, 32, 3, 39, 400.0f, 0.0f, 0.0f, 2.0f};
    } else {
        p.hard = {12, 16, 4, 39, 5000.0f, 2.0f, 2.8f, 2.0f};
        p.wiener = {11, 32, 6, 39, 3500.0f, 0.0f, 0.0f, 2.0f};
    }
    if (profile == Bm3dProfile::Fast) {
        p.hard.N2 = 8;
        p.hard.step = 6;
        p.hard.window = 25;
        p.wiener.N2 = 16;
        p.wiener.step = high ? 6 : 5;
        p.wiener.window = 25;
    }
    return p;
}

// Reference positions along one axis: every `step`, and the last position so
// that every pixel lies in some reference block.
std::vector<int> ReferencePositions(int n, int step)
{
    std::vector<int> v;
    for (int p = 0; p < n; p += step) v.push_back(p);
    if (v.back() != n - 1) v.push_back(n - 1);
    return v;
}

int LargestPowerOfTwo(int n)
{
    int p = 1;
    while (p * 2 <= n) p *= 2;
    return p;
}

// The references of one step are processed in tiles of about
// kTilePixelRows x kTilePixelCols pixels of reference positions. The tiling
// depends on the step's parameters alone, never on the thread count or on how
// many tiles are held at once, so neither changes a bit of the result.
constexpr int kTilePixelRows = 96;
constexpr int kTilePixelCols = 128;
constexpr int kTilesPerThread = 8;

// References ys[r0 .. r1) x xs[c0 .. c1), and the block positions (inclusive
// bounds) their search windows reach.
struct Tile {
    int r0 = 0, r1 = 0, c0 = 0, c1 = 0;
    int sy0 = 0, sy1 = 0, sx0 = 0, sx1 = 0;
};

// A tile's weighted sums of block estimates and of their weights over pixel
// rows y0 .. y0+rows-1 and columns x0 .. x0+cols-1, per channel.
struct TileOut {
    int y0 = 0, x0 = 0, rows = 0, cols = 0;
    std::vector<std::vector<float>> num, den;
};

// Everything a step needs, shared read-only by the tiles.
struct StepInput {
    int W = 0, H = 0, C = 1;
    std::vector<const float*> noisy;  // per channel
    std::vector<const float*> basic;  // per channel, step 2 only
    std::vector<float> sigma;         // per channel
    StepSettings st{};
    float distanceScale = 1.0f;       // (data range / 255)^2: the matching thresholds are set for 0..255
    bool wiener = false;
    std::vector<int> ys, xs;          // reference positions
    std::size_t maxPlane = 0;         // most block positions a tile's search windows reach
    std::size_t maxOut = 0;           // most pixels a tile's sums cover
    std::vector<float> dct, kaiser;
};

// Work space of floats that is written before it is read: allocated without
// clearing, so that a table of many megabytes costs no pass of zeros. Sized
// for the largest tile of a step and only grown, so that later tiles
// neither allocate nor clear it again. Large tables ask the system for huge
// pages where it offers them on request: one page fault per 2 MB instead of
// one per 4 KB.
class FloatBuffer {
public:
    FloatBuffer() = default;
    FloatBuffer(const FloatBuffer&) = delete;
    FloatBuffer& operator=(const FloatBuffer&) = delete;
    FloatBuffer(FloatBuffer&& o) noexcept { Swap(o); }
    FloatBuffer& operator=(FloatBuffer&& o) noexcept
    {
        Swap(o);
        return *this;
    }
    ~FloatBuffer() { std::free(p_); }

    float* data() { return p_; }
    const float* data() const { return p_; }
    std::size_t size() const { return n_; }
    // Makes the buffer hold at least n elements (old contents are lost).
    void GrowTo(std::size_t n)
    {
        if (n_ >= n) return;
        std::free(p_);
        p_ = nullptr;
        n_ = 0;
        const std::size_t bytes = n * sizeof(float);
        void* p = nullptr;
        // Large tables start on a large-page boundary and ask for large pages.
        constexpr std::size_t kHuge = std::size_t(2) << 20;
        if (bytes >= 2 * kHuge) {
            const std::size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
            p = std::aligned_alloc(kHuge, rounded);
            if (p != nullptr) AdviseLargePages(p, rounded);
        }
        if (p == nullptr) p = std::malloc(bytes);
        if (p == nullptr) throw std::bad_alloc();
        p_ = static_cast<float*>(p);
        n_ = n;
    }

private:
    void Swap(FloatBuffer& o) noexcept
    {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
    }

    float* p_ = nullptr;
    std::size_t n_ = 0;
};

struct TileScratch {
    // Per channel, block by block (K coefficients each): the noisy image's
    // spectra, and in step 2 the basic estimate's. Step 1 with the prefiltered
    // matching keeps channel 0's noisy spectra plane by plane in specB[0], so
    // that step 2 reuses the memory.
    std::vector<FloatBuffer> specN, specB;
    std::vector<float> local;                      // work space of the spectra
    std::vector<float> tmp, energy, group, block, blockTmp, dot, coef;
    std::vector<int> xs, support;
    detail::MatchRow match;
    detail::MatchScratch ms;
};

std::vector<Tile> MakeTiles(const StepInput& in)
{
    const int N = in.st.N1, h = in.st.window / 2, Wp = in.W - N + 1, Hp = in.H - N + 1;
    const int tr = std::max(1, kTilePixelRows / in.st.step), tc = std::max(1, kTilePixelCols / in.st.step);
    const int ny = static_cast<int>(in.ys.size()), nx = static_cast<int>(in.xs.size());
    std::vector<Tile> tiles;
    for (int r0 = 0; r0 < ny; r0 += tr)
        for (int c0 = 0; c0 < nx; c0 += tc) {
            Tile t;
            t.r0 = r0;
            t.r1 = std::min(ny, r0 + tr);
            t.c0 = c0;
            t.c1 = std::min(nx, c0 + tc);
            t.sy0 = std::max(0, in.ys[static_cast<std::size_t>(t.r0)] - h);
            t.sy1 = std::min(Hp - 1, in.ys[static_cast<std::size_t>(t.r1 - 1)] + h);
            t.sx0 = std::max(0, in.xs[static_cast<std::size_t>(t.c0)] - h);
            t.sx1 = std::min(Wp - 1, in.xs[static_cast<std::size_t>(t.c1 - 1)] + h);
            tiles.push_back(t);
        }
    return tiles;
}

// Step 1 matching with the prefiltered distance: blocks compared through their
// hard-thresholded 2-D spectra (`spectra`, plane by plane, already
// thresholded). The reference spectrum is sparse, so the cross term is a sum
// over its non-zero coefficients, taken plane by plane across the search
// window.
void MatchBlocksSpectra(const StepInput& in, const Tile& t, const FloatBuffer& spectra,
                        const std::vector<float>& energy, int yr, TileScratch& s)
{
    const StepSettings& st = in.st;
    const int N = st.N1, K = N * N, Wp = in.W - N + 1, Hp = in.H - N + 1;
    const int h = st.window / 2, nOff = st.window * st.window;
    const int scols = t.sx1 - t.sx0 + 1;
    const float thr = st.lambda2D * in.sigma[0];
    const std::size_t plane = static_cast<std::size_t>(t.sy1 - t.sy0 + 1) * scols;
    const detail::MatchSettings ms{N, st.window, st.N2, st.tau * in.distanceScale * static_cast<float>(K)};
    const int nx = t.c1 - t.c0;
    s.match.pos.resize(static_cast<std::size_t>(nx) * st.N2);
    s.match.count.resize(static_cast<std::size_t>(nx));
    s.dot.resize(static_cast<std::size_t>(nOff));
    std::vector<float>& dist = s.ms.dist;
    dist.resize(static_cast<std::size_t>(nOff));
    auto at = [&](int y, int x) { return static_cast<std::size_t>(y - t.sy0) * scols + static_cast<std::size_t>(x - t.sx0); };
    for (int r = 0; r < nx; ++r) {
        const int xr = in.xs[static_cast<std::size_t>(t.c0 + r)];
        s.support.clear();
        s.coef.clear();
        float normA = 0.0f;
        for (int k = 0; k < K; ++k) {
            const float a = spectra.data()[k * plane + at(yr, xr)];
            if (std::fabs(a) > thr) {
                s.support.push_back(k);
                s.coef.push_back(a);
                normA += a * a;
            }
        }
        const int ylo = std::max(0, yr - h), yhi = std::min(Hp - 1, yr + h);
        const int xlo = std::max(0, xr - h), xhi = std::min(Wp - 1, xr + h);
        const int nxw = xhi - xlo + 1;
        std::fill(s.dot.begin(), s.dot.end(), 0.0f);
        for (std::size_t q = 0; q < s.support.size(); ++q) {
            const float a = s.coef[q];
            const float* P = spectra.data() + static_cast<std::size_t>(s.support[q]) * plane;
            for (int yc = ylo; yc <= yhi; ++yc) {
                const float* p = P + at(yc, xlo);
                float* d = s.dot.data() + (yc - yr + h) * st.window + (xlo - xr + h);
                for (int i = 0; i < nxw; ++i) d[i] += a * p[i];
            }
        }
        std::fill(dist.begin(), dist.end(), std::numeric_limits<float>::infinity());
        for (int yc = ylo; yc <= yhi; ++yc) {
            const float* e = energy.data() + at(yc, 0) + t.sx0;
            const int o0 = (yc - yr + h) * st.window - xr + h;
            for (int xc = xlo; xc <= xhi; ++xc) dist[o0 + xc] = normA + e[xc - t.sx0] - 2.0f * s.dot[o0 + xc];
        }
        const BlockPos* prev = r > 0 ? s.match.pos.data() + static_cast<std::size_t>(r - 1) * st.N2 : nullptr;
        s.match.count[static_cast<std::size_t>(r)] =
            detail::SelectMatchesInline(dist.data(), yr, xr, ms, s.match.pos.data() + static_cast<std::size_t>(r) * st.N2, s.ms.cand,
                                  prev, r > 0 ? s.match.count[static_cast<std::size_t>(r - 1)] : 0);
    }
}

// The Haar transform along a group, fused with the filtering of its
// spectrum: the group's coefficients go kLanes at a time through the forward
// transform, the filter and the inverse transform without leaving
// registers. Each lane does what HaarForward and HaarInverse do, in the same
// order.
constexpr int kLanes = 16;
constexpr int kMaxGroup = 32;  // the largest group of the profiles

// Coefficients k0 .. k0+w-1 of the blocks whose spectra start at src[j].
inline void LoadLanes(const float* const* src, int n, int k0, int w, float (*v)[kLanes])
{
    if (w == kLanes) {
        for (int j = 0; j < n; ++j)
            for (int q = 0; q < kLanes; ++q) v[j][q] = src[j][k0 + q];
        return;
    }
    for (int j = 0; j < n; ++j)
        for (int q = 0; q < kLanes; ++q) v[j][q] = q < w ? src[j][k0 + q] : 0.0f;
}

inline void StoreLanes(const float (*v)[kLanes], int n, int K, int k0, int w, float* g)
{
    if (w == kLanes) {
        for (int j = 0; j < n; ++j)
            for (int q = 0; q < kLanes; ++q) g[static_cast<std::size_t>(j) * K + k0 + q] = v[j][q];
        return;
    }
    for (int j = 0; j < n; ++j)
        for (int q = 0; q < w; ++q) g[static_cast<std::size_t>(j) * K + k0 + q] = v[j][q];
}

inline void HaarForwardLanes(float (*v)[kLanes], int n)
{
    const float r = static_cast<float>(1.0 / std::sqrt(2.0));
    float t[kMaxGroup][kLanes];
    for (int m = n; m > 1; m /= 2) {
        const int h = m / 2;
        for (int i = 0; i < h; ++i)
            for (int q = 0; q < kLanes; ++q) {
                t[i][q] = (v[2 * i][q] + v[2 * i + 1][q]) * r;
                t[h + i][q] = (v[2 * i][q] - v[2 * i + 1][q]) * r;
            }
        for (int i = 0; i < m; ++i)
            for (int q = 0; q < kLanes; ++q) v[i][q] = t[i][q];
    }
}

inline void HaarInverseLanes(float (*v)[kLanes], int n)
{
    const float r = static_cast<float>(1.0 / std::sqrt(2.0));
    float t[kMaxGroup][kLanes];
    for (int m = 2; m <= n; m *= 2) {
        const int h = m / 2;
        for (int i = 0; i < h; ++i)
            for (int q = 0; q < kLanes; ++q) {
                t[2 * i][q] = (v[i][q] + v[h + i][q]) * r;
                t[2 * i + 1][q] = (v[i][q] - v[h + i][q]) * r;
            }
        for (int i = 0; i < m; ++i)
            for (int q = 0; q < kLanes; ++q) v[i][q] = t[i][q];
    }
}

// The group of the spectra src[0 .. n-1] (K coefficients each) through the
// Haar transform, a hard threshold (the group's mean, coefficient 0, always
// kept) and back into g (block j at g + j*K). Returns the number of
// coefficients kept.
inline int HaarHardThreshold(const float* const* src, float* g, int n, int K, float thr)
{
    float v[kMaxGroup][kLanes];
    int kept = 1;
    for (int k0 = 0; k0 < K; k0 += kLanes) {
        const int w = std::min(kLanes, K - k0);
        LoadLanes(src, n, k0, w, v);
        HaarForwardLanes(v, n);
        for (int j = 0; j < n; ++j)
            for (int q = 0; q < kLanes; ++q) {
                const bool mean = j == 0 && k0 + q == 0;
                const bool keep = mean || std::fabs(v[j][q]) > thr;
                kept += keep && !mean && q < w ? 1 : 0;
                v[j][q] = keep ? v[j][q] : 0.0f;
            }
        HaarInverseLanes(v, n);
        StoreLanes(v, n, K, k0, w, g);
    }
    return kept;
}

// The group of the spectra src[0 .. n-1] through the Haar transform, the
// empirical Wiener shrinkage given by the basic estimate's group (spectra
// basic[0 .. n-1]; s2: the noise variance; the group's mean passes
// unchanged) and back into g. Returns the sum of the squared shrinkage
// factors (the mean's counted as 1), taken lane by lane and then across the
// lanes in order.
inline float HaarWiener(const float* const* src, const float* const* basic, float* g, int n, int K, float s2)
{
    float v[kMaxGroup][kLanes], u[kMaxGroup][kLanes];
    float sum[kLanes] = {};
    for (int k0 = 0; k0 < K; k0 += kLanes) {
        const int w = std::min(kLanes, K - k0);
        LoadLanes(src, n, k0, w, v);
        LoadLanes(basic, n, k0, w, u);
        HaarForwardLanes(v, n);
        HaarForwardLanes(u, n);
        for (int j = 0; j < n; ++j)
            for (int q = 0; q < kLanes; ++q) {
                const float b2 = u[j][q] * u[j][q];
                const float wv = j == 0 && k0 + q == 0 ? 1.0f : b2 / (b2 + s2);
                v[j][q] *= wv;
                sum[q] += q < w ? wv * wv : 0.0f;
            }
        HaarInverseLanes(v, n);
        StoreLanes(v, n, K, k0, w, g);
    }
    float total = 0.0f;
    for (int q = 0; q < kLanes; ++q) total += sum[q];
    return total;
}

// How many groups ahead the spectra are fetched: one group's filtering is
// too short to hide the fetch of the next one's.
constexpr std::size_t kPrefetchAhead = 2;

// Fetches the spectra of a group's blocks (K coefficients each) into the
// cache ahead of their use.
inline void PrefetchBlocks(const float* const* src, int n, int K)
{
    constexpr int kLine = 16;  // floats in a cache line
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < K; k += kLine) __builtin_prefetch(src[j] + k);
}

LUMEN_SIMD_KERNELS_BEGIN

// Inverse 2-D DCT of 8 x 8 blocks: the n spectra at g (64 coefficients each)
// into the n blocks at X. For each output the same sums in the same order on
// every path, zero coefficients included: tmp[v][j] = sum over u of
// S[v][u] C[u][j], then X[i][j] = sum over v of C[v][i] tmp[v][j]. With
// 64-byte vectors two blocks go side by side in one register.
template <int B>
LUMEN_SIMD_INLINE void InverseDct8(const float* C, const float* g, int n, float* X)
{
    constexpr int N = 8, K = 64;
    int j = 0;
    if constexpr (B == 64) {
        using V = simd::Vec<float, 64>;
#if !defined(__clang__)
        using I = simd::Vec<int, 64>;
#endif
        V crow[N];
        for (int u = 0; u < N; ++u)
            for (int q = 0; q < 16; ++q) crow[u][q] = C[u * N + (q & 7)];
        for (; j + 2 <= n; j += 2) {
            const float* sa = g + static_cast<std::size_t>(j) * K;
            const float* sb = sa + K;
            V t[N];
            for (int v = 0; v < N; ++v) {
                float rows[16];
                for (int q = 0; q < 8; ++q) {
                    rows[q] = sa[v * N + q];
                    rows[8 + q] = sb[v * N + q];
                }
                V acc = simd::Splat<V>(0.0f);
#if defined(__clang__)
                // Clang has no shuffle with a run-time selector; the same lanes built one by one.
                for (int u = 0; u < N; ++u) {
                    V b;
                    for (int q = 0; q < 8; ++q) {
                        b[q] = rows[u];
                        b[8 + q] = rows[8 + u];
                    }
                    acc += b * crow[u];
                }
#else
                const V row = simd::Load<V>(rows);
                for (int u = 0; u < N; ++u) {
                    const I sel = {u, u, u, u, u, u, u, u, u + 8, u + 8, u + 8, u + 8, u + 8, u + 8, u + 8, u + 8};
                    acc += __builtin_shuffle(row, sel) * crow[u];
                }
#endif
                t[v] = acc;
            }
            float* xa = X + static_cast<std::size_t>(j) * K;
            float* xb = xa + K;
            for (int i = 0; i < N; ++i) {
                V acc = simd::Splat<V>(0.0f);
                for (int v = 0; v < N; ++v) acc += simd::Splat<V>(C[v * N + i]) * t[v];
                float out[16];
                simd::Store(out, acc);
                for (int q = 0; q < 8; ++q) {
                    xa[i * N + q] = out[q];
                    xb[i * N + q] = out[8 + q];
                }
            }
        }
    }
    for (; j < n; ++j) {
        const float* S = g + static_cast<std::size_t>(j) * K;
        float* x = X + static_cast<std::size_t>(j) * K;
        float tmp[K];
        for (int v = 0; v < N; ++v) {
            float t[N] = {};
            for (int u = 0; u < N; ++u)
                for (int q = 0; q < N; ++q) t[q] += S[v * N + u] * C[u * N + q];
            for (int q = 0; q < N; ++q) tmp[v * N + q] = t[q];
        }
        for (int i = 0; i < N; ++i) {
            float r[N] = {};
            for (int v = 0; v < N; ++v)
                for (int q = 0; q < N; ++q) r[q] += C[v * N + i] * tmp[v * N + q];
            for (int q = 0; q < N; ++q) x[i * N + q] = r[q];
        }
    }
}

LUMEN_SIMD_KERNELS_END

template <int B>
void ProcessTile(const StepInput& in, const Tile& t, TileOut& out, TileScratch& s)
{
    const StepSettings& st = in.st;
    const int N = st.N1, K = N * N, W = in.W;
    const int srows = t.sy1 - t.sy0 + 1, scols = t.sx1 - t.sx0 + 1;
    const std::size_t plane = static_cast<std::size_t>(srows) * scols;

    s.specN.resize(static_cast<std::size_t>(in.C));
    s.specB.resize(static_cast<std::size_t>(in.C));
    const bool prefilter = !in.wiener && st.lambda2D > 0.0f;
    // Spectra are stored block by block, so that a group gathers contiguous
    // coefficients; the prefiltered matching also reads channel 0's
    // hard-thresholded spectra plane by plane.
    const float prefilterThr = st.lambda2D * in.sigma[0];
    for (int c = 0; c < in.C; ++c) {
        const bool planes = prefilter && c == 0;
        s.specN[static_cast<std::size_t>(c)].GrowTo(in.maxPlane * K);
        if (planes) s.specB[0].GrowTo(in.maxPlane * K);
        detail::TileSpectraBlocks(in.noisy[static_cast<std::size_t>(c)], W, in.dct.data(), N, t.sy0, srows, t.sx0, scols,
                                  s.specN[static_cast<std::size_t>(c)].data(), planes ? s.specB[0].data() : nullptr, s.tmp,
                                  s.local, planes ? prefilterThr : -1.0f);
        if (in.wiener) {
            s.specB[static_cast<std::size_t>(c)].GrowTo(in.maxPlane * K);
            detail::TileSpectraBlocks(in.basic[static_cast<std::size_t>(c)], W, in.dct.data(), N, t.sy0, srows, t.sx0,
                                      scols, s.specB[static_cast<std::size_t>(c)].data(), nullptr, s.tmp, s.local);
        }
    }
    if (prefilter) {
        // Energy of each block's thresholded spectrum.
        const FloatBuffer& sp = s.specB[0];
        s.energy.assign(plane, 0.0f);
        for (int k = 0; k < K; ++k) {
            const float* p = sp.data() + k * plane;
            for (std::size_t i = 0; i < plane; ++i) s.energy[i] += p[i] * p[i];
        }
    }

    // Matched blocks lie anywhere in the search windows, so the sums span them all.
    out.y0 = t.sy0;
    out.x0 = t.sx0;
    out.rows = srows + N - 1;
    out.cols = scols + N - 1;
    const std::size_t outSize = static_cast<std::size_t>(out.rows) * out.cols;
    out.num.resize(static_cast<std::size_t>(in.C));
    out.den.resize(static_cast<std::size_t>(in.C));
    for (int c = 0; c < in.C; ++c) {
        out.num[static_cast<std::size_t>(c)].reserve(in.maxOut);
        out.den[static_cast<std::size_t>(c)].reserve(in.maxOut);
        out.num[static_cast<std::size_t>(c)].assign(outSize, 0.0f);
        out.den[static_cast<std::size_t>(c)].assign(outSize, 0.0f);
    }

    s.group.resize(static_cast<std::size_t>(st.N2) * K);
    s.block.resize(static_cast<std::size_t>(st.N2) * K);
    s.blockTmp.resize(static_cast<std::size_t>(2) * K);  // the inverse transform's work space, then the weights
    const detail::MatchSettings ms{N, st.window, st.N2, st.tau * in.distanceScale * static_cast<float>(K)};
    const float* matchImage = in.wiener ? in.basic[0] : in.noisy[0];
    s.xs.assign(in.xs.begin() + t.c0, in.xs.begin() + t.c1);

    auto spectraOf = [&](const FloatBuffer& spectra, const BlockPos* pos, int n, const float** src) {
        for (int j = 0; j < n; ++j) {
            const std::size_t off = static_cast<std::size_t>(pos[j].y - t.sy0) * scols + static_cast<std::size_t>(pos[j].x - t.sx0);
            src[j] = spectra.data() + off * K;
        }
    };

    for (int ri = t.r0; ri < t.r1; ++ri) {
        const int yr = in.ys[static_cast<std::size_t>(ri)];
        if (prefilter)
            MatchBlocksSpectra(in, t, s.specB[0], s.energy, yr, s);
        else
            detail::MatchBlocksPixels(matchImage, W, in.H, yr, s.xs, ms, s.match, s.ms);

        // The spectra of the groups kPrefetchAhead further on are fetched
        // while this one is filtered.
        auto prefetch = [&](std::size_t r) {
            if (r >= s.xs.size()) return;
            const BlockPos* pos = s.match.pos.data() + r * st.N2;
            const int n = LargestPowerOfTwo(s.match.count[r]);
            const float* src[kMaxGroup];
            for (int c = 0; c < in.C; ++c) {
                spectraOf(s.specN[static_cast<std::size_t>(c)], pos, n, src);
                PrefetchBlocks(src, n, K);
                if (in.wiener) {
                    spectraOf(s.specB[static_cast<std::size_t>(c)], pos, n, src);
                    PrefetchBlocks(src, n, K);
                }
            }
        };
        for (std::size_t r = 0; r < kPrefetchAhead; ++r) prefetch(r);
        for (std::size_t r = 0; r < s.xs.size(); ++r) {
            prefetch(r + kPrefetchAhead);
            const BlockPos* pos = s.match.pos.data() + r * st.N2;
            const int n = LargestPowerOfTwo(s.match.count[r]);
            for (int c = 0; c < in.C; ++c) {
                const float sigma = in.sigma[static_cast<std::size_t>(c)];
                float* g = s.group.data();
                const float* srcN[kMaxGroup];
                spectraOf(s.specN[static_cast<std::size_t>(c)], pos, n, srcN);
                float weight;
                if (!in.wiener) {
                    // Hard threshold; the group's mean (first coefficient) is always kept.
                    weight = 1.0f / static_cast<float>(HaarHardThreshold(srcN, g, n, K, st.lambda3D * sigma));
                } else {
                    // Empirical Wiener shrinkage from the basic estimate's group;
                    // the group's mean passes unchanged, as in step 1.
                    const float* srcB[kMaxGroup];
                    spectraOf(s.specB[static_cast<std::size_t>(c)], pos, n, srcB);
                    weight = 1.0f / HaarWiener(srcN, srcB, g, n, K, sigma * sigma);
                }
                float* num = out.num[static_cast<std::size_t>(c)].data();
                float* den = out.den[static_cast<std::size_t>(c)].data();
                if (N == 8) InverseDct8<B>(in.dct.data(), g, n, s.block.data());
                // The group's weight times the window, the same for each of its blocks.
                float* wkw = s.blockTmp.data() + K;
                for (int k = 0; k < K; ++k) wkw[k] = weight * in.kaiser[static_cast<std::size_t>(k)];
                for (int j = 0; j < n; ++j) {
                    float* blk = s.block.data() + static_cast<std::size_t>(j) * K;
                    if (N != 8) detail::Dct2Inverse(in.dct.data(), N, g + static_cast<std::size_t>(j) * K, blk, s.blockTmp.data());
                    const int by = pos[j].y - out.y0, bx = pos[j].x - out.x0;
                    for (int i = 0; i < N; ++i) {
                        float* nr = num + static_cast<std::size_t>(by + i) * out.cols + bx;
                        float* dr = den + static_cast<std::size_t>(by + i) * out.cols + bx;
                        const float* wk = wkw + i * N;
                        const float* bl = blk + i * N;
                        for (int x = 0; x < N; ++x) {
                            nr[x] += wk[x] * bl[x];
                            dr[x] += wk[x];
                        }
                    }
                }
            }
        }
    }
}

// ProcessTile compiled for each vector width the processor may offer; the
// loops are vectorised lane by lane, so every path gives the same bits.
struct TileKernel {
    template <int B>
    static void Run(const StepInput& in, const Tile& t, TileOut& out, TileScratch& s)
    {
        ProcessTile<B>(in, t, out, s);
    }
};

// Adds tiles' sums, in tile order, into the step's estimate. The weights are
// held only for the rows a later tile may still reach: rows above the next
// tile's first row are final and divided out at once.
class Aggregator {
public:
    Aggregator(const StepInput& in, int maxRows, std::vector<std::vector<float>>& num)
        : in_(in), cap_(maxRows), num_(num)
    {
        const std::size_t n = static_cast<std::size_t>(in.W) * in.H;
        num_.resize(static_cast<std::size_t>(in.C));
        den_.resize(static_cast<std::size_t>(in.C));
        for (int c = 0; c < in.C; ++c) {
            num_[static_cast<std::size_t>(c)].assign(n, 0.0f);
            den_[static_cast<std::size_t>(c)].assign(static_cast<std::size_t>(cap_) * in.W, 0.0f);
        }
    }

    void Add(const TileOut& t)
    {
        if (t.y0 > base_) Finish(t.y0);
        const int W = in_.W;
        for (int c = 0; c < in_.C; ++c) {
            float* num = num_[static_cast<std::size_t>(c)].data();
            float* den = den_[static_cast<std::size_t>(c)].data();
            const float* tn = t.num[static_cast<std::size_t>(c)].data();
            const float* td = t.den[static_cast<std::size_t>(c)].data();
            for (int y = 0; y < t.rows; ++y) {
                float* nr = num + static_cast<std::size_t>(t.y0 + y) * W + t.x0;
                float* dr = den + static_cast<std::size_t>(t.y0 - base_ + y) * W + t.x0;
                const float* a = tn + static_cast<std::size_t>(y) * t.cols;
                const float* b = td + static_cast<std::size_t>(y) * t.cols;
                for (int x = 0; x < t.cols; ++x) {
                    nr[x] += a[x];
                    dr[x] += b[x];
                }
            }
        }
    }

    // Divides rows base .. upto-1 by their weights (rows no block reached keep the input).
    void Finish(int upto)
    {
        const int W = in_.W;
        upto = std::min(upto, in_.H);
        const int done = upto - base_;
        if (done <= 0) return;
        for (int c = 0; c < in_.C; ++c) {
            float* num = num_[static_cast<std::size_t>(c)].data() + static_cast<std::size_t>(base_) * W;
            std::vector<float>& den = den_[static_cast<std::size_t>(c)];
            const float* noisy = in_.noisy[static_cast<std::size_t>(c)] + static_cast<std::size_t>(base_) * W;
            const std::size_t m = static_cast<std::size_t>(std::min(done, cap_)) * W;
            for (std::size_t i = 0; i < m; ++i) num[i] = den[i] > 0.0f ? num[i] / den[i] : noisy[i];
            for (std::size_t i = m; i < static_cast<std::size_t>(done) * W; ++i) num[i] = noisy[i];
            if (done < cap_) {
                std::copy(den.begin() + static_cast<std::ptrdiff_t>(m), den.end(), den.begin());
                std::fill(den.end() - static_cast<std::ptrdiff_t>(m), den.end(), 0.0f);
            } else {
                std::fill(den.begin(), den.end(), 0.0f);
            }
        }
        base_ = upto;
    }

private:
    const StepInput& in_;
    int cap_;
    int base_ = 0;
    std::vector<std::vector<float>>& num_;
    std::vector<std::vector<float>> den_;
};

// Counts finished tiles and reports the fraction done, from the calling thread.
class Progress {
public:
    Progress(const std::function<void(float)>& f, int total) : f_(f), total_(total) {}
    void Done(int tiles)
    {
        done_ += tiles;
        if (f_) f_(static_cast<float>(done_) / static_cast<float>(total_));
    }

private:
    const std::function<void(float)>& f_;
    int total_;
    int done_ = 0;
};

void PrepareStep(StepInput& in)
{
    const int N = in.st.N1;
    in.ys = ReferencePositions(in.H - N + 1, in.st.step);
    in.xs = ReferencePositions(in.W - N + 1, in.st.step);
    in.dct = detail::DctMatrix<float>(N);
    in.kaiser = detail::KaiserWindow(N, in.st.beta);
}

// Runs one step over the whole image; out[c] receives W*H estimates. Tiles go
// in rounds of `inFlight`, split among the threads; each round's sums are
// added in tile order. An exception in any tile (the first in tile order)
// is thrown here once the round has ended.
// Work space of the threads and the tiles' sums, kept from step 1 to step 2.
struct StepWork {
    std::vector<TileScratch> scratch;
    std::vector<TileOut> outs;
};

void RunStep(StepInput& in, const detail::Bm3dRun& run, int threads, Progress& progress, int& tileCounter,
             StepWork& work, std::vector<std::vector<float>>& out)
{
    PrepareStep(in);
    const std::vector<Tile> tiles = MakeTiles(in);
    const int count = static_cast<int>(tiles.size());
    int maxRows = 0;
    for (const Tile& t : tiles) {
        maxRows = std::max(maxRows, t.sy1 - t.sy0 + in.st.N1);
        in.maxPlane = std::max(in.maxPlane, static_cast<std::size_t>(t.sy1 - t.sy0 + 1) * (t.sx1 - t.sx0 + 1));
        in.maxOut = std::max(in.maxOut, static_cast<std::size_t>(t.sy1 - t.sy0 + in.st.N1) * (t.sx1 - t.sx0 + in.st.N1));
    }
    Aggregator sum(in, maxRows, out);
    // A tile's sums are small beside the scratch of its thread, so each round
    // holds several tiles per thread: fewer waits at the end of a round.
    const int inFlight = std::min(count, run.tilesInFlight > 0 ? run.tilesInFlight : kTilesPerThread * threads);
    std::vector<TileScratch>& scratch = work.scratch;
    std::vector<TileOut>& outs = work.outs;
    if (scratch.size() < static_cast<std::size_t>(std::min(threads, inFlight)))
        scratch.resize(static_cast<std::size_t>(std::min(threads, inFlight)));
    if (outs.size() < static_cast<std::size_t>(inFlight)) outs.resize(static_cast<std::size_t>(inFlight));
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(inFlight));
    for (int w0 = 0; w0 < count; w0 += inFlight) {
        const int n = std::min(inFlight, count - w0);
        const int base = tileCounter;
        // Each worker takes the round's next tile until none is left, so a
        // worker the system holds up leaves its tiles to the others; a tile's
        // sums do not depend on which worker made them.
        std::atomic<int> next{0};
        std::atomic<bool> failed{false};
        const int workers = std::min(threads, n);
        detail::ParallelBands(workers, workers, [&](int band, std::int64_t, std::int64_t) {
            for (int i = next.fetch_add(1); i < n && !failed.load(); i = next.fetch_add(1)) {
                try {
                    if (run.failAtTile >= 0 && base + i == run.failAtTile) throw std::bad_alloc();
                    simd::Dispatch<TileKernel>(in, tiles[static_cast<std::size_t>(w0 + i)], outs[static_cast<std::size_t>(i)],
                                               scratch[static_cast<std::size_t>(band)]);
                } catch (...) {
                    errors[static_cast<std::size_t>(i)] = std::current_exception();
                    failed.store(true);
                    return;
                }
            }
        });
        for (int i = 0; i < n; ++i)
            if (errors[static_cast<std::size_t>(i)]) std::rethrow_exception(errors[static_cast<std::size_t>(i)]);
        for (int i = 0; i < n; ++i) sum.Add(outs[static_cast<std::size_t>(i)]);
        tileCounter += n;
        progress.Done(n);
    }
    sum.Finish(in.H);
}

// Index into 0 .. n-1 by mirror reflection (... 1 0 | 0 1 ... n-1 | n-1 n-2 ...).
int Reflect(int i, int n)
{
    const int period = 2 * n;
    int m = i % period;
    if (m < 0) m += period;
    return m < n ? m : period - 1 - m;
}

// Denoises C planes of W x H (plane 0 leads the matching) with per-plane noise levels.
// `range` is the span of the data's scale (255 for 8-bit data): the
// published thresholds are set for 0..255 and follow it. Images smaller than
// a block are extended by mirroring and cut back afterwards.
void Denoise(const std::vector<const float*>& planes, int W, int H, const std::vector<float>& sigmas, float range,
             const Bm3dOptions& options, const detail::Bm3dRun& run, std::vector<std::vector<float>>& out)
{
    const int C = static_cast<int>(planes.size());
    const float scale = range / 255.0f;
    const Profile prof = ChooseProfile(options.profile, options.sigma / scale);
    const int need = std::max(prof.hard.N1, prof.wiener.N1);
    const int PW = std::max(W, need), PH = std::max(H, need);
    std::vector<std::vector<float>> padded(static_cast<std::size_t>(C));
    std::vector<const float*> src(static_cast<std::size_t>(C));
    for (int c = 0; c < C; ++c) {
        if (PW == W && PH == H) {
            src[static_cast<std::size_t>(c)] = planes[static_cast<std::size_t>(c)];
            continue;
        }
        std::vector<float>& p = padded[static_cast<std::size_t>(c)];
        p.resize(static_cast<std::size_t>(PW) * PH);
        for (int y = 0; y < PH; ++y)
            for (int x = 0; x < PW; ++x)
                p[static_cast<std::size_t>(y) * PW + x] =
                    planes[static_cast<std::size_t>(c)][static_cast<std::size_t>(Reflect(y, H)) * W + Reflect(x, W)];
        src[static_cast<std::size_t>(c)] = p.data();
    }
    const int threads = std::max(1, options.threads > 0 ? options.threads : GetNumThreads());

    StepInput s1;
    s1.W = PW;
    s1.H = PH;
    s1.C = C;
    s1.noisy = src;
    s1.sigma = sigmas;
    s1.distanceScale = scale * scale;
    s1.st = prof.hard;
    StepInput s2 = s1;
    s2.st = prof.wiener;
    s2.wiener = true;
    PrepareStep(s1);
    PrepareStep(s2);
    Progress progress(options.progress, static_cast<int>(MakeTiles(s1).size() + MakeTiles(s2).size()));

    int tileCounter = 0;
    std::vector<std::vector<float>> basic;
    StepWork work;
    RunStep(s1, run, threads, progress, tileCounter, work, basic);
    s2.basic.resize(static_cast<std::size_t>(C));
    for (int c = 0; c < C; ++c) s2.basic[static_cast<std::size_t>(c)] = basic[static_cast<std::size_t>(c)].data();
    RunStep(s2, run, threads, progress, tileCounter, work, out);
    if (PW == W && PH == H) return;
    for (int c = 0; c < C; ++c) {
        std::vector<float>& o = out[static_cast<std::size_t>(c)];
        for (int y = 0; y < H; ++y)
            std::copy_n(o.data() + static_cast<std::size_t>(y) * PW, W, o.data() + static_cast<std::size_t>(y) * W);
        o.resize(static_cast<std::size_t>(W) * H);
    }
}

// The span of the data's scale. The clipping range when the samples were
// clipped to it; otherwise the range of the usual sample types (0..1, 0..255,
// 0..65535) that holds the values, allowing five sigma of noise beyond
// either end; else the span of the values themselves.
float DataRange(const std::vector<const float*>& planes, std::size_t n, const Bm3dOptions& options)
{
    if (options.clipped && options.clip_low < options.clip_high && std::isfinite(options.clip_high - options.clip_low))
        return options.clip_high - options.clip_low;
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (const float* p : planes)
        for (std::size_t i = 0; i < n; ++i) {
            lo = std::min(lo, p[i]);
            hi = std::max(hi, p[i]);
        }
    const float margin = 5.0f * options.sigma;
    for (float range : {1.0f, 255.0f, 65535.0f})
        if (lo >= -margin && hi <= range + margin) return range;
    const float r = hi - lo;
    return std::isfinite(r) && r > 0.0f ? r : 255.0f;
}

bool Empty(const F2DTModel<float>& I) { return I.data == nullptr || I.W <= 0 || I.H <= 0; }

bool SigmaValid(float sigma) { return std::isfinite(sigma) && sigma >= 0.0f; }

// Removes the bias that clipping to the options' range gave the noise.
void Unclip(std::vector<float>& v, const Bm3dOptions& options)
{
    if (!options.clipped || !(options.clip_low < options.clip_high)) return;
    const detail::ClippedMeanInverse inverse(options.sigma, options.clip_low, options.clip_high);
    for (float& x : v) x = static_cast<float>(inverse(x));
}

void ToImage(const std::vector<float>& v, int W, int H, F2DTModel<float>& R)
{
    if (R.data == nullptr || R.W != W || R.H != H) Resize(R, W, H);
    std::copy(v.begin(), v.end(), R.data);
}

} // namespace

namespace detail {

bool Bm3dDenoiseRun(const F2DTModel<float>& noisy, F2DTModel<float>& R, const Bm3dOptions& options, const Bm3dRun& run)
{
    if (!SigmaValid(options.sigma) || Empty(noisy)) return false;
    const int W = noisy.W, H = noisy.H;
    const std::size_t n = static_cast<std::size_t>(W) * H;
    if (options.sigma == 0.0f) {
        std::vector<float> copy(noisy.data, noisy.data + n);
        ToImage(copy, W, H, R);
        return true;
    }
    std::vector<std::vector<float>> out;
    Denoise({noisy.data}, W, H, {options.sigma}, DataRange({noisy.data}, n, options), options, run, out);
    Unclip(out[0], options);
    ToImage(out[0], W, H, R);
    return true;
}

} // namespace detail

bool Bm3dDenoise(const F2DTModel<float>& noisy, F2DTModel<float>& R, const Bm3dOptions& options)
{
    return detail::Bm3dDenoiseRun(noisy, R, options, detail::Bm3dRun{});
}

bool Bm3dDenoiseColour(const F2DTModel<float>& IR, const F2DTModel<float>& IG, const F2DTModel<float>& IB,
                       F2DTModel<float>& RR, F2DTModel<float>& RG, F2DTModel<float>& RB, const Bm3dOptions& options)
{
    if (!SigmaValid(options.sigma) || Empty(IR) || Empty(IG) || Empty(IB)) return false;
    const int W = IR.W, H = IR.H;
    if (IG.W != W || IG.H != H || IB.W != W || IB.H != H) return false;
    const std::size_t n = static_cast<std::size_t>(W) * H;
    if (options.sigma == 0.0f) {
        std::vector<float> r(IR.data, IR.data + n), g(IG.data, IG.data + n), b(IB.data, IB.data + n);
        ToImage(r, W, H, RR);
        ToImage(g, W, H, RG);
        ToImage(b, W, H, RB);
        return true;
    }
    // Opponent colour transform: luminance (R + G + B) / 3, chrominances
    // (R - B) / 2 and (R - 2G + B) / 4; each channel's noise level follows
    // from its row of the matrix.
    std::vector<float> Y(n), U(n), V(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float r = IR.data[i], g = IG.data[i], b = IB.data[i];
        Y[i] = (r + g + b) / 3.0f;
        U[i] = (r - b) / 2.0f;
        V[i] = (r - 2.0f * g + b) / 4.0f;
    }
    const float s = options.sigma;
    const std::vector<float> sigmas{s * std::sqrt(1.0f / 3.0f), s * std::sqrt(1.0f / 2.0f), s * std::sqrt(6.0f / 16.0f)};
    std::vector<std::vector<float>> out;
    Denoise({Y.data(), U.data(), V.data()}, W, H, sigmas, DataRange({IR.data, IG.data, IB.data}, n, options), options,
            detail::Bm3dRun{}, out);
    std::vector<float> r(n), g(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float y = out[0][i], u = out[1][i], v = out[2][i];
        // Inverse of the matrix above.
        r[i] = y + u + (2.0f / 3.0f) * v;
        g[i] = y - (4.0f / 3.0f) * v;
        b[i] = y - u + (2.0f / 3.0f) * v;
    }
    Unclip(r, options);
    Unclip(g, options);
    Unclip(b, options);
    ToImage(r, W, H, RR);
    ToImage(g, W, H, RG);
    ToImage(b, W, H, RB);
    return true;
}

} // namespace lumen
