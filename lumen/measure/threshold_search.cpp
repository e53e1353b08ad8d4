// Exhaustive multi-class threshold search.
//
// Every candidate tuple is scored with the between-class criterion, but the
// work per candidate is reduced to a few additions: the term of a class
// depends only on its two ends, so the terms of all classes [a, b) are
// computed once (each from a fresh ascending sum over its bins, exactly as a
// direct evaluation would form it), the partial sums over the outer classes
// are carried down the nested loops, and the innermost loop only adds the
// last two terms and keeps the row's maximum. Equal criteria therefore stay
// equal, and the first candidate reaching the maximum wins as in a plain scan.
#include "lumen/measure/threshold_search.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "lumen/core/detail/simd.hpp"
#include "lumen/measure/histograms.hpp"

namespace lumen {

namespace {

// Up to this many bins every class sum is a fresh ascending sum over the
// class's bins. Beyond it (16-bit histograms) classes that do not start at
// bin 0 are taken as differences of cumulative sums, which costs O(n) instead
// of O(n^2) and only moves criteria by rounding.
constexpr int kFreshSumLimit = 4096;
// Up to this many bins the terms of all classes are kept in one table.
constexpr int kTableLimit = 1024;

// Weight and first moment of the classes [a, b) for every b of a row.
struct ClassSums {
    const std::vector<double>& p;
    std::vector<double> C;  // C[b] = p[0] + ... + p[b-1], ascending
    std::vector<double> M;  // M[b] = 0*p[0] + ... + (b-1)*p[b-1]
    bool fresh;

    explicit ClassSums(const std::vector<double>& freq) : p(freq)
    {
        const int n = static_cast<int>(p.size());
        fresh = n <= kFreshSumLimit;
        if (!fresh) {
            C.assign(static_cast<std::size_t>(n) + 1, 0.0);
            M.assign(static_cast<std::size_t>(n) + 1, 0.0);
            for (int i = 0; i < n; ++i) {
                C[i + 1] = C[i] + p[i];
                M[i + 1] = M[i] + static_cast<double>(i) * p[i];
            }
        }
    }

    // Calls f(b, w, s) for b = a ... n with the weight and moment of [a, b).
    template <class F>
    void Row(int a, F&& f) const
    {
        const int n = static_cast<int>(p.size());
        if (fresh) {
            double w = 0.0, s = 0.0;
            f(a, w, s);
            for (int b = a + 1; b <= n; ++b) {
                w += p[b - 1];
                s += static_cast<double>(b - 1) * p[b - 1];
                f(b, w, s);
            }
        } else {
            for (int b = a; b <= n; ++b) f(b, C[b] - C[a], M[b] - M[a]);
        }
    }

    // Weight and moment of [a, n).
    void Tail(int a, double& w, double& s) const
    {
        const int n = static_cast<int>(p.size());
        if (fresh) {
            w = 0.0;
            s = 0.0;
            for (int i = a; i < n; ++i) {
                w += p[i];
                s += static_cast<double>(i) * p[i];
            }
        } else {
            w = C[n] - C[a];
            s = M[n] - M[a];
        }
    }
};

inline double ClassMean(double w, double s) { return w > 0.0 ? s / w : 0.0; }

// Term of one class in the multi-class criterion.
inline double ClassTerm(double w, double s, double mu, double N)
{
    const double m = ClassMean(w, s);
    return ((m - mu) * (m - mu)) * (w / N);
}

// Terms of the classes [a, b): rows on demand (tabulated when small), and the
// column of the last classes [b, n).
class ClassTerms {
public:
    ClassTerms(const std::vector<double>& p, double mu, double N)
        : sums_(p), n_(static_cast<int>(p.size())), mu_(mu), N_(N)
    {
        const std::size_t stride = static_cast<std::size_t>(n_) + 1;
        last_.resize(stride);
        if (n_ <= kTableLimit) {
            table_.resize(stride * stride);
            for (int a = 0; a <= n_; ++a) {
                double* r = table_.data() + stride * static_cast<std::size_t>(a);
                sums_.Row(a, [&](int b, double w, double s) { r[b] = ClassTerm(w, s, mu_, N_); });
                last_[static_cast<std::size_t>(a)] = r[n_];
            }
        } else {
            for (int a = 0; a <= n_; ++a) {
                double w, s;
                sums_.Tail(a, w, s);
                last_[static_cast<std::size_t>(a)] = ClassTerm(w, s, mu_, N_);
            }
        }
    }

