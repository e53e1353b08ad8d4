// The transforms of the collaborative filter: orthonormal, exact round trips,
// and the textbook DCT-II.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "lumen/denoise/detail/transforms.hpp"

namespace {

using namespace lumen::detail;

// Orthonormal DCT-II of an N x N block, straight from its definition.
std::vector<double> TextbookDct2(const std::vector<double>& X, int N)
{
    const double pi = 3.14159265358979323846;
    // The scale factors sqrt(1/N) for frequency 0 and sqrt(2/N) otherwise make the basis
    // orthonormal, so the inverse is the transpose.
    auto a = [&](int k) { return k == 0 ? std::sqrt(1.0 / N) : std::sqrt(2.0 / N); };
    std::vector<double> S(static_cast<std::size_t>(N * N));
    // S[v*N+u] holds vertical frequency v (paired with row index i) and horizontal frequency u
    // (paired with column index j). The O(N⁴) cost is acceptable for a reference.
    for (int v = 0; v < N; ++v)
        for (int u = 0; u < N; ++u) {
            double s = 0;
            for (int i = 0; i < N; ++i)
                for (int j = 0; j < N; ++j)
                    s += X[static_cast<std::size_t>(i * N + j)] * std::cos(pi * (2 * i + 1) * v / (2.0 * N)) *
                         std::cos(pi * (2 * j + 1) * u / (2.0 * N));
            S[static_cast<std::size_t>(v * N + u)] = a(v) * a(u) * s;
        }
    return S;
}

// A fixed seed makes each block the same on every run; values are uniform in [lo, hi).
std::vector<double> RandomBlock(int n, unsigned seed, double lo = -1.0, double hi = 1.0)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = d(gen);
    return v;
}

// The fixture is parameterised over the block size N.
class BlockTransform : public ::testing::TestWithParam<int> {};

TEST_P(BlockTransform, MatchesTextbookFormulaAndRoundTripsExactly)
{
    const int N = GetParam();
    // C is read row-major as C[a*N+n]; each pair of rows must have dot product 1 with itself and 0
    // with any other, to within 1e-14.
    const auto C = DctMatrix<double>(N);
    // Rows of the matrix are orthonormal.
    for (int a = 0; a < N; ++a)
        for (int b = 0; b < N; ++b) {
            double dot = 0;
            for (int n = 0; n < N; ++n) dot += C[static_cast<std::size_t>(a * N + n)] * C[static_cast<std::size_t>(b * N + n)];
            EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-14) << a << "," << b;
        }
    // The seed depends on N, so each size gets its own random block.
    const auto X = RandomBlock(N * N, 7u + static_cast<unsigned>(N));
    std::vector<double> S(X.size()), back(X.size()), tmp(X.size());
    // tmp is scratch space of N*N values for the separable pass.
    Dct2Forward(C.data(), N, X.data(), N, S.data(), tmp.data());
    const auto ref = TextbookDct2(X, N);
    double energyX = 0, energyS = 0;
    for (std::size_t i = 0; i < X.size(); ++i) {
        EXPECT_NEAR(S[i], ref[i], 1e-10) << "coefficient " << i;
        energyX += X[i] * X[i];
        energyS += S[i] * S[i];
    }
    // An orthonormal transform keeps the energy, so the sums of squares must agree to about 1e-13.
    EXPECT_NEAR(energyS / energyX, 1.0, 1e-13);
    // The inverse uses the same matrix C and must bring back every sample to within 1e-12.
    Dct2Inverse(C.data(), N, S.data(), back.data(), tmp.data());
    for (std::size_t i = 0; i < X.size(); ++i) EXPECT_NEAR(back[i], X[i], 1e-12) << "sample " << i;
}

// 8 is the usual block; 11 and 12 are the high-noise blocks; 5 takes the general path.
INSTANTIATE_TEST_SUITE_P(Sizes, BlockTransform, ::testing::Values(8, 11, 12, 5));

