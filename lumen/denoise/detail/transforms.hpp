// Transforms of the collaborative filter: the orthonormal N x N DCT-II as a
// matrix, applied to one block or to every block position of a band of rows,
// the orthonormal Haar transform along a group of blocks, and the Kaiser
// window used to weight block estimates.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace lumen::detail {

/// Orthonormal DCT-II matrix, row-major: C[k*N + n] = a(k) cos(pi (2n + 1) k / 2N).
template <class T>
std::vector<T> DctMatrix(int N)
{
    std::vector<T> C(static_cast<std::size_t>(N) * N);
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < N; ++k) {
        const double a = k == 0 ? std::sqrt(1.0 / N) : std::sqrt(2.0 / N);
        for (int n = 0; n < N; ++n) C[static_cast<std::size_t>(k) * N + n] = static_cast<T>(a * std::cos(pi * (2 * n + 1) * k / (2.0 * N)));
    }
    return C;
}

/// 2-D DCT of one N x N block (rows `stride` elements apart) into S[v*N + u]
/// (v vertical, u horizontal frequency). `tmp` holds N*N elements.
template <class T>
void Dct2Forward(const T* C, int N, const T* X, int stride, T* S, T* tmp)
{
    // tmp[v][j] = sum_i C[v][i] X[i][j]
    for (int v = 0; v < N; ++v) {
        T* t = tmp + v * N;
        for (int j = 0; j < N; ++j) t[j] = T(0);
        for (int i = 0; i < N; ++i) {
            const T c = C[v * N + i];
            const T* x = X + static_cast<std::ptrdiff_t>(i) * stride;
            for (int j = 0; j < N; ++j) t[j] += c * x[j];
        }
    }
    // S[v][u] = sum_j tmp[v][j] C[u][j]
    for (int v = 0; v < N; ++v)
        for (int u = 0; u < N; ++u) {
            T s = T(0);
            for (int j = 0; j < N; ++j) s += tmp[v * N + j] * C[u * N + j];
            S[v * N + u] = s;
        }
}

/// Inverse of Dct2Forward: X (N x N, contiguous) from S. `tmp` holds N*N
/// elements. Zero coefficients are skipped (thresholded spectra are sparse).
template <class T, int N>
void Dct2InverseFixed(const T* C, const T* S, T* X, T* tmp)
{
    // tmp[v][j] = sum_u S[v][u] C[u][j]
    for (int v = 0; v < N; ++v) {
        T t[N] = {};
        for (int u = 0; u < N; ++u) {
            const T s = S[v * N + u];
            if (s == T(0)) continue;
            const T* c = C + u * N;
            for (int j = 0; j < N; ++j) t[j] += s * c[j];
        }
        for (int j = 0; j < N; ++j) tmp[v * N + j] = t[j];
    }
    // X[i][j] = sum_v C[v][i] tmp[v][j]
    for (int i = 0; i < N; ++i) {
        T x[N] = {};
        for (int v = 0; v < N; ++v) {
            const T c = C[v * N + i];
            const T* t = tmp + v * N;
            for (int j = 0; j < N; ++j) x[j] += c * t[j];
        }
        for (int j = 0; j < N; ++j) X[i * N + j] = x[j];
    }
}

template <class T>
void Dct2InverseAny(const T* C, int N, const T* S, T* X, T* tmp)
{
    for (int v = 0; v < N; ++v) {
        T* t = tmp + v * N;
        for (int j = 0; j < N; ++j) t[j] = T(0);
        for (int u = 0; u < N; ++u) {
            const T s = S[v * N + u];
            if (s == T(0)) continue;
            const T* c = C + u * N;
            for (int j = 0; j < N; ++j) t[j] += s * c[j];
        }
    }
    for (int i = 0; i < N; ++i) {
        T* x = X + i * N;
        for (int j = 0; j < N; ++j) x[j] = T(0);
        for (int v = 0; v < N; ++v) {
            const T c = C[v * N + i];
            const T* t = tmp + v * N;
            for (int j = 0; j < N; ++j) x[j] += c * t[j];
        }
    }
}

/// Inverse of Dct2Forward: X (N x N, contiguous) from S. `tmp` holds N*N elements.
/// The block sizes of the denoiser's profiles have unrolled versions (same sums, same order).
template <class T>
void Dct2Inverse(const T* C, int N, const T* S, T* X, T* tmp)
{
    switch (N) {
    case 8: Dct2InverseFixed<T, 8>(C, S, X, tmp); break;
    case 11: Dct2InverseFixed<T, 11>(C, S, X, tmp); break;
    case 12: Dct2InverseFixed<T, 12>(C, S, X, tmp); break;
    default: Dct2InverseAny(C, N, S, X, tmp); break;
    }
}

