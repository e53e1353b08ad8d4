// histogram and threshold: grey-level counts and multi-level thresholds.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "common.hpp"
#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/measure/histograms.hpp"
#include "lumen/measure/threshold_search.hpp"
#include "lumen/measure/thresholds.hpp"

namespace lumen_cli {
namespace {

template <class T>
std::vector<std::vector<T>> ToRows(const lumen::F2DTModel<T>& p)
{
    std::vector<std::vector<T>> r(static_cast<std::size_t>(p.H));
    for (int y = 0; y < p.H; ++y) r[static_cast<std::size_t>(y)].assign(p.data + static_cast<std::int64_t>(y) * p.W,
                                                                         p.data + static_cast<std::int64_t>(y + 1) * p.W);
    return r;
}

lumen::F2DTModel<lumen::uchar> FromRows(const lumen::V2UC& rows)
{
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
    for (const auto& vol : s.u8) {
        lumen::FDTModel<int> h;
        lumen::Histo(vol, h);
        for (int i = 0; i < 256; ++i) total[static_cast<std::size_t>(i)] += h[i];
    }
    return total;
}

struct Bin {
    double from, to;
    std::int64_t count;
};

// Counts grouped into `bins` bins: integer levels 0 .. L-1 (8- and 16-bit
// data, the toolkit's histograms), or equal intervals over the data's range.
std::vector<Bin> Histogram(const lumen::ImageStack& s, int bins)
{
    std::vector<Bin> out;
    std::vector<std::int64_t> levels;
    if (s.type == lumen::SampleType::UInt8) {
        for (int c : Histogram8(s)) levels.push_back(c);
    } else if (s.type == lumen::SampleType::Int32 && s.info.sample_format == lumen::SampleFormat::Unsigned &&
               s.info.bits_per_sample <= 16) {
        levels.assign(65536, 0);
        for (std::size_t c = 0; c < s.i32.size(); ++c)
            for (int p = 0; p < s.info.pages; ++p) {
                const lumen::VI h = lumen::Histo16bits(ToRows(GetPlane(s.i32, p, static_cast<int>(c))));
                for (std::size_t i = 0; i < h.size() && i < levels.size(); ++i) levels[i] += h[i];
            }
    }
    if (!levels.empty()) {
        const std::int64_t L = static_cast<std::int64_t>(levels.size());
        const int n = bins > 0 ? static_cast<int>(std::min<std::int64_t>(bins, L)) : static_cast<int>(std::min<std::int64_t>(L, 256));
        for (int b = 0; b < n; ++b) out.push_back({static_cast<double>((b * L + n - 1) / n), 0.0, 0});
        for (std::int64_t l = 0; l < L; ++l) {
            Bin& bin = out[static_cast<std::size_t>(l * n / L)];
            bin.count += levels[static_cast<std::size_t>(l)];
            bin.to = static_cast<double>(l);
        }
        return out;
    }
    // Real-valued samples: equal intervals over [min, max], NaN left out.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    Visit(s, [&](auto& v) {
        for (const auto& vol : v)
            for (std::int64_t i = 0; i < vol.W * vol.H * vol.Z; ++i) {
                const double x = static_cast<double>(vol.data[i]);
                if (std::isnan(x)) continue;
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    });
    const int n = bins > 0 ? bins : 256;
    if (!(lo <= hi)) return out;
    const double width = hi > lo ? (hi - lo) / n : 1.0;
    for (int b = 0; b < n; ++b) out.push_back({lo + b * width, b + 1 == n ? hi : lo + (b + 1) * width, 0});
    Visit(s, [&](auto& v) {
        for (const auto& vol : v)
            for (std::int64_t i = 0; i < vol.W * vol.H * vol.Z; ++i) {
                const double x = static_cast<double>(vol.data[i]);
                if (std::isnan(x)) continue;
                const int b = std::min(n - 1, static_cast<int>((x - lo) / width));
                ++out[static_cast<std::size_t>(b)].count;
            }
    });
    return out;
}

// Bar chart of the bins: black bars on white, tallest bar the full height.
lumen::F2DTModel<lumen::uchar> Plot(const std::vector<Bin>& bins)
{
    const int n = static_cast<int>(bins.size());
    const int barW = std::max(1, 512 / std::max(1, n));
    const int W = std::max(1, n * barW) + 2, H = 202;
    lumen::F2DTModel<lumen::uchar> img(W, H);
    std::fill(img.data, img.data + static_cast<std::int64_t>(W) * H, lumen::uchar{255});
    std::int64_t top = 1;
    for (const auto& b : bins) top = std::max(top, b.count);
    for (int y = 0; y < H; ++y) img(y, 0) = img(y, W - 1) = 160;  // frame
    for (int x = 0; x < W; ++x) img(0, x) = img(H - 1, x) = 160;
    for (int b = 0; b < n; ++b) {
        const int h = static_cast<int>((bins[static_cast<std::size_t>(b)].count * 200 + top - 1) / top);
        for (int y = H - 1 - h; y < H - 1; ++y)
            for (int x = 1 + b * barW; x < 1 + (b + 1) * barW - (barW >= 3 ? 1 : 0); ++x) img(y, x) = 0;
    }
    return img;
}

struct HistArgs {
    std::string in, plot;
    int bins = 0;
};

struct ThrArgs {
    std::string in, out, mode = "even";
    std::vector<int> levels;
    int classes = 0;
    bool colour = false;
};

void RunThreshold(const ThrArgs& a)
{
    if (a.levels.empty() == (a.classes == 0)) throw CliError(kUsage, "threshold: give either --levels or --classes");
    CheckNotInput(a.out, {a.in});
    lumen::ReadOptions ro;
    ro.grey = true;
    const lumen::ImageStack s = Load(a.in, ro);
    Require8Bit(s, a.in);
    lumen::VI thr;
    if (a.classes) {
        thr = lumen::MVI(Histogram8(s), a.classes - 1);
    } else {
        for (int t : a.levels)
            if (t < 0 || t > 255) throw CliError(kUsage, "--levels: " + std::to_string(t) + " is not a level 0 .. 255");
        thr = a.levels;
        std::sort(thr.begin(), thr.end());
    }
    std::printf("thresholds:");
    for (int t : thr) std::printf(" %d", t);
    std::printf("\n");
    const int type = a.mode == "mean" ? 1 : a.mode == "mode" ? 2 : 0;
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
            lumen::Thr(page, q, sv, type);
            PutPlane(r.u8, p, 0, q);
        }
    });
    Save(a.out, r, {a.in});
}

} // namespace