// BandSpectra computes the spectrum at every block position of a band of rows y0..y0+rows−1 and
// columns 0..W−N. Here that is 6 rows × 14 positions × 64 coefficients.
TEST(BandSpectra, EveryBlockPositionMatchesTheTextbookTransform)
{
    const int W = 21, H = 17, N = 8, y0 = 3, rows = 6;
    const auto pixels = RandomBlock(W * H, 99u, 0.0, 255.0);
    std::vector<float> image(pixels.begin(), pixels.end());
    const auto C = DctMatrix<float>(N);
    std::vector<float> planes, tmp;
    BandSpectra(image.data(), W, C.data(), N, y0, rows, planes, tmp);
    const int Wp = W - N + 1;
    // Planes are coefficient-major: coefficient k of the block at (y, x) sits at index (k*rows + y
    // − y0)*Wp + x.
    ASSERT_EQ(planes.size(), static_cast<std::size_t>(N * N * rows * Wp));
    for (int y = y0; y < y0 + rows; ++y)
        for (int x = 0; x < Wp; ++x) {
            std::vector<double> block(static_cast<std::size_t>(N * N));
            for (int i = 0; i < N; ++i)
                for (int j = 0; j < N; ++j) block[static_cast<std::size_t>(i * N + j)] = image[static_cast<std::size_t>((y + i) * W + x + j)];
            const auto ref = TextbookDct2(block, N);
            // The image is float and pixels run up to 255, so the tolerance against the double
            // reference is 2e-3.
            for (int k = 0; k < N * N; ++k)
                ASSERT_NEAR(planes[static_cast<std::size_t>((k * rows + y - y0) * Wp + x)], ref[static_cast<std::size_t>(k)], 2e-3)
                    << "block (" << y << "," << x << ") coefficient " << k;
        }
}

// The block-by-block spectra are TileSpectra's, bit for bit, for every block
// size of the profiles and the general one, with windows whose width is not
// a whole number of vector chunks (or less than one) and that do not start at
// the image's edge.
TEST(TileSpectraBlocks, SameBitsAsThePlaneByPlaneSpectra)
{
    const int W = 61;
    const struct {
        int N, cols;
    } cases[] = {{8, W - 8 + 1 - 5}, {11, W - 11 + 1 - 5}, {12, W - 12 + 1 - 5}, {5, W - 5 + 1 - 5}, {8, 7}, {12, 3}, {11, 20}};
    for (const auto& c : cases) {
        const int N = c.N, cols = c.cols;
        const int H = 40, y0 = 2, rows = 9, x0 = 3;
        const auto pixels = RandomBlock(W * H, static_cast<unsigned>(N), 0.0, 255.0);
        std::vector<float> image(pixels.begin(), pixels.end());
        const auto C = DctMatrix<float>(N);
        const int K = N * N;
        // TileSpectra lays coefficients out by plane (k*plane + p); TileSpectraBlocks writes them
        // by block (p*K + k) and also fills planes2 in the plane layout.
        const std::size_t plane = static_cast<std::size_t>(rows) * cols;
        // planes2 and blocks are prefilled with −1, so any entry left unwritten fails the
        // comparison.
        std::vector<float> planes, tmp, local, planes2(plane * K, -1.0f);
        TileSpectra(image.data(), W, C.data(), N, y0, rows, x0, cols, planes, tmp);
        std::vector<float> blocks(plane * K, -1.0f);
        TileSpectraBlocks(image.data(), W, C.data(), N, y0, rows, x0, cols, blocks.data(), planes2.data(), tmp, local);
        for (std::size_t p = 0; p < plane; ++p)
            for (int k = 0; k < K; ++k) {
                // ASSERT_EQ on floats demands identical bits, not just closeness.
                ASSERT_EQ(blocks[p * K + k], planes[k * plane + p]) << "N " << N << " block " << p << " coefficient " << k;
                ASSERT_EQ(planes2[k * plane + p], planes[k * plane + p]) << "N " << N << " block " << p << " coefficient " << k;
            }
    }
}