    // Row a: r[b] is the term of [a, b) for a <= b <= n. `buf` (n+1 entries)
    // receives the row when the terms are not tabulated.
    const double* Row(int a, double* buf) const
    {
        if (!table_.empty()) return table_.data() + (static_cast<std::size_t>(n_) + 1) * static_cast<std::size_t>(a);
        sums_.Row(a, [&](int b, double w, double s) { buf[b] = ClassTerm(w, s, mu_, N_); });
        return buf;
    }
    const double* Last() const { return last_.data(); }
    bool Tabulated() const { return !table_.empty(); }

private:
    ClassSums sums_;
    int n_;
    double mu_, N_;
    std::vector<double> table_;
    std::vector<double> last_;
};

// Largest (partial + row[t]) + last[t] over t in [lo, hi). Each candidate is
// evaluated with exactly those two additions; lanes keep their own maxima,
// combined by the same strict rule. Only a zero maximum could depend on the
// order (0.0 and -0.0 compare equal): it is then taken from the plain scan.
LUMEN_SIMD_KERNELS_BEGIN
struct RowMaxKernel {
    template <int B>
    LUMEN_SIMD_INLINE static double Run(double partial, const double* row, const double* last, int lo, int hi)
    {
        using V = simd::Vec<double, B>;
        constexpr int L = simd::Lanes<double, B>;
        double m = -std::numeric_limits<double>::infinity();
        int t = lo;
        if (hi - lo >= 2 * L) {
            const V vp = simd::Splat<V>(partial);
            V m0 = simd::Splat<V>(m), m1 = m0;
            for (; t + 2 * L <= hi; t += 2 * L) {
                const V c0 = (vp + simd::Load<V>(row + t)) + simd::Load<V>(last + t);
                const V c1 = (vp + simd::Load<V>(row + t + L)) + simd::Load<V>(last + t + L);
                m0 = c0 > m0 ? c0 : m0;
                m1 = c1 > m1 ? c1 : m1;
            }
            for (int j = 0; j < L; ++j) {
                if (m0[j] > m) m = m0[j];
                if (m1[j] > m) m = m1[j];
            }
        }
        for (; t < hi; ++t) {
            const double c = (partial + row[t]) + last[t];
            if (c > m) m = c;
        }
        if (m == 0.0) {
            m = -std::numeric_limits<double>::infinity();
            for (t = lo; t < hi; ++t) {
                const double c = (partial + row[t]) + last[t];
                if (c > m) m = c;
            }
        }
        return m;
    }
};
LUMEN_SIMD_KERNELS_END

double RowMax(double partial, const double* row, const double* last, int lo, int hi)
{
    return simd::Dispatch<RowMaxKernel>(partial, row, last, lo, hi);
}

// First t in [lo, hi) whose candidate equals `target`.
int RowFind(double partial, const double* row, const double* last, int lo, int hi, double target)
{
    for (int t = lo; t < hi; ++t)
        if ((partial + row[t]) + last[t] == target) return t;
    return lo;
}

// Nested loops over t1 <= t2 <= ... <= tk, carrying the criterion of the
// classes already closed.
class TupleSearch {
public:
    TupleSearch(const ClassTerms& terms, int n, int k) : terms_(terms), n_(n), k_(k), cur_(k, 0), res_(k, 0)
    {
        if (!terms.Tabulated())
            bufs_.assign(static_cast<std::size_t>(k), std::vector<double>(static_cast<std::size_t>(n) + 1));
        else
            bufs_.assign(static_cast<std::size_t>(k), std::vector<double>(1));
    }

