/*
 * Treats doubles as byte keys: LowByte reduces each value to 0 ... 255 and ByteCounts tallies the
 * keys. Sort writes each key as many times as it occurs, and Median stops at the middle rank of
 * the same tallies. StreamMax slides a window using two index deques. MiseEnCorrespondanceL1 tries
 * every shift in a fixed range and rebuilds A at the best one.
 */
#include "lumen/measure/signals.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace lumen {

namespace {

using i64 = std::int64_t;

// Truncation toward zero, then the low 8 bits of the integer.
uchar LowByte(double v)
{
    if (!std::isfinite(v)) return 0;
    double r = std::fmod(std::trunc(v), 256.0);  // exact for integers
    // fmod keeps the sign of its argument, so negative results are moved up: -257 gives fmod -1,
    // which becomes 255.
    if (r < 0) r += 256.0;
    return static_cast<uchar>(r);
}

std::array<i64, 256> ByteCounts(const FDTModel<double>& I)
{
    std::array<i64, 256> c{};
    for (int i = 0; i < I.W; ++i) ++c[LowByte(I.data[i])];
    return c;
}

} // namespace

// ---------------------------------------------------------------- 1-D statistics

bool Sort(const FDTModel<double>& I, FDTModel<double>& R)
{
    // Only 256 distinct keys: a counting sort. The counts are taken before R
    // is resized, so R may be I itself.
    const std::array<i64, 256> c = ByteCounts(I);
    Resize(R, I.W);
    int k = 0;
    for (int b = 0; b < 256; ++b)
        for (i64 j = 0; j < c[b]; ++j) R[k++] = static_cast<double>(b);
    return true;
}

double Median(const FDTModel<double>& I)
{
    if (I.W <= 0) return 0.0;
    const std::array<i64, 256> c = ByteCounts(I);
    // Example: reduced values 1, 2, 3, 4 give a target of 2, and the running count first exceeds 2
    // at key 3.
    const i64 target = I.W / 2;
    i64 seen = 0;
    for (int b = 0; b < 256; ++b) {
        seen += c[b];
        if (seen > target) return static_cast<double>(b);
    }
    return 255.0;  // not reached: the counts add up to W
}

VD StreamMax(const VD& a, int w)
{
    VD minv(a);
    const i64 n = static_cast<i64>(a.size());
    // minv starts as a copy, so the entries after n - w, where no full window starts, keep their
    // input values.
    if (n <= 1 || w < 1 || w > n) return minv;
    // Lemire's streaming filter: U holds the candidate maxima, L the
    // candidate minima of the current window, as indices.
    std::deque<i64> U, L;
    for (i64 i = 1; i < n; ++i) {
        // From i = w on, the window a[i-w .. i-1] is complete; an empty L means no earlier
        // candidate survives, so a[i-1] is the minimum. Example: a = {3,1,2} and w = 2 give
        // {1,1,2}.
        if (i >= w) minv[static_cast<std::size_t>(i - w)] = a[static_cast<std::size_t>(L.empty() ? i - 1 : L.front())];
        if (a[static_cast<std::size_t>(i)] > a[static_cast<std::size_t>(i - 1)]) {
            L.push_back(i - 1);
            // An index leaves its deque once it is w steps behind i, that is, once it is out of
            // the window.
            if (i == w + L.front()) L.pop_front();
            while (!U.empty()) {
                if (a[static_cast<std::size_t>(i)] <= a[static_cast<std::size_t>(U.back())]) {
                    if (i == w + U.front()) U.pop_front();
                    break;
                }
                U.pop_back();
            }
        } else {
            U.push_back(i - 1);
            if (i == w + U.front()) U.pop_front();
            while (!L.empty()) {
                if (a[static_cast<std::size_t>(i)] >= a[static_cast<std::size_t>(L.back())]) {
                    if (i == w + L.front()) L.pop_front();
                    break;
                }
                L.pop_back();
            }
        }
    }
    // The last window, a[n-w .. n-1], is written after the loop ends.
    minv[static_cast<std::size_t>(n - w)] = a[static_cast<std::size_t>(L.empty() ? n - 1 : L.front())];
    return minv;
}

VUC MiseEnCorrespondanceL1(const VUC& ref, const VUC& A, double& score)
{
    if (ref.size() != A.size()) return A;
    const i64 n = static_cast<i64>(A.size());
    double best = static_cast<double>(n * 10000);
    i64 chosen = 0;
    bool tried = false;
    // The strict < keeps the first, most negative, shift among equal scores, and best starts above
    // any mean difference of bytes.
    for (i64 t = -(n / 2); t <= n / 2 - 1; ++t) {
        // Positions i with 0 < i + t < n.
        const i64 lo = std::max<i64>(0, 1 - t);
        const i64 hi = std::min<i64>(n, n - t);
        i64 sum = 0, count = 0;
        for (i64 i = lo; i < hi; ++i) {
            const int d = int(ref[static_cast<std::size_t>(i)]) - int(A[static_cast<std::size_t>(i + t)]);
            sum += d < 0 ? -d : d;
            ++count;
        }
        const double cand = count ? static_cast<double>(sum) / static_cast<double>(count) : 0.0;
        if (cand < best) {
            best = cand;
            chosen = t;
        }
        tried = true;
    }
    VUC r(static_cast<std::size_t>(n), 0);
    for (i64 i = 0; i < n; ++i) {
        const i64 j = i + chosen;
        // Positions that would read A[0] or go past A's end stay 0.
        if (j > 0 && j < n) r[static_cast<std::size_t>(i)] = A[static_cast<std::size_t>(j)];
    }
    score = tried ? best : 0.0;
    return r;
}

VUC MiseEnCorrespondanceL1(const VUC& ref, const VUC& A)
{
    double score = 0.0;
    return MiseEnCorrespondanceL1(ref, A, score);
}

} // namespace lumen
