#include "lumen/measure/histograms.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "lumen/filters/box_morphology.hpp"

namespace lumen {

namespace {

using Hist256 = std::array<std::int64_t, 256>;
using LevelTable = std::array<uchar, 256>;

// Calls f(row, count) for every row of a nested-vector image, `count` being
// the first row's length cut to the row's own length.
template <class Row, class F>
void ForEachRow(const std::vector<Row>& T, F&& f)
{
    const std::size_t W = T.empty() ? 0 : T[0].size();
    for (const Row& row : T) f(row, std::min(W, row.size()));
}

Hist256 CountLevels(const uchar* p, std::int64_t n)
{
    Hist256 h{};
    for (std::int64_t i = 0; i < n; ++i) ++h[p[i]];
    return h;
}

Hist256 CountLevels(const V2UC& T)
{
    Hist256 h{};
    ForEachRow(T, [&](const VUC& row, std::size_t n) {
        for (std::size_t x = 0; x < n; ++x) ++h[row[x]];
    });
    return h;
}

std::int64_t PixelCount(const F2DTModel<uchar>& I)
{
    return (I.W > 0 && I.H > 0) ? static_cast<std::int64_t>(I.W) * I.H : 0;
}

std::int64_t PixelCount(const F3DTModel<uchar>& I)
{
    return (I.W > 0 && I.H > 0 && I.Z > 0) ? I.W * I.H * I.Z : 0;
}

VI ToVI(const Hist256& h)
{
    VI r(256);
    for (int v = 0; v < 256; ++v) r[v] = static_cast<int>(h[v]);
    return r;
}

// Truncation toward zero of a double into int64, saturating; NaN gives 0.
std::int64_t TruncToInt64(double d)
{
    if (std::isnan(d)) return 0;
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(d);
}

// Output level of every grey value for a threshold list (non-empty) and a
// level mode; `hist` is needed by modes 1 and 2 only.
LevelTable BuildLevels(std::vector<uchar> t, int type, const Hist256* hist)
{
    std::sort(t.begin(), t.end());
    const std::size_t n = t.size();

    // class of v = number of thresholds <= v
    std::array<std::size_t, 256> cls{};
    for (int v = 0; v < 256; ++v)
        cls[v] = static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), static_cast<uchar>(v)) - t.begin());

    std::vector<uchar> L(n + 1, 0);
    if (type == 1) {
        std::vector<std::int64_t> sum(n + 1, 0), count(n + 1, 0);
        for (int v = 0; v < 256; ++v) {
            sum[cls[v]] += static_cast<std::int64_t>(v) * (*hist)[v];
            count[cls[v]] += (*hist)[v];
        }
        for (std::size_t k = 0; k <= n; ++k)
            if (count[k] > 0)
                L[k] = static_cast<uchar>(static_cast<int>(static_cast<double>(sum[k]) / static_cast<double>(count[k])));
    } else if (type == 2) {
        std::vector<std::int64_t> top(n + 1, 0);
        for (int v = 0; v < 256; ++v) {
            if ((*hist)[v] > top[cls[v]]) {  // strict: the smallest of equally frequent values stays
                top[cls[v]] = (*hist)[v];
                L[cls[v]] = static_cast<uchar>(v);
            }
        }
    } else {
        const std::size_t step = 256 / n;
        for (std::size_t k = 1; k < n; ++k) L[k] = static_cast<uchar>(k * step);
        L[n] = 255;
    }

    LevelTable lut{};
    for (int v = 0; v < 256; ++v) lut[v] = L[cls[v]];
    return lut;
}

// Colour of the inner classes of ThrCouleur (red, green, blue).
constexpr int kClassColours[15][3] = {
    {75, 155, 207}, {128, 40, 144}, {246, 139, 50}, {185, 218, 157}, {217, 82, 70},
    {151, 197, 211}, {255, 0, 0},   {0, 0, 255},    {230, 126, 48},  {86, 130, 3},
    {102, 0, 153},  {255, 94, 77},  {255, 255, 0},  {255, 192, 203}, {0, 80, 0},
};