    VI Run()
    {
        Descend(0, 0, 0.0);
        return res_;
    }

private:
    void Descend(int depth, int prev, double partial)
    {
        const double* row = terms_.Row(prev, bufs_[static_cast<std::size_t>(depth)].data());
        if (depth == k_ - 1) {
            const double* last = terms_.Last();
            const double m = RowMax(partial, row, last, prev, n_);
            if (m > best_) {
                best_ = m;
                for (int j = 0; j < depth; ++j) res_[j] = cur_[j];
                res_[depth] = RowFind(partial, row, last, prev, n_, m);
            }
            return;
        }
        for (int t = prev; t < n_; ++t) {
            cur_[depth] = t;
            Descend(depth + 1, t, partial + row[t]);
        }
    }

    const ClassTerms& terms_;
    int n_, k_;
    double best_ = 0.0;
    VI cur_, res_;
    std::vector<std::vector<double>> bufs_;
};

// k thresholds (k+1 classes) of a histogram of counts.
VI SearchThresholds(const VI& h, int k)
{
    const int n = static_cast<int>(h.size());
    double N = 0.0;
    __int128 S = 0;
    for (int i = 0; i < n; ++i) {
        N += static_cast<double>(h[i]);
        S += static_cast<__int128>(i) * h[i];
    }
    if (N == 0.0) return VI(static_cast<std::size_t>(k), 0);
    const double mu = static_cast<double>(S) / N;
    std::vector<double> p(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) p[i] = static_cast<double>(h[i]) / N;
    const ClassTerms terms(p, mu, N);
    return TupleSearch(terms, n, k).Run();
}

} // namespace

int MVI(const VD& Histo)
{
    const int n = static_cast<int>(Histo.size());
    if (n == 0) return 0;
    const ClassSums sums(Histo);
    double best = 0.0;
    int result = 0;
    double w0 = 0.0, s0 = 0.0;  // lower class [0, t)
    for (int t = 0; t < n; ++t) {
        double w1, s1;
        sums.Tail(t, w1, s1);
        const double m0 = ClassMean(w0, s0);
        const double m1 = ClassMean(w1, s1);
        const double crit = ((w1 * w0) * (m0 - m1)) * (m0 - m1);
        if (crit > best) {
            best = crit;
            result = t;
        }
        w0 += Histo[t];
        s0 += static_cast<double>(t) * Histo[t];
    }
    return result;
}

int MVI(const VI& _Histo)
{
    double total = 0.0;
    for (int c : _Histo) total += static_cast<double>(c);
    if (total == 0.0) return 0;
    VD freq(_Histo.size());
    for (std::size_t i = 0; i < _Histo.size(); ++i) freq[i] = static_cast<double>(_Histo[i]) / total;
    return MVI(freq);
}

int MVI(const V2UC& IM) { return MVI(Histo(IM)); }

VI MVI3(const VI& _Histo) { return SearchThresholds(_Histo, 2); }
VI MVI4(const VI& _Histo) { return SearchThresholds(_Histo, 3); }
VI MVI5(const VI& _Histo) { return SearchThresholds(_Histo, 4); }

VI MVI(const VI& Histo, int nbseuil)
{
    if (nbseuil < 0 || nbseuil == 1) return VI{MVI(Histo)};
    if (nbseuil == 2) return MVI3(Histo);
    if (nbseuil == 3) return MVI4(Histo);
    return MVI5(Histo);
}

VI MVI(const V2UC& im, int nbseuil) { return MVI(Histo(im), nbseuil); }

double MVIObjFunc(const VD& Histo, const VI& _ind)
{
    if (Histo.empty() || _ind.empty()) return 0.0;
    const int n = static_cast<int>(Histo.size());
    VI bounds;
    bounds.reserve(_ind.size() + 2);
    bounds.push_back(0);
    for (int t : _ind) bounds.push_back(std::clamp(t, 0, n));
    bounds.push_back(n);
    std::sort(bounds.begin(), bounds.end());

    double mu = 0.0;
    for (int i = 0; i < n; ++i) mu += static_cast<double>(i) * Histo[i];

    double result = 0.0;
    for (std::size_t j = 0; j + 1 < bounds.size(); ++j) {
        double w = 0.0, s = 0.0;
        for (int i = bounds[j]; i < bounds[j + 1]; ++i) {
            w += Histo[i];
            s += static_cast<double>(i) * Histo[i];
        }
        const double m = ClassMean(w, s);
        result += ((m - mu) * (m - mu)) * w;
    }
    return result;
}

} // namespace lumen
