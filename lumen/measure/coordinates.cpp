#include "lumen/measure/coordinates.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <new>

namespace lumen {

namespace {

using i64 = std::int64_t;

// Lists are indexed by int: a count beyond that range cannot be held.
int CheckedCount(i64 n)
{
    if (n < 0 || n > std::numeric_limits<int>::max()) throw std::bad_array_new_length();
    return static_cast<int>(n);
}

// Difference with 32-bit wrap-around, as the point difference does.
int WrapSub(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Writes the map of a mask (slot k for the k-th non-zero element, -1 for a
// zero one) and returns the number of non-zero elements.
i64 FillMap(const uchar* m, int* c, i64 N)
{
    i64 k = 0;
    for (i64 i = 0; i < N; ++i) c[i] = m[i] ? static_cast<int>(k++) : -1;
    return k;
}

i64 CountNonZero(const uchar* m, i64 N)
{
    i64 k = 0;
    for (i64 i = 0; i < N; ++i) k += m[i] != 0;
    return k;
}

i64 Count(const F2DTModel<uchar>& I) { return static_cast<i64>(I.W) * I.H; }
i64 Count(const F3DTModel<uchar>& I) { return I.W * I.H * I.Z; }

// Calls f(z, y, x, k) for the k-th non-zero element in storage order.
template <class F>
void ForEachNonZero(const uchar* m, i64 W, i64 H, i64 Z, F f)
{
    int k = 0;
    const uchar* p = m;
    for (i64 z = 0; z < Z; ++z)
        for (i64 y = 0; y < H; ++y)
            for (i64 x = 0; x < W; ++x, ++p)
                if (*p) f(static_cast<int>(z), static_cast<int>(y), static_cast<int>(x), k++);
}

void ListsXY(const F2DTModel<uchar>& I, i64 n, FDTModel<int>& px, FDTModel<int>& py)
{
    const int cnt = CheckedCount(n);
    Resize(px, cnt);
    Resize(py, cnt);
    ForEachNonZero(I.data, I.W, I.H, 1, [&](int, int y, int x, int k) {
        px[k] = x;
        py[k] = y;
    });
}

void ListsXYZ(const F3DTModel<uchar>& I, i64 n, FDTModel<int>& px, FDTModel<int>& py, FDTModel<int>& pz)
{
    const int cnt = CheckedCount(n);
    Resize(px, cnt);
    Resize(py, cnt);
    Resize(pz, cnt);
    ForEachNonZero(I.data, I.W, I.H, I.Z, [&](int z, int y, int x, int k) {
        px[k] = x;
        py[k] = y;
        pz[k] = z;
    });
}

void ListPt(const uchar* m, i64 W, i64 H, i64 Z, i64 n, FDTModel<Pt<int>>& p)
{
    Resize(p, CheckedCount(n));
    ForEachNonZero(m, W, H, Z, [&](int z, int y, int x, int k) { p[k] = Pt<int>(x, y, z); });
}

// Position list, common to the 2-D and 3-D index maps: `map` has N elements.
bool AddPos(FDTModel<int>& tab, FDTModel<int>* tab2, int& n, int* map, i64 N, int pos, int val)
{
    if (n < 0 || n >= tab.W || (tab2 && n >= tab2->W)) return false;
    if (pos < 0 || pos >= N) return false;
    tab[n] = pos;
    if (tab2) (*tab2)[n] = val;
    map[pos] = n;
    ++n;
    return true;
}

bool DeletePos(FDTModel<int>& tab, FDTModel<int>* tab2, int& n, int* map, i64 N, int pos)
{
    if (n > tab.W || (tab2 && n > tab2->W)) return false;
    if (pos < 0 || pos >= N) return false;
    const int s = map[pos];
    if (s < 0 || s >= n) return false;
    const int last = tab[n - 1];
    if (last < 0 || last >= N) return false;  // a foreign entry: never write outside the map
    tab[s] = last;
    if (tab2) (*tab2)[s] = (*tab2)[n - 1];
    map[last] = s;
    --n;
    return true;
}

// Truncation toward zero, then the low 8 bits of the integer.
uchar LowByte(double v)
{
    if (!std::isfinite(v)) return 0;
    double r = std::fmod(std::trunc(v), 256.0);  // exact for integers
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

// ---------------------------------------------------------------- coordinates of a mask

bool TransformToCoord(const F2DTModel<uchar>& I, F2DTModel<int>& C, FDTModel<int>& px, FDTModel<int>& py)
{
    Resize(C, I.W, I.H);
    ListsXY(I, FillMap(I.data, C.data, Count(I)), px, py);
    return true;
}

bool TransformToCoord(const F2DTModel<uchar>& I, FDTModel<int>& px, FDTModel<int>& py)
{
    ListsXY(I, CountNonZero(I.data, Count(I)), px, py);
    return true;
}

bool TransformToCoord(const F2DTModel<uchar>& I, F2DTModel<int>& C, FDTModel<Pt<int>>& p)
{
    Resize(C, I.W, I.H);
    ListPt(I.data, I.W, I.H, 1, FillMap(I.data, C.data, Count(I)), p);
    return true;
}

bool TransformToCoord(const F2DTModel<uchar>& I, FDTModel<Pt<int>>& p)
{
    ListPt(I.data, I.W, I.H, 1, CountNonZero(I.data, Count(I)), p);
    return true;
}

bool TransformToCoord(const F3DTModel<uchar>& I, F3DTModel<int>& C, FDTModel<int>& px, FDTModel<int>& py,
                      FDTModel<int>& pz)
{
    Resize(C, I.W, I.H, I.Z);
    ListsXYZ(I, FillMap(I.data, C.data, Count(I)), px, py, pz);
    return true;
}

bool TransformToCoord(const F3DTModel<uchar>& I, FDTModel<int>& px, FDTModel<int>& py, FDTModel<int>& pz)
{
    ListsXYZ(I, CountNonZero(I.data, Count(I)), px, py, pz);
    return true;
}

bool TransformToCoord(const F3DTModel<uchar>& I, F3DTModel<int>& C, FDTModel<Pt<int>>& p)
{
    Resize(C, I.W, I.H, I.Z);
    ListPt(I.data, I.W, I.H, I.Z, FillMap(I.data, C.data, Count(I)), p);
    return true;
}

bool TransformToCoord(const F3DTModel<uchar>& I, FDTModel<Pt<int>>& p)
{
    ListPt(I.data, I.W, I.H, I.Z, CountNonZero(I.data, Count(I)), p);
    return true;
}

// ---------------------------------------------------------------- re-centring

bool CorrectFromCenter(FDTModel<int>& px, FDTModel<int>& py, int cx, int cy)
{
    if (px.W != py.W) return false;
    for (int i = 0; i < px.W; ++i) {
        px[i] = WrapSub(px[i], cx);
        py[i] = WrapSub(py[i], cy);
    }
    return true;
}

bool CorrectFromCenter(FDTModel<int>& px, FDTModel<int>& py, FDTModel<int>& pz, int cx, int cy, int cz)
{
    if (px.W != py.W || px.W != pz.W) return false;
    for (int i = 0; i < px.W; ++i) {
        px[i] = WrapSub(px[i], cx);
        py[i] = WrapSub(py[i], cy);
        pz[i] = WrapSub(pz[i], cz);
    }
    return true;
}

bool CorrectFromCenter(FDTModel<Pt<int>>& P, Pt<int> Pc)
{
    for (int i = 0; i < P.W; ++i) {
        const Ve<int> d = P[i] - Pc;
        P[i] = Pt<int>(d.vx, d.vy, d.vz);
    }
    return true;
}

// ---------------------------------------------------------------- position list

bool AddPosition(FDTModel<int>& tab, int& tabrealsize, F2DTModel<int>& I, int pos)
{
    return AddPos(tab, nullptr, tabrealsize, I.data, static_cast<i64>(I.W) * I.H, pos, 0);
}

bool AddPosition(FDTModel<int>& tab, int& tabrealsize, F3DTModel<int>& I, int pos)
{
    return AddPos(tab, nullptr, tabrealsize, I.data, I.W * I.H * I.Z, pos, 0);
}

bool AddPosition(FDTModel<int>& tab, FDTModel<int>& tab2, int& tabrealsize, F3DTModel<int>& I, int pos,
                 int valtab2)
{
    return AddPos(tab, &tab2, tabrealsize, I.data, I.W * I.H * I.Z, pos, valtab2);
}

bool DeletePosition(FDTModel<int>& tab, int& tabrealsize, F2DTModel<int>& I, int _pos)
{
    return DeletePos(tab, nullptr, tabrealsize, I.data, static_cast<i64>(I.W) * I.H, _pos);
}

bool DeletePosition(FDTModel<int>& tab, int& tabrealsize, F3DTModel<int>& I, int _pos)
{
    return DeletePos(tab, nullptr, tabrealsize, I.data, I.W * I.H * I.Z, _pos);
}

bool DeletePosition(FDTModel<int>& tab, FDTModel<int>& tab2, int& tabrealsize, F3DTModel<int>& I, int _pos)
{
    return DeletePos(tab, &tab2, tabrealsize, I.data, I.W * I.H * I.Z, _pos);
}

// ---------------------------------------------------------------- digital lines

bool LineFP3D(const Pt<int>& A, const Pt<int>& B, FDTModel<Pt<int>>& LineF)
{
    if (A == B) return false;
    i64 p[3] = {A.x, A.y, A.z};
    const i64 b[3] = {B.x, B.y, B.z};
    i64 a[3], s[3];
    for (int k = 0; k < 3; ++k) {
        const i64 d = b[k] - p[k];
        a[k] = 2 * (d < 0 ? -d : d);
        s[k] = (d > 0) - (d < 0);
    }
    // Driving axis: the longest, ties to x, then y.
    int m, u, v;
    if (a[0] >= a[1] && a[0] >= a[2]) {
        m = 0, u = 1, v = 2;
    } else if (a[1] >= a[0] && a[1] >= a[2]) {
        m = 1, u = 0, v = 2;
    } else {
        m = 2, u = 0, v = 1;
    }
    i64 eu = a[u] - a[m] / 2;
    i64 ev = a[v] - a[m] / 2;
    const int n = CheckedCount(a[m] / 2 + 1);
    Resize(LineF, n);
    for (int k = 0; k < n; ++k) {
        LineF[k] = Pt<int>(static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2]));
        if (p[m] == b[m]) break;
        if (eu >= 0) {
            p[u] += s[u];
            eu -= a[m];
        }
        if (ev >= 0) {
            p[v] += s[v];
            ev -= a[m];
        }
        p[m] += s[m];
        eu += a[u];
        ev += a[v];
    }
    return true;
}

void plotLine(int x0, int y0, int x1, int y1, FDTModel<int>& X, FDTModel<int>& Y)
{
    i64 x = x0, y = y0;
    const i64 dx = x1 > x0 ? i64(x1) - x0 : i64(x0) - x1;
    const i64 dy = y1 > y0 ? i64(y1) - y0 : i64(y0) - y1;
    const i64 sx = x0 < x1 ? 1 : -1;
    const i64 sy = y0 < y1 ? 1 : -1;
    i64 err = (dx > dy ? dx : -dy) / 2;
    const int n = CheckedCount(std::max(dx, dy) + 1);
    Resize(X, n);
    Resize(Y, n);
    for (int i = 0; i < n; ++i) {
        X[i] = static_cast<int>(x);
        Y[i] = static_cast<int>(y);
        if (x == x1 && y == y1) break;
        const i64 e2 = err;
        if (e2 > -dx) {
            err -= dy;
            x += sx;
        }
        if (e2 < dy) {
            err += dx;
            y += sy;
        }
    }
}

void plotLine(int x0, int y0, double val0, int x1, int y1, double val1, FDTModel<int>& X, FDTModel<int>& Y,
              FDTModel<double>& val)
{
    plotLine(x0, y0, x1, y1, X, Y);
    const int n = X.W;
    Resize(val, n);
    const int m = n - 1;
    if (m == 0) {
        val[0] = val0;  // a single point: the ramp has no length
        return;
    }
    for (int i = 0; i < n; ++i)
        val[i] = (static_cast<double>(m - i) * val0 + static_cast<double>(i) * val1) / static_cast<double>(m);
}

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
    if (n <= 1 || w < 1 || w > n) return minv;
    // Lemire's streaming filter: U holds the candidate maxima, L the
    // candidate minima of the current window, as indices.
    std::deque<i64> U, L;
    for (i64 i = 1; i < n; ++i) {
        if (i >= w) minv[static_cast<std::size_t>(i - w)] = a[static_cast<std::size_t>(L.empty() ? i - 1 : L.front())];
        if (a[static_cast<std::size_t>(i)] > a[static_cast<std::size_t>(i - 1)]) {
            L.push_back(i - 1);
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