void ThrCouleurSorted(const V2UC& T, const VI& t, V2UC& IR, V2UC& IG, V2UC& IB)
{
    const int W = GetW(T), H = GetH(T);
    const int n = static_cast<int>(t.size());
    std::array<LevelTable, 3> lut{};
    for (int v = 0; v < 256; ++v) {
        const int d = n >= 1 ? 2 : 1;
        for (auto& l : lut) l[v] = static_cast<uchar>(v / d);
        if (n == 0) continue;
        if (v >= t[n - 1]) {
            for (auto& l : lut) l[v] = static_cast<uchar>(v / 3 + 170);
            continue;
        }
        for (int k = 0; k < n - 1 && k < 15; ++k) {
            if (t[k] <= v && v < t[k + 1]) {
                for (int c = 0; c < 3; ++c) lut[c][v] = static_cast<uchar>(((v / 2) + 100) * kClassColours[k][c] / 255);
            }
        }
    }
    Resize(IR, W, H);
    Resize(IG, W, H);
    Resize(IB, W, H);
    for (int y = 0; y < H; ++y) {
        const VUC& row = T[y];
        const int xn = std::min(W, static_cast<int>(row.size()));
        for (int x = 0; x < xn; ++x) {
            const uchar v = row[x];
            IR[y][x] = lut[0][v];
            IG[y][x] = lut[1][v];
            IB[y][x] = lut[2][v];
        }
    }
}

} // namespace

// ---------------------------------------------------------------- histograms

bool Histo(const F2DTModel<uchar>& I, FDTModel<int>& histo)
{
    const Hist256 h = CountLevels(I.data, PixelCount(I));
    Resize(histo, 256);
    for (int v = 0; v < 256; ++v) histo[v] = static_cast<int>(h[v]);
    return true;
}

bool Histo(const F3DTModel<uchar>& I, FDTModel<int>& histo)
{
    const Hist256 h = CountLevels(I.data, PixelCount(I));
    Resize(histo, 256);
    for (int v = 0; v < 256; ++v) histo[v] = static_cast<int>(h[v]);
    return true;
}

VI Histo(const V2UC& T) { return ToVI(CountLevels(T)); }

VI Histo(const V3UC& T)
{
    Hist256 h{};
    const std::size_t H = (T.empty()) ? 0 : T[0].size();
    const std::size_t W = (T.empty() || T[0].empty()) ? 0 : T[0][0].size();
    for (const V2UC& plane : T) {
        const std::size_t yn = std::min(H, plane.size());
        for (std::size_t y = 0; y < yn; ++y) {
            const VUC& row = plane[y];
            const std::size_t xn = std::min(W, row.size());
            for (std::size_t x = 0; x < xn; ++x) ++h[row[x]];
        }
    }
    return ToVI(h);
}

VI Histo16bits(const V2I& T)
{
    VI h(65536, 0);
    ForEachRow(T, [&](const VI& row, std::size_t n) {
        for (std::size_t x = 0; x < n; ++x)
            if (row[x] >= 0 && row[x] < 65536) ++h[static_cast<std::size_t>(row[x])];
    });
    return h;
}

namespace {
bool SameSize(const V2UC& A, const V2UC& B) { return GetW(A) == GetW(B) && GetH(A) == GetH(B); }

// Calls f(r, g, b) for every pixel of three channels of equal size.
template <class F>
void ForEachRGB(const V2UC& R, const V2UC& G, const V2UC& B, F&& f)
{
    const std::size_t W = static_cast<std::size_t>(GetW(R));
    for (std::size_t y = 0; y < R.size(); ++y) {
        const std::size_t xn = std::min({W, R[y].size(), G[y].size(), B[y].size()});
        for (std::size_t x = 0; x < xn; ++x) f(R[y][x], G[y][x], B[y][x]);
    }
}
} // namespace

VI Histo(const V2UC& R, const V2UC& G, const V2UC& B)
{
    if (!SameSize(R, G) || !SameSize(R, B)) return VI();
    VI h(256, 0);
    ForEachRGB(R, G, B, [&](uchar r, uchar g, uchar b) { ++h[(r + g + b) / 3]; });
    return h;
}

bool Histo(const V2UC& R, const V2UC& G, const V2UC& B, VI& HH, VI& HR, VI& HG, VI& HB)
{
    if (!SameSize(R, G) || !SameSize(R, B)) return false;
    for (VI* h : {&HH, &HR, &HG, &HB}) h->assign(256, 0);
    ForEachRGB(R, G, B, [&](uchar r, uchar g, uchar b) {
        ++HH[(r + g + b) / 3];
        ++HR[r];
        ++HG[g];
        ++HB[b];
    });
    return true;
}

namespace {
// Percentile walk over the entries in the order given by `index(j)`, j = 0 ... W-1.
template <class Index>
int PercentileWalk(const FDTModel<int>& histo, double s, int none, Index index)
{
    if (s < 0.0) s = 0.0;
    if (s > 1.0) s = 1.0;
    const int W = histo.W > 0 ? histo.W : 0;
    double total = 0.0;
    for (int i = 0; i < W; ++i) total += static_cast<double>(histo[i]);
    const double target = total * s;
    double sum = 0.0;
    int found = none;
    for (int j = 0; j < W; ++j) {
        const int i = index(j);
        sum += static_cast<double>(histo[i]);
        if (histo[i] != 0) {
            found = i;
            if (sum >= target) return i;
        }
    }
    return found;
}
} // namespace

