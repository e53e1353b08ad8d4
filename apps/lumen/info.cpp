// info: what a file holds, with per-page statistics.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "common.hpp"

namespace lumen_cli {
namespace {

const char* TypeName(lumen::SampleType t)
{
    switch (t) {
    case lumen::SampleType::UInt8: return "uint8";
    case lumen::SampleType::Int32: return "int32";
    case lumen::SampleType::Float32: return "float32";
    case lumen::SampleType::Float64: return "float64";
    // Any other sample type is reported as "complex".
    default: return "complex";
    }
}

const char* FormatName(lumen::SampleFormat f)
{
    switch (f) {
    case lumen::SampleFormat::Unsigned: return "unsigned";
    case lumen::SampleFormat::Signed: return "signed";
    case lumen::SampleFormat::Float: return "float";
    default: return "complex";
    }
}

// Statistics over the finite samples of a page; NaN when it has none.
struct PageStats {
    double min = std::numeric_limits<double>::quiet_NaN(), max = min, mean = min;
    std::int64_t nonFinite = 0;  // NaN and infinite samples, left out of the figures
};

// Minimum, maximum and mean over every channel of one page, non-finite samples left out.
PageStats StatsOf(const lumen::ImageStack& s, std::int64_t page)
{
    PageStats st;
    // Starting at +inf and -inf lets the first finite sample set both extremes.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo, sum = 0;
    std::int64_t count = 0, skipped = 0;
    Visit(s, [&](auto& v) {
        // One volume per channel, with pages stacked. For example, a 4 x 3 page has n = 12, so
        // page 2 covers indices 24 to 35.
        for (const auto& vol : v) {
            const std::int64_t n = vol.W * vol.H;
            for (std::int64_t i = page * n; i < (page + 1) * n; ++i) {
                const double x = static_cast<double>(vol.data[i]);
                if (!std::isfinite(x)) {
                    ++skipped;
                    continue;
                }
                lo = std::min(lo, x);
                hi = std::max(hi, x);
                sum += x;
                ++count;
            }
        }
    });
    // Only pages with finite samples get figures; otherwise the NaN defaults stay. The assignment
    // resets nonFinite, which is therefore set afterwards.
    if (count > 0) st = {lo, hi, sum / static_cast<double>(count)};
    st.nonFinite = skipped;
    return st;
}

// A number in JSON: null for NaN and infinities, which JSON cannot write.
std::string JsonNumber(double v)
{
    if (!std::isfinite(v)) return "null";
    char b[40];
    // %.17g gives enough digits for the printed text to read back as the same double.
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

std::string JsonString(const std::string& s)
{
    std::string r = "\"";
    for (unsigned char c : s) {
        // Quotes and backslashes are escaped with a backslash.
        if (c == '"' || c == '\\') r += '\\', r += static_cast<char>(c);
        else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            r += b;
        } else r += static_cast<char>(c);
    }
    return r + "\"";
}

void PrintInfo(const std::string& path, bool json, bool last)
{
    const lumen::ImageStack s = Load(path);
    const lumen::ImageInfo& in = s.info;
    std::vector<PageStats> stats;
    // All pages are measured before anything is printed.
    for (int p = 0; p < in.pages; ++p) stats.push_back(StatsOf(s, p));
    if (json) {
        std::printf("  {\"file\": %s, \"format\": \"%s\", \"width\": %d, \"height\": %d, \"pages\": %d, "
                    "\"channels\": %d, \"type\": \"%s\", \"bits\": %d, \"sample_format\": \"%s\", ",
                    JsonString(path).c_str(), in.format.c_str(), in.width, in.height, in.pages, Channels(s),
                    TypeName(s.type), in.bits_per_sample, FormatName(in.sample_format));
        // dpi appears only when either resolution is positive.
        if (in.x_dpi > 0 || in.y_dpi > 0)
            std::printf("\"dpi\": [%s, %s], ", JsonNumber(in.x_dpi).c_str(), JsonNumber(in.y_dpi).c_str());
        std::printf("\"page_stats\": [");
        for (std::size_t p = 0; p < stats.size(); ++p)
            std::printf("%s{\"min\": %s, \"max\": %s, \"mean\": %s, \"non_finite\": %lld}", p ? ", " : "",
                        JsonNumber(stats[p].min).c_str(), JsonNumber(stats[p].max).c_str(),
                        JsonNumber(stats[p].mean).c_str(), static_cast<long long>(stats[p].nonFinite));
        // Every object but the last is followed by a comma, so together with the brackets printed
        // in AddInfo the output is one valid JSON array.
        std::printf("]}%s\n", last ? "" : ",");
        return;
    }
    std::printf("%s: %s, %d x %d", path.c_str(), in.format.c_str(), in.width, in.height);
    if (in.pages > 1) std::printf(" x %d pages", in.pages);
    std::printf(", %d channel%s, %s (%d-bit %s)", Channels(s), Channels(s) > 1 ? "s" : "", TypeName(s.type),
                in.bits_per_sample, FormatName(in.sample_format));
    if (in.x_dpi > 0 || in.y_dpi > 0) std::printf(", %g x %g dpi", in.x_dpi, in.y_dpi);
    std::printf("\n");
    for (std::size_t p = 0; p < stats.size(); ++p) {
        // A page with no finite sample prints its NaN figures as printf formats them.
        std::printf("  page %zu: min %.10g max %.10g mean %.10g", p, stats[p].min, stats[p].max, stats[p].mean);
        if (stats[p].nonFinite > 0)
            std::printf(" (%lld NaN or infinite samples left out)", static_cast<long long>(stats[p].nonFinite));
        std::printf("\n");
    }
}

} // namespace

void AddInfo(CLI::App& app)
{
    auto* sub = app.add_subcommand("info", "Format, size, sample type and per-page min / max / mean of image files "
                                           "(over the finite samples; NaN and infinities are counted apart)");
    auto files = std::make_shared<std::vector<std::string>>();
    // Held by shared_ptr so the bound values outlive AddInfo and are read by the callback.
    auto json = std::make_shared<bool>(false);
    sub->add_option("FILE", *files, "Image files")->required();
    sub->add_flag("--json", *json, "Print one JSON array for scripts (a figure with no finite sample is null; "
                                   "page_stats[].non_finite counts the samples left out)");
    SetRun(sub, [files, json] {
        if (*json) std::printf("[\n");
        // The last file is flagged so its JSON object gets no trailing comma.
        for (std::size_t i = 0; i < files->size(); ++i) PrintInfo((*files)[i], *json, i + 1 == files->size());
        if (*json) std::printf("]\n");
    });
}

} // namespace lumen_cli