// With a threshold the planes hold the hard-thresholded spectra (a
// coefficient exactly at the threshold is not above it and becomes 0); the
// blocks keep every coefficient. Without one (a negative threshold) the planes
// are the spectra themselves, sign of zero included.
TEST(TileSpectraBlocks, PlanesHoldTheThresholdedSpectraWhenAsked)
{
    for (int N : {8, 12}) {
        const int W = 50, H = 30, y0 = 1, rows = 6, x0 = 2, cols = 21;
        const auto pixels = RandomBlock(W * H, static_cast<unsigned>(N) + 7u, 0.0, 255.0);
        std::vector<float> image(pixels.begin(), pixels.end());
        const auto C = DctMatrix<float>(N);
        const int K = N * N;
        const std::size_t plane = static_cast<std::size_t>(rows) * cols;
        std::vector<float> planes, tmp, local;
        TileSpectra(image.data(), W, C.data(), N, y0, rows, x0, cols, planes, tmp);
        // The threshold is the magnitude of coefficient 3 of block 5, so at least that one
        // coefficient equals it exactly.
        const float thr = std::fabs(planes[3 * plane + 5]);  // one coefficient sits exactly at the threshold
        std::vector<float> blocks(plane * K), held(plane * K);
        TileSpectraBlocks(image.data(), W, C.data(), N, y0, rows, x0, cols, blocks.data(), held.data(), tmp, local, thr);
        int zeroed = 0, kept = 0;
        for (std::size_t p = 0; p < plane; ++p)
            for (int k = 0; k < K; ++k) {
                const float a = planes[k * plane + p];
                ASSERT_EQ(blocks[p * K + k], a) << "N " << N << " block " << p << " coefficient " << k;
                // The comparison is strict: a magnitude equal to thr is not above it and must be
                // zeroed.
                const bool above = std::fabs(a) > thr;
                ASSERT_EQ(held[k * plane + p], above ? a : 0.0f) << "N " << N << " block " << p << " coefficient " << k;
                (above ? kept : zeroed) += 1;
            }
        EXPECT_EQ(held[3 * plane + 5], 0.0f) << N;
        // Both outcomes must occur, so neither the zeroing nor the keeping can pass vacuously.
        EXPECT_GT(zeroed, 0) << N;
        EXPECT_GT(kept, 0) << N;
    }
}

TEST(Haar, GroupTransformIsOrthonormalAndRoundTripsExactly)
{
    for (int n : {1, 2, 4, 16, 32}) {
        const int K = 3;
        // The group holds n elements of K = 3 values each, element j starting at j*K; the
        // transform runs across the n elements for each of the K positions.
        const auto g0 = RandomBlock(n * K, static_cast<unsigned>(n));
        std::vector<double> g = g0, tmp(g.size());
        HaarForward(g.data(), n, K, tmp.data());
        double e0 = 0, e1 = 0, sum = 0;
        for (std::size_t i = 0; i < g.size(); ++i) {
            e0 += g0[i] * g0[i];
            e1 += g[i] * g[i];
        }
        // The Haar transform of the group must keep its energy.
        EXPECT_NEAR(e1 / e0, 1.0, 1e-13) << n;
        // The first coefficient is the group's mean scaled by sqrt(n).
        for (int j = 0; j < n; ++j) sum += g0[static_cast<std::size_t>(j * K)];
        // The first coefficient is the sum of the first values over the group divided by sqrt(n);
        // for n = 1 it is the value itself.
        EXPECT_NEAR(g[0], sum / std::sqrt(static_cast<double>(n)), 1e-10) << n;
        HaarInverse(g.data(), n, K, tmp.data());
        // HaarInverse must restore every value to within 1e-12.
        for (std::size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(g[i], g0[i], 1e-12) << n << " element " << i;
    }
}

TEST(Kaiser, WindowIsSymmetricPeaksInTheMiddleAndFallsToOneOverI0AtTheCorners)
{
    const int N = 8;
    // The window holds N*N values row-major.
    const auto K = KaiserWindow(N, 2.0);
    const double edge = 1.0 / BesselI0(2.0);  // 1-D value at both ends
    // The corner value is the square of the 1-D end value, as a product of one 1-D window per axis
    // would give.
    EXPECT_NEAR(K[0], edge * edge, 1e-6);
    // This pins BesselI0(2) to a reference value to 1e-12.
    EXPECT_NEAR(BesselI0(2.0), 2.2795853023360673, 1e-12);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            // The first check is a vertical mirror, the second a transpose.
            EXPECT_FLOAT_EQ(K[static_cast<std::size_t>(i * N + j)], K[static_cast<std::size_t>((N - 1 - i) * N + j)]);
            EXPECT_FLOAT_EQ(K[static_cast<std::size_t>(i * N + j)], K[static_cast<std::size_t>(j * N + i)]);
        }
    // Down column 3 the values rise from row 1 to row 3, toward the centre.
    EXPECT_GT(K[static_cast<std::size_t>(3 * N + 3)], K[static_cast<std::size_t>(2 * N + 3)]);
    EXPECT_GT(K[static_cast<std::size_t>(2 * N + 3)], K[static_cast<std::size_t>(1 * N + 3)]);
}

} // namespace