void AddMeasure(CLI::App& app)
{
    auto h = std::make_shared<HistArgs>();
    auto* hs = app.add_subcommand("histogram", "Print the grey-level counts of an image or stack (all pages, all channels)");
    hs->add_option("IN", h->in, "Input image")->required();
    hs->add_option("--bins", h->bins, "Number of bins (default 256; 8-bit and 16-bit levels are grouped evenly)")
        ->check(CLI::Range(1, 65536));
    hs->add_option("--plot", h->plot, "Also draw the counts as a bar chart into this PNG");
    SetRun(hs, [h] {
        if (!h->plot.empty()) CheckNotInput(h->plot, {h->in});
        const lumen::ImageStack s = Load(h->in);
        const auto bins = Histogram(s, h->bins);
        std::printf("# from to count\n");
        for (const auto& b : bins) std::printf("%.10g %.10g %lld\n", b.from, b.to, static_cast<long long>(b.count));
        if (!h->plot.empty()) Save(h->plot, lumen::MakeImageStack(Plot(bins)), {h->in});
    });

    auto t = std::make_shared<ThrArgs>();
    auto* ts = app.add_subcommand("threshold", "Split grey levels into classes at given or searched thresholds "
                                                "(a threshold is the first level of the class above it)");
    ts->add_option("IN", t->in, "Input 8-bit image (colour is reduced to grey)")->required();
    ts->add_option("OUT", t->out, "Output image")->required();
    ts->add_option("--levels", t->levels, "Thresholds T1,T2,... (0 .. 255)")->delimiter(',');
    ts->add_option("--classes", t->classes, "Search the thresholds that best separate N classes (2 .. 5)")
        ->check(CLI::Range(2, 5))
        ->excludes("--levels");
    ts->add_option("--mode", t->mode, "Level of each class: even (evenly spaced), mean, mode")
        ->check(CLI::IsMember({"even", "mean", "mode"}));
    ts->add_flag("--colour", t->colour, "Colour-coded classes (RGB output) instead of grey levels");
    SetRun(ts, [t] { RunThreshold(*t); });
}

} // namespace lumen_cli