int HistoGetIndMaxSeuil(const FDTModel<int>& histo, double s)
{
    const int W = histo.W;
    // a histogram without entries has no last index: 0 keeps the result usable as an index
    return PercentileWalk(histo, s, W > 0 ? W - 1 : 0, [W](int j) { return W - 1 - j; });
}

int HistoGetIndMinSeuil(const FDTModel<int>& histo, double s)
{
    return PercentileWalk(histo, s, 0, [](int j) { return j; });
}

// ---------------------------------------------------------------- thresholds

bool Thr(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, FDTModel<uchar> s, int type)
{
    if (s.W <= 0) return false;
    const std::int64_t n = PixelCount(I);
    Hist256 h{};
    if (type == 1 || type == 2) h = CountLevels(I.data, n);
    const LevelTable lut = BuildLevels(std::vector<uchar>(s.data, s.data + s.W), type, &h);
    // Built aside so that R may be I itself.
    F2DTModel<uchar> out;
    Resize(out, I.W, I.H);
    for (std::int64_t i = 0; i < n; ++i) out.data[i] = lut[I.data[i]];
    R = std::move(out);
    return true;
}

bool Thr(const F3DTModel<uchar>& I, F3DTModel<uchar>& R, FDTModel<uchar> s, int type)
{
    if (s.W <= 0) return false;
    const std::int64_t n = PixelCount(I);
    Hist256 h{};
    if (type == 1 || type == 2) h = CountLevels(I.data, n);
    const LevelTable lut = BuildLevels(std::vector<uchar>(s.data, s.data + s.W), type, &h);
    F3DTModel<uchar> out;
    Resize(out, I.W, I.H, I.Z);
    for (std::int64_t i = 0; i < n; ++i) out.data[i] = lut[I.data[i]];
    R = std::move(out);
    return true;
}

V2UC Thr(const V2UC& I, const VUC& _s, int type)
{
    if (_s.empty()) return I;
    Hist256 h{};
    if (type == 1 || type == 2) h = CountLevels(I);
    const LevelTable lut = BuildLevels(_s, type, &h);
    V2UC R = CreateV2UC(GetW(I), GetH(I));
    for (std::size_t y = 0; y < I.size(); ++y) {
        const std::size_t xn = std::min(R[y].size(), I[y].size());
        for (std::size_t x = 0; x < xn; ++x) R[y][x] = lut[I[y][x]];
    }
    return R;
}

V2UC Thr(const V2UC& I, const VI& _s, int type)
{
    VUC s(_s.size());
    for (std::size_t i = 0; i < _s.size(); ++i) s[i] = static_cast<uchar>(_s[i] & 0xFF);
    return Thr(I, s, type);
}

V2UC Thr(const V2UC& I, int _s, int type) { return Thr(I, VUC{static_cast<uchar>(_s & 0xFF)}, type); }

V2UC Thr(const V2UC& I, std::initializer_list<int> _s, int type) { return Thr(I, VI(_s), type); }

V2D Thr(const V2D& I, double s, double val0, double val1)
{
    V2D R = CreateV2D(GetW(I), GetH(I));
    for (std::size_t y = 0; y < I.size(); ++y) {
        const std::size_t xn = std::min(R[y].size(), I[y].size());
        for (std::size_t x = 0; x < xn; ++x) {
            const double v = I[y][x];
            R[y][x] = (v > s || std::isnan(v)) ? val1 : val0;
        }
    }
    return R;
}

void ThrCouleur(const V2UC& T, const VI& _s, V2UC& IR, V2UC& IG, V2UC& IB)
{
    VI t(_s);
    std::sort(t.begin(), t.end());
    ThrCouleurSorted(T, t, IR, IG, IB);
}

void ThrCouleur(const V2UC& T, const VUC& _s, V2UC& IR, V2UC& IG, V2UC& IB)
{
    VI t(_s.begin(), _s.end());
    std::sort(t.begin(), t.end());
    ThrCouleurSorted(T, t, IR, IG, IB);
}

void ThrCouleur(const V2UC& T, std::initializer_list<int> _s, V2UC& IR, V2UC& IG, V2UC& IB)
{
    ThrCouleur(T, VI(_s), IR, IG, IB);
}

// ---------------------------------------------------------------- extremes, dynamics

bool GetMax(const F2DTModel<double>& I, double& R)
{
    double m = -std::numeric_limits<double>::max();
    const std::int64_t n = (I.W > 0 && I.H > 0) ? static_cast<std::int64_t>(I.W) * I.H : 0;
    for (std::int64_t i = 0; i < n; ++i)
        if (I.data[i] >= m) m = I.data[i];
    R = m;
    return true;
}