/// Spectra of every block position of a band: for block rows y0 .. y0+rows-1
/// and block columns 0 .. W-N, plane k = v*N + u holds coefficient (v, u) of
/// the block whose top-left pixel is (y, x) at [(k*rows + y - y0) * (W-N+1) + x].
/// The image must hold rows y0 .. y0+rows+N-2. Computed separably, vectorised
/// along the rows; `tmp` is resized as needed.
void BandSpectra(const float* image, int W, const float* C, int N, int y0, int rows,
                 std::vector<float>& planes, std::vector<float>& tmp);

/// As BandSpectra for the block columns x0 .. x0+cols-1 only: plane k holds
/// block (y, x) at [(k*rows + y - y0) * cols + x - x0]. The image must hold
/// pixel columns x0 .. x0+cols+N-2 of those rows.
void TileSpectra(const float* image, int W, const float* C, int N, int y0, int rows, int x0, int cols,
                 std::vector<float>& planes, std::vector<float>& tmp);

/// As TileSpectra, the spectra stored block by block: coefficient k of the
/// block (y, x) at blocks[((y - y0) * cols + x - x0) * N*N + k]; when `planes`
/// is not null, also plane by plane as TileSpectra stores them. Same values,
/// bit for bit, as TileSpectra. `tmp` and `local` are work space, grown as needed.
/// With planeThreshold >= 0 the planes hold the hard-thresholded spectra
/// instead: coefficients whose magnitude is not above it are 0 there (the
/// blocks keep every coefficient).
void TileSpectraBlocks(const float* image, int W, const float* C, int N, int y0, int rows, int x0, int cols,
                       float* blocks, float* planes, std::vector<float>& tmp, std::vector<float>& local,
                       float planeThreshold = -1.0f);

/// Orthonormal Haar transform (every level) along a group of n blocks, n a
/// power of two; block j's K coefficients are g[j*K .. j*K+K-1]. `tmp` holds n*K.
template <class T>
void HaarForward(T* g, int n, int K, T* tmp)
{
    const T r = static_cast<T>(1.0 / std::sqrt(2.0));
    for (int m = n; m > 1; m /= 2) {
        const int h = m / 2;
        for (int i = 0; i < h; ++i) {
            const T* a = g + static_cast<std::ptrdiff_t>(2 * i) * K;
            const T* b = a + K;
            T* s = tmp + static_cast<std::ptrdiff_t>(i) * K;
            T* d = tmp + static_cast<std::ptrdiff_t>(h + i) * K;
            for (int k = 0; k < K; ++k) {
                s[k] = (a[k] + b[k]) * r;
                d[k] = (a[k] - b[k]) * r;
            }
        }
        for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(m) * K; ++i) g[i] = tmp[i];
    }
}

/// Inverse of HaarForward.
template <class T>
void HaarInverse(T* g, int n, int K, T* tmp)
{
    const T r = static_cast<T>(1.0 / std::sqrt(2.0));
    for (int m = 2; m <= n; m *= 2) {
        const int h = m / 2;
        for (int i = 0; i < h; ++i) {
            const T* s = g + static_cast<std::ptrdiff_t>(i) * K;
            const T* d = g + static_cast<std::ptrdiff_t>(h + i) * K;
            T* a = tmp + static_cast<std::ptrdiff_t>(2 * i) * K;
            T* b = a + K;
            for (int k = 0; k < K; ++k) {
                a[k] = (s[k] + d[k]) * r;
                b[k] = (s[k] - d[k]) * r;
            }
        }
        for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(m) * K; ++i) g[i] = tmp[i];
    }
}

/// Modified Bessel function of the first kind, order 0 (power series).
inline double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 200; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

/// N x N Kaiser window of shape beta (outer product of two 1-D windows), row-major.
inline std::vector<float> KaiserWindow(int N, double beta)
{
    std::vector<double> w(static_cast<std::size_t>(N));
    for (int n = 0; n < N; ++n) {
        const double t = N > 1 ? 2.0 * n / (N - 1) - 1.0 : 0.0;
        w[static_cast<std::size_t>(n)] = BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - t * t))) / BesselI0(beta);
    }
    std::vector<float> K(static_cast<std::size_t>(N) * N);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) K[static_cast<std::size_t>(i) * N + j] = static_cast<float>(w[i] * w[j]);
    return K;
}

} // namespace lumen::detail
