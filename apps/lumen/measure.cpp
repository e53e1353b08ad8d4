// histogram and threshold: grey-level counts and multi-level thresholds.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "common.hpp"
#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/measure/histograms.hpp"
#include "lumen/measure/threshold_search.hpp"
#include "lumen/measure/thresholds.hpp"

namespace lumen_cli {
namespace {

// Copies a flat W x H plane into H row vectors, with row y taken from data[y*W, (y+1)*W). For W =
// 3 and H = 2, the rows are elements 0..2 and 3..5. This is the nested form that ThrCouleur takes.
template <class T>
std::vector<std::vector<T>> ToRows(const lumen::F2DTModel<T>& p)
{
    std::vector<std::vector<T>> r(static_cast<std::size_t>(p.H));
    // The offset is formed in 64 bits so that large planes do not overflow int.
    for (int y = 0; y < p.H; ++y) r[static_cast<std::size_t>(y)].assign(p.data + static_cast<std::int64_t>(y) * p.W,
                                                                         p.data + static_cast<std::int64_t>(y + 1) * p.W);
    return r;
}

lumen::F2DTModel<lumen::uchar> FromRows(const lumen::V2UC& rows)
{
    // The width is taken from the first row, and an empty row list gives a 0 x 0 plane.
    const int H = static_cast<int>(rows.size()), W = H ? static_cast<int>(rows[0].size()) : 0;
    lumen::F2DTModel<lumen::uchar> r(W, H);
    for (int y = 0; y < H; ++y) std::copy(rows[static_cast<std::size_t>(y)].begin(), rows[static_cast<std::size_t>(y)].end(),
                                          r.data + static_cast<std::int64_t>(y) * W);
    return r;
}

// 256-bin histogram of every 8-bit sample of a stack.
lumen::VI Histogram8(const lumen::ImageStack& s)
{
    lumen::VI total(256, 0);
    // Each 8-bit volume of the stack is counted separately and the counts are added, so every page
    // and channel contributes.
    for (const auto& vol : s.u8) {
        lumen::FDTModel<int> h;
        lumen::Histo(vol, h);
        for (int i = 0; i < 256; ++i) total[static_cast<std::size_t>(i)] += h[i];
    }
    return total;
}

// from and to bound the values of one bin. For integer samples they are the first and last levels
// that fall into it.
struct Bin {
    double from, to;
    std::int64_t count;
};

// Only UInt8 and Int32 samples go through the whole-level paths; every other type is binned by
// equal real intervals.
bool IntegerSamples(const lumen::ImageStack& s)
{
    return s.type == lumen::SampleType::UInt8 || s.type == lumen::SampleType::Int32;
}

// Calls fn(x) for every sample of every plane (NaN included).
template <class Fn>
void ForEachSample(const lumen::ImageStack& s, Fn&& fn)
{
    // The generic lambda is instantiated for whichever sample vector the stack holds, and each
    // sample is widened to double.
    Visit(s, [&](auto& v) {
        for (const auto& vol : v)
            for (std::int64_t i = 0; i < vol.W * vol.H * vol.Z; ++i) fn(static_cast<double>(vol.data[i]));
    });
}

// Counts grouped into `bins` bins. Integer samples: the levels lo .. hi
// (0 .. 255 for 8-bit data, the data's own range otherwise, or `range`)
// grouped evenly; real samples: equal intervals over [lo, hi]. Samples
// outside the range and NaN are not counted.
std::vector<Bin> Histogram(const lumen::ImageStack& s, int bins, const std::vector<double>& range)
{
    std::vector<Bin> out;
    double lo, hi;
    // The caller has already checked that range holds two values with LO <= HI.
    if (!range.empty()) {
        lo = range[0];
        hi = range[1];
    } else if (s.type == lumen::SampleType::UInt8) {
        lo = 0;
        hi = 255;
    } else if (!FiniteDataRange(s, lo, hi)) {
        return out;
    }
    // The whole-level path is used only for spans under 2^24 levels, which bounds the per-level
    // count vector. Wider integer ranges fall through to equal intervals.
    const bool integer = IntegerSamples(s) && hi - lo < double(1 << 24);
    if (integer) {
        // Only whole levels inside the range count. For example, --range 2.5,7.2 gives levels
        // 3..7, so L = 5; a range with no whole level in it, such as 2.2,2.8, gives an empty
        // result.
        lo = std::ceil(lo);
        hi = std::floor(hi);
        if (hi < lo) return out;
        const auto L = static_cast<std::int64_t>(hi - lo) + 1;
        std::vector<std::int64_t> levels(static_cast<std::size_t>(L), 0);
        // Unrestricted 8-bit data has lo = 0 and L = 256, so the summed 8-bit histogram fills the
        // levels directly.
        if (s.type == lumen::SampleType::UInt8 && range.empty()) {
            const lumen::VI h = Histogram8(s);
            for (int i = 0; i < 256; ++i) levels[static_cast<std::size_t>(i)] = h[static_cast<std::size_t>(i)];
        } else {
            ForEachSample(s, [&](double x) {
                // x and lo are both whole here, so x - lo is an exact level index.
                if (x >= lo && x <= hi) ++levels[static_cast<std::size_t>(x - lo)];
            });
        }
        // Never more bins than levels. By default at most 256: 1000 levels give 256 bins, and 40
        // levels give 40.
        const int n = bins > 0 ? static_cast<int>(std::min<std::int64_t>(bins, L)) : static_cast<int>(std::min<std::int64_t>(L, 256));
        // A bin's from is lo + ceil(b*L/n), the first level l with l*n/L == b. For L = 10 and n =
        // 4 the bins start at levels 0, 3, 5 and 8 and hold 3, 2, 3 and 2 levels.
        for (int b = 0; b < n; ++b) out.push_back({lo + static_cast<double>((b * L + n - 1) / n), 0.0, 0});
        for (std::int64_t l = 0; l < L; ++l) {
            Bin& bin = out[static_cast<std::size_t>(l * n / L)];
            bin.count += levels[static_cast<std::size_t>(l)];
            // Levels are visited in increasing order, so to ends as the last level mapped to the
            // bin.
            bin.to = lo + static_cast<double>(l);
        }
        return out;
    }
    const int n = bins > 0 ? bins : 256;
    // When hi == lo, every counted sample gives (x - lo) / width == 0 and lands in bin 0.
    const double width = hi > lo ? (hi - lo) / n : 1.0;
    // The last bin ends exactly at hi rather than at lo + n*width, so rounding cannot leave the
    // top value outside it.
    for (int b = 0; b < n; ++b) out.push_back({lo + b * width, b + 1 == n ? hi : lo + (b + 1) * width, 0});
    ForEachSample(s, [&](double x) {
        // The negated test also drops NaN, for which both comparisons are false.
        if (!(x >= lo && x <= hi)) return;
        // x == hi gives exactly n, so it is clamped into the last bin.
        const int b = std::min(n - 1, static_cast<int>((x - lo) / width));
        ++out[static_cast<std::size_t>(b)].count;
    });
    return out;
}

// Bar chart of the bins: black bars on white, tallest bar the full height.
lumen::F2DTModel<lumen::uchar> Plot(const std::vector<Bin>& bins)
{
    const int n = static_cast<int>(bins.size());
    // The bars share about 512 pixels. 256 bins give 2-pixel bars; 5 bins give 102-pixel bars;
    // above 512 bins each bar is 1 pixel and the chart grows wider.
    const int barW = std::max(1, 512 / std::max(1, n));
    // Two columns and two rows of frame surround the bars, whose height is at most 200.
    const int W = std::max(1, n * barW) + 2, H = 202;
    lumen::F2DTModel<lumen::uchar> img(W, H);
    std::fill(img.data, img.data + static_cast<std::int64_t>(W) * H, lumen::uchar{255});
    // Starting at 1 avoids a division by zero when every count is 0.
    std::int64_t top = 1;
    for (const auto& b : bins) top = std::max(top, b.count);
    // img is indexed (row, column).
    for (int y = 0; y < H; ++y) img(y, 0) = img(y, W - 1) = 160;  // frame
    for (int x = 0; x < W; ++x) img(0, x) = img(H - 1, x) = 160;
    for (int b = 0; b < n; ++b) {
        // Heights are rounded up, so any nonzero count draws at least one row. With top = 1000, a
        // count of 1 gives (200 + 999) / 1000 = 1. The tallest bar gets 200 rows.
        const int h = static_cast<int>((bins[static_cast<std::size_t>(b)].count * 200 + top - 1) / top);
        // Bars stand on the bottom frame row H - 1 and grow upward.
        for (int y = H - 1 - h; y < H - 1; ++y)
            for (int x = 1 + b * barW; x < 1 + (b + 1) * barW - (barW >= 3 ? 1 : 0); ++x) img(y, x) = 0;
    }
    return img;
}

// bins == 0 means the default. The range strings are parsed into numbers only when the command
// runs.
struct HistArgs {
    std::string in, plot;
    int bins = 0;
    std::vector<std::string> range;
};

// RunThreshold maps mode to 0 (even), 1 (mean) or 2 (mode). classes == 0 means the thresholds come
// from --levels.
struct ThrArgs {
    std::string in, out, mode = "even";
    std::vector<std::string> levels;
    int classes = 0;
    bool colour = false;
};

// Thresholds of 16-bit and float data: the classes are searched on a
// histogram of at most 256 equal bins over the data's range (integer data:
// bins of whole levels), and each threshold is the first value of its bin.
std::vector<double> SearchThresholds(const lumen::ImageStack& s, int classes)
{
    double lo, hi;
    // With no finite range, all classes - 1 thresholds are 0.
    if (!FiniteDataRange(s, lo, hi)) return std::vector<double>(static_cast<std::size_t>(classes - 1), 0.0);
    const bool integer = IntegerSamples(s);
    // Integer spans count their levels inclusively. For lo = 0 and hi = 999, span = 1000, nb = 256
    // and width = 3.90625.
    const double span = integer ? hi - lo + 1 : hi - lo;
    // Integer data with fewer than 256 levels gets one bin per level, and width 1.
    const int nb = integer ? static_cast<int>(std::min(256.0, span)) : 256;
    const double width = span > 0 ? span / nb : 1.0;
    lumen::VI h(static_cast<std::size_t>(nb), 0);
    ForEachSample(s, [&](double x) {
        if (std::isnan(x)) return;
        // Infinities (outside the finite range) fall into the end bins.
        const double q = (x - lo) / width;
        // q >= nb - 1 also catches hi itself, whose float q is exactly nb, and +inf. Negative q,
        // including -inf, goes to bin 0.
        ++h[static_cast<std::size_t>(q >= nb - 1 ? nb - 1 : q > 0 ? static_cast<int>(q) : 0)];
    });
    // lumen::MVI is given the bin counts and classes - 1 and yields bin indices, which are turned
    // back into data values below.
    const lumen::VI t = lumen::MVI(h, classes - 1);
    std::vector<double> r;
    // For integer data the threshold is the first whole level of the bin: with width 3.90625, bin
    // 10 starts at 39.0625, giving lo + 40. For real data it is the bin's lower edge.
    for (int b : t) r.push_back(integer ? lo + std::ceil(b * width) : lo + b * width);
    return r;
}

// The class of a value: how many thresholds it reaches (NaN: class 0).
int ClassOf(double x, const std::vector<double>& thr)
{
    // upper_bound counts the thresholds <= x, so a value equal to a threshold goes to the class
    // above it. With thresholds {10, 20}: 5 -> 0, 10 -> 1, 25 -> 2. This needs thr sorted
    // ascending.
    return static_cast<int>(std::upper_bound(thr.begin(), thr.end(), x) - thr.begin());
}

// Classes of 16-bit and float data: evenly spaced 8-bit levels and colour
// coding as for 8-bit data (the class indices through the 8-bit path), or
// each class's mean or most frequent value in the data's own type.
void ThresholdWide(const ThrArgs& a, const lumen::ImageStack& s, const std::vector<double>& thr, int type)
{
    // k thresholds give k + 1 classes.
    const int pages = s.info.pages, n = static_cast<int>(thr.size()) + 1;
    std::vector<double> level(static_cast<std::size_t>(n), 0.0);
    if (type != 0 && !a.colour) {
        std::vector<double> sum(static_cast<std::size_t>(n), 0.0);
        std::vector<std::int64_t> count(static_cast<std::size_t>(n), 0);
        // Frequency maps are allocated only for mode, one per class and keyed by exact value.
        std::vector<std::map<double, std::int64_t>> freq(static_cast<std::size_t>(type == 2 ? n : 0));
        ForEachSample(s, [&](double x) {
            if (std::isnan(x)) return;
            const auto k = static_cast<std::size_t>(ClassOf(x, thr));
            sum[k] += x;
            ++count[k];
            if (type == 2) ++freq[k][x];
        });
        for (std::size_t k = 0; k < level.size(); ++k) {
            // A class with no samples keeps level 0.
            if (count[k] == 0) continue;
            if (type == 1) {
                level[k] = sum[k] / static_cast<double>(count[k]);
                // For integer data the mean is truncated toward zero: a class holding 3 and 4 gets
                // level 3.
                if (IntegerSamples(s)) level[k] = std::trunc(level[k]);
            } else {
                std::int64_t best = -1;
                // The map iterates in ascending order and only a strictly larger count replaces
                // the best, so ties go to the smallest value. For {5: 2, 7: 2} the level is 5.
                for (const auto& [v, c] : freq[k])
                    if (c > best) best = c, level[k] = v;
            }
        }
        // The output has the input's sample type and one channel; only the first source volume is
        // read.
        lumen::ImageStack r = MakeStack(s.type, s.info, s.info.width, s.info.height, pages, 1);
        Visit(r, [&](auto& dst) {
            using T = std::remove_cvref_t<decltype(*dst[0].data)>;
            // SamplesOf gives the source vector of the same type as the destination, so the copy
            // needs no conversion of layout.
            const auto& src = SamplesOf<std::remove_cvref_t<decltype(dst)>>(s);
            const std::int64_t total = src[0].W * src[0].H * src[0].Z;
            for (std::int64_t i = 0; i < total; ++i)
                dst[0].data[i] = static_cast<T>(level[static_cast<std::size_t>(ClassOf(static_cast<double>(src[0].data[i]), thr))]);
        });
        Save(a.out, r, {a.in});
        return;
    }
    // Thresholds 1 .. n - 1 on the class-index image make each index its own class. The 8-bit even
    // and colour paths can then run on indices instead of raw values.
    lumen::VI idx;
    for (int k = 1; k < n; ++k) idx.push_back(k);
    lumen::FDTModel<lumen::uchar> sv(n - 1);
    for (int k = 1; k < n; ++k) sv[k - 1] = static_cast<lumen::uchar>(k);
    lumen::ImageInfo info = s.info;
    // The index path always writes unsigned 8-bit output, whatever the input type.
    info.bits_per_sample = 8;
    info.sample_format = lumen::SampleFormat::Unsigned;
    lumen::ImageStack r = MakeStack(lumen::SampleType::UInt8, info, s.info.width, s.info.height, pages, a.colour ? 3 : 1);
    Visit(s, [&](auto& v) {
        ForEachPlane(pages, "threshold", [&](std::int64_t p) {
            const auto page = GetPlane(v, p, 0);
            lumen::F2DTModel<lumen::uchar> cls(page.W, page.H);
            // Indices fit a uchar because RunThreshold allows at most 254 thresholds, so they run
            // 0 .. 254.
            for (std::int64_t i = 0; i < static_cast<std::int64_t>(page.W) * page.H; ++i)
                cls.data[i] = static_cast<lumen::uchar>(ClassOf(static_cast<double>(page.data[i]), thr));
            if (a.colour) {
                lumen::V2UC R, G, B;
                lumen::ThrCouleur(ToRows(cls), idx, R, G, B);
                PutDisplayPlanes(r, p, FromRows(R), FromRows(G), FromRows(B));
            } else {
                lumen::F2DTModel<lumen::uchar> q;
                lumen::Thr(cls, q, sv, 0);
                PutPlane(r.u8, p, 0, q);
            }
        });
    });
    Save(a.out, r, {a.in});
}

void RunThreshold(const ThrArgs& a)
{
    // Comparing the two emptiness tests rejects both the case of neither option and the case of
    // both.
    if (a.levels.empty() == (a.classes == 0)) throw CliError(kUsage, "threshold: give either --levels or --classes");
    // The output name is checked before the input is loaded.
    CheckNotInput(a.out, {a.in});
    lumen::ReadOptions ro;
    ro.grey = true;
    std::vector<double> given;
    for (const auto& t : a.levels) given.push_back(ParseNumber(t, "--levels"));
    // The thresholds are sorted so that --levels may be given in any order, since ClassOf and the
    // per-plane calls need them ascending.
    std::sort(given.begin(), given.end());
    const lumen::ImageStack s = Load(a.in, ro);
    const int type = a.mode == "mean" ? 1 : a.mode == "mode" ? 2 : 0;
    if (s.type != lumen::SampleType::UInt8) {
        if (s.type == lumen::SampleType::Complex) throw CliError(kUnreadable, a.in + ": complex samples");
        const std::vector<double> thr = a.classes ? SearchThresholds(s, a.classes) : given;
        // 254 thresholds give at most 255 classes, whose indices still fit an 8-bit plane.
        if (thr.size() > 254) throw CliError(kUsage, "--levels: at most 254 thresholds");
        std::printf("thresholds:");
        for (double t : thr) std::printf(" %.10g", t);
        std::printf("\n");
        ThresholdWide(a, s, thr, type);
        return;
    }
    lumen::VI thr;
    if (a.classes) {
        // For 8-bit data the search runs on the full 256-level histogram, so the thresholds are
        // levels directly.
        thr = lumen::MVI(Histogram8(s), a.classes - 1);
    } else {
        // Every given level must be a whole number from 0 to 255. For example, 12.5 or 300 is
        // rejected with kUsage.
        for (double t : given)
            if (t < 0 || t > 255 || t != std::floor(t))
                throw CliError(kUsage, "--levels: " + std::to_string(t) + " is not a level 0 .. 255 of 8-bit data");
        for (double t : given) thr.push_back(static_cast<int>(t));
    }
    std::printf("thresholds:");
    for (int t : thr) std::printf(" %d", t);
    std::printf("\n");
    // The thresholds are copied into a uchar array for Thr; they are known to be 0 .. 255 here.
    lumen::FDTModel<lumen::uchar> sv(static_cast<int>(thr.size()));
    for (std::size_t i = 0; i < thr.size(); ++i) sv[static_cast<int>(i)] = static_cast<lumen::uchar>(thr[i]);
    const int pages = s.info.pages;
    lumen::ImageStack r = MakeStack(lumen::SampleType::UInt8, s.info, s.info.width, s.info.height, pages, a.colour ? 3 : 1);
    ForEachPlane(pages, "threshold", [&](std::int64_t p) {
        const auto page = GetPlane(s.u8, p, 0);
        if (a.colour) {
            lumen::V2UC R, G, B;
            lumen::ThrCouleur(ToRows(page), thr, R, G, B);
            PutDisplayPlanes(r, p, FromRows(R), FromRows(G), FromRows(B));
        } else {
            lumen::F2DTModel<lumen::uchar> q;
            // Thr receives the mode value (0, 1 or 2).
            lumen::Thr(page, q, sv, type);
            PutPlane(r.u8, p, 0, q);
        }
    });
    Save(a.out, r, {a.in});
}

} // namespace

void AddMeasure(CLI::App& app)
{
    // The arguments live in a shared_ptr captured by the run lambda, because the options write
    // into these fields after AddMeasure has returned.
    auto h = std::make_shared<HistArgs>();
    auto* hs = app.add_subcommand("histogram", "Print the grey-level counts of an image or stack (all pages, all channels)");
    hs->add_option("IN", h->in, "Input image")->required();
    hs->add_option("--bins", h->bins,
                   "Number of bins (default 256; integer levels are grouped evenly, 8-bit data over 0 .. 255, other "
                   "data over their own range)")
        ->check(CLI::Range(1, 65536));
    hs->add_option("--range", h->range, "Count only LO,HI (inclusive) instead of the data's range")
        ->delimiter(',')
        ->expected(2);
    hs->add_option("--plot", h->plot, "Also draw the counts as a bar chart into this PNG");
    SetRun(hs, [h] {
        // The plot file must not name the input, and this is checked before any work.
        if (!h->plot.empty()) CheckNotInput(h->plot, {h->in});
        std::vector<double> range;
        for (const auto& t : h->range) range.push_back(ParseNumber(t, "--range"));
        // The negated <= also rejects a NaN bound.
        if (!range.empty() && !(range[0] <= range[1])) throw CliError(kUsage, "--range: LO must not exceed HI");
        const lumen::ImageStack s = Load(h->in);
        const auto bins = Histogram(s, h->bins, range);
        std::printf("# from to count\n");
        for (const auto& b : bins) std::printf("%.10g %.10g %lld\n", b.from, b.to, static_cast<long long>(b.count));
        // The counts are printed before the plot is written, so they are on stdout even if the
        // save then fails.
        if (!h->plot.empty()) Save(h->plot, lumen::MakeImageStack(Plot(bins)), {h->in});
    });

    auto t = std::make_shared<ThrArgs>();
    auto* ts = app.add_subcommand("threshold", "Split grey levels into classes at given or searched thresholds "
                                                "(a threshold is the first level of the class above it)");
    ts->add_option("IN", t->in, "Input image, 8-bit, 16-bit or float (colour is reduced to grey)")->required();
    ts->add_option("OUT", t->out, "Output image (8-bit class levels; data's type for --mode mean or mode on 16-bit "
                                  "and float data)")->required();
    ts->add_option("--levels", t->levels, "Thresholds T1,T2,... on the data's scale (0 .. 255 for 8-bit data)")
        ->delimiter(',');
    ts->add_option("--classes", t->classes, "Search the thresholds that best separate N classes (2 .. 5)")
        ->check(CLI::Range(2, 5))
        ->excludes("--levels");
    ts->add_option("--mode", t->mode, "Level of each class: even (evenly spaced), mean, mode")
        ->check(CLI::IsMember({"even", "mean", "mode"}));
    ts->add_flag("--colour", t->colour, "Colour-coded classes (RGB output) instead of grey levels");
    SetRun(ts, [t] { RunThreshold(*t); });
}

} // namespace lumen_cli
