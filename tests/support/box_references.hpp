// Plain references for the box filter family: random images, the summed-area
// table by its textbook recurrence, box sums read from such a table, and the
// brute-force sum over a clipped box.
#pragma once

#include <algorithm>
#include <cstddef>
#include <random>
#include <type_traits>
#include <vector>

#include "lumen/arrays/typed_arrays.hpp"

namespace lumen_test {

// A W x H image of random values: any byte, ints within +-10^6, reals within +-1000.
template <class T>
lumen::F2DTModel<T> RandomImage(std::mt19937& rng, int W, int H)
{
    lumen::F2DTModel<T> I(W, H);
    for (int i = 0; i < W * H; ++i) {
        if constexpr (std::is_same_v<T, unsigned char>)
            I(i) = static_cast<unsigned char>(rng() & 255);
        else if constexpr (std::is_same_v<T, int>)
            I(i) = static_cast<int>(rng() % 2000001) - 1000000;
        else
            I(i) = static_cast<T>(std::uniform_real_distribution<double>(-1000.0, 1000.0)(rng));
    }
    return I;
}

// Half-sizes normalised as the two-size box mean does.
inline void ClampHalfSizes(int W, int H, int& tvw, int& tvh)
{
    if (tvh < 0) tvh = 0;
    if (tvw < 0) tvw = 0;
    if (tvh >= H) tvh = H - 1;
    if (tvw >= W) tvw = W - 1;
}

// Straight row-by-row summed-area table.
template <class T>
std::vector<double> PlainIntegral(const lumen::F2DTModel<T>& I)
{
    const int W = I.W, H = I.H;
    std::vector<double> R(static_cast<std::size_t>(W) * H);
    auto in = [&](int y, int x) { return static_cast<double>(I(y, x)); };
    auto r = [&](int y, int x) -> double& { return R[static_cast<std::size_t>(y) * W + x]; };
    r(0, 0) = in(0, 0);
    for (int x = 1; x < W; ++x) r(0, x) = in(0, x) + r(0, x - 1);
    for (int y = 1; y < H; ++y) r(y, 0) = r(y - 1, 0) + in(y, 0);
    for (int y = 1; y < H; ++y)
        for (int x = 1; x < W; ++x) r(y, x) = ((in(y, x) + r(y, x - 1)) + r(y - 1, x)) - r(y - 1, x - 1);
    return R;
}

// Sum of the box of half-sizes (tvw, tvh) around (y, x), clipped to W x H,
// read from a summed-area table s(y, x) with the library's order of
// operations; `count` receives the number of pixels the box covers.
template <class Table>
double BoxSumFromTable(const Table& s, int W, int H, int y, int x, int tvw, int tvh, int& count)
{
    const int y2 = std::min(y + tvh, H - 1), x2 = std::min(x + tvw, W - 1);
    const int y1 = y - tvh - 1, x1 = x - tvw - 1;
    double sum = s(y2, x2);
    if (x1 >= 0) {
        sum = sum - s(y2, x1);
        if (y1 >= 0) sum = s(y1, x1) + sum;
    }
    if (y1 >= 0) sum = sum - s(y1, x2);
    count = (y2 - std::max(y1, -1)) * (x2 - std::max(x1, -1));
    return sum;
}

// Box mean of every pixel from the plain summed-area table.
template <class T>
std::vector<double> PlainBoxMean(const lumen::F2DTModel<T>& I, int tvw, int tvh)
{
    const int W = I.W, H = I.H;
    const std::vector<double> S = PlainIntegral(I);
    auto s = [&](int y, int x) { return S[static_cast<std::size_t>(y) * W + x]; };
    std::vector<double> M(static_cast<std::size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int count = 0;
            const double sum = BoxSumFromTable(s, W, H, y, x, tvw, tvh, count);
            M[static_cast<std::size_t>(y) * W + x] = sum / count;
        }
    return M;
}

// Brute-force sum over the clipped box, in long double (exact for integers).
template <class T>
void BruteBox(const lumen::F2DTModel<T>& I, int tvw, int tvh, int y, int x, long double& sum, int& count)
{
    sum = 0;
    count = 0;
    for (int yy = std::max(0, y - tvh); yy <= std::min(I.H - 1, y + tvh); ++yy)
        for (int xx = std::max(0, x - tvw); xx <= std::min(I.W - 1, x + tvw); ++xx) {
            sum += static_cast<long double>(I(yy, xx));
            ++count;
        }
}

} // namespace lumen_test