bool GetMin(const F2DTModel<double>& I, double& R)
{
    double m = std::numeric_limits<double>::max();
    const std::int64_t n = (I.W > 0 && I.H > 0) ? static_cast<std::int64_t>(I.W) * I.H : 0;
    for (std::int64_t i = 0; i < n; ++i)
        if (I.data[i] <= m) m = I.data[i];
    R = m;
    return true;
}

bool GetMinMax(const F2DTModel<uchar>& I, int& indmin, int& indmax, double pourc)
{
    if (pourc > 0.5) pourc = 0.5;
    const std::int64_t N = PixelCount(I);
    const Hist256 h = CountLevels(I.data, N);
    const std::int64_t k = TruncToInt64(static_cast<double>(N) * pourc);

    indmin = 0;
    std::int64_t sum = h[0];
    while (sum < k && indmin < 255) sum += h[++indmin];

    indmax = 255;
    sum = h[255];
    while (sum < k && indmax > 0) sum += h[--indmax];
    return true;
}

bool FullDynamic(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, double pourc)
{
    if (pourc > 0.5) pourc = 0.5;
    int mn = 0, mx = 255;
    GetMinMax(I, mn, mx, pourc);

    LevelTable lut{};
    for (int v = 0; v < 256; ++v) {
        if (mx == mn) {
            lut[v] = v > mn ? 255 : 0;
        } else {
            double r = static_cast<double>(v - mn) * 255.0 / static_cast<double>(mx - mn);
            if (r < 0.0) r = 0.0;
            if (r > 255.0) r = 255.0;
            lut[v] = static_cast<uchar>(r);
        }
    }
    const std::int64_t n = PixelCount(I);
    F2DTModel<uchar> out;  // built aside so that R may be I itself
    Resize(out, I.W, I.H);
    for (std::int64_t i = 0; i < n; ++i) out.data[i] = lut[I.data[i]];
    R = std::move(out);
    return true;
}

V2UC DynamiqueCorrection(V2UC& I)
{
    int mn = 255, mx = 0;
    ForEachRow(I, [&](const VUC& row, std::size_t n) {
        for (std::size_t x = 0; x < n; ++x) {
            mn = std::min<int>(mn, row[x]);
            mx = std::max<int>(mx, row[x]);
        }
    });
    if (mx - mn <= 0) return I;
    LevelTable lut{};
    for (int v = 0; v < 256; ++v)
        lut[v] = static_cast<uchar>(static_cast<int>(static_cast<double>(v - mn) * 255.0 / static_cast<double>(mx - mn)));
    const std::size_t W = static_cast<std::size_t>(GetW(I));
    for (VUC& row : I) {
        const std::size_t xn = std::min(W, row.size());
        for (std::size_t x = 0; x < xn; ++x) row[x] = lut[row[x]];
    }
    return I;
}

bool MinMaxNormalisation(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, int power, int tvw, int tvh)
{
    const int W = I.W, H = I.H;
    if (tvh <= 0) tvh = 1;
    if (tvw <= 0) tvw = 1;
    if (tvh >= H) tvh = H - 1;
    if (tvw >= W) tvw = W - 1;
    // After these corrections the pseudo-morphology keeps the half-sizes as
    // they are (a 0 only remains on an image one pixel wide or high, where it
    // cuts any half-size back to 0).
    F2DTModel<uchar> Mx, Mn;
    if (!PseudoErosionBoxFilter(I, Mx, static_cast<double>(power), tvw, tvh)) return false;
    if (!PseudoDilatationBoxFilter(I, Mn, static_cast<double>(power), tvw, tvh)) return false;

    const std::int64_t n = PixelCount(I);
    F2DTModel<uchar> out;  // built aside so that R may be I itself
    Resize(out, W, H);
    for (std::int64_t i = 0; i < n; ++i) {
        const double mx = Mx.data[i];
        const double mn = Mn.data[i];
        if (mn == mx) {
            out.data[i] = Mx.data[i];
            continue;
        }
        double d = mx - mn;
        if (d < 1.0) d = 1.0;
        double r = ((static_cast<double>(I.data[i]) - mn) / d) * 255.0;
        if (r < 0.0) r = 0.0;
        if (r > 255.0) r = 255.0;
        out.data[i] = static_cast<uchar>(r);
    }
    R = std::move(out);
    return true;
}

bool MinMaxNormalisation(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, int power, int tv)
{
    return MinMaxNormalisation(I, R, power, tv, tv);
}

bool MinMaxNormalisation(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, int tv)
{
    return MinMaxNormalisation(I, R, 6, tv, tv);
}

} // namespace lumen
