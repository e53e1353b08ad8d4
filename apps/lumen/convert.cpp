// convert: between the image formats the toolkit reads and writes, page
// selection, stacking of one-page files, and mapping to 8 bits.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "common.hpp"

namespace lumen_cli {
namespace {

// Parsed options of convert; files holds the inputs followed by the output as its last entry, page
// stays -1 when --page is absent, and bits 0 lets the output's bits per sample follow the data.
struct ConvertArgs {
    std::vector<std::string> files;
    int page = -1;
    std::string pages;
    std::vector<double> window;
    std::vector<std::string> clip;
    int bits = 0;
};

// "A-B" (inclusive, from 0) into first page and count.
void ParsePages(const std::string& text, int& first, int& count)
{
    // Example: "2-5" gives first 2 and count 4; text without a dash is rejected through the catch
    // below.
    const auto dash = text.find('-');
    try {
        if (dash == std::string::npos) throw std::invalid_argument(text);
        std::size_t n1 = 0, n2 = 0;
        const int a = std::stoi(text.substr(0, dash), &n1);
        const int b = std::stoi(text.substr(dash + 1), &n2);
        // The n1 and n2 checks make each number use its whole side of the dash, so "3x-5" fails,
        // and the sign checks reject "+3-5" and "3--5", which std::stoi alone would accept.
        if (n1 != dash || n2 != text.size() - dash - 1 || a < 0 || b < a || text[0] == '-' || text[0] == '+' ||
            text[dash + 1] == '-' || text[dash + 1] == '+')
            throw std::invalid_argument(text);
        first = a;
        count = b - a + 1;
    } catch (const std::exception&) {
        // Turns std::stoi's invalid_argument and out_of_range, as well as the checks above, into
        // one usage error.
        throw CliError(kUsage, "--pages: '" + text + "' is not a page range A-B with 0 <= A <= B");
    }
}

// Accepts "2.5" or "2.5%" alike and returns a fraction, for example 0.025; 100 itself is refused.
double ParsePercent(std::string text)
{
    if (!text.empty() && text.back() == '%') text.pop_back();
    const double v = ParseNumber(text, "--clip");
    if (v < 0 || v >= 100) throw CliError(kUsage, "--clip: '" + text + "' is not a percentage from 0 up to 100");
    return v / 100.0;
}

// Stacks one-page files of equal size and layout into one stack, in the order given.
lumen::ImageStack StackFiles(const std::vector<std::string>& inputs, const lumen::ReadOptions& ro)
{
    // The page selection in ro applies to every input, and one input is returned as loaded,
    // without the checks below.
    lumen::ImageStack first = Load(inputs[0], ro);
    if (inputs.size() == 1) return first;
    const int ch = Channels(first);
    // Every input must hold as many pages as the first, so file i, page p goes to stack page i *
    // pagesPer + p; for example, three two-page files give six pages, and the second file's page 1
    // lands on page 3.
    const int pagesPer = first.info.pages;
    lumen::ImageStack r = MakeStack(first.type, first.info, first.info.width, first.info.height,
                                    pagesPer * static_cast<int>(inputs.size()), ch);
    // The sample layout is copied from the first file onto the new stack.
    r.info.bits_per_sample = first.info.bits_per_sample;
    r.info.sample_format = first.info.sample_format;
    Progress bar("reading", static_cast<std::int64_t>(inputs.size()));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // The already loaded first file is moved in instead of being read a second time; first is
        // not used after this.
        lumen::ImageStack s = i == 0 ? std::move(first) : Load(inputs[i], ro);
        if (s.type != r.type || Channels(s) != ch || s.info.width != r.info.width || s.info.height != r.info.height ||
            s.info.pages != pagesPer)
            throw CliError(kUnreadable, inputs[i] + ": size, pages or sample type differ from " + inputs[0]);
        // Visit picks r's sample type, and the type check above ensures s holds samples of the
        // same type for SamplesOf.
        Visit(r, [&](auto& dst) {
            const auto& src = SamplesOf<std::remove_cvref_t<decltype(dst)>>(s);
            for (int c = 0; c < ch; ++c)
                for (int p = 0; p < pagesPer; ++p)
                    PutPlane(dst, static_cast<std::int64_t>(i) * pagesPer + p, c, GetPlane(src, p, c));
        });
        bar.Step();
    }
    return r;
}

void RunConvert(const ConvertArgs& a)
{
    // FILES requires at least two entries, so at least one input precedes the output.
    std::vector<std::string> inputs(a.files.begin(), a.files.end() - 1);
    const std::string out = a.files.back();
    lumen::ReadOptions ro;
    if (a.page >= 0) {
        ro.first_page = a.page;
        ro.page_count = 1;
    }
    // The CLI lets --page and --pages not appear together, so only one of the two sets the read
    // range.
    if (!a.pages.empty()) ParsePages(a.pages, ro.first_page, ro.page_count);
    if (!a.window.empty() && !a.clip.empty()) throw CliError(kUsage, "--window and --clip exclude each other");
    if (!a.window.empty() && !(std::isfinite(a.window[0]) && std::isfinite(a.window[1]) && a.window[0] < a.window[1]))
        throw CliError(kUsage, "--window: MIN and MAX must be finite with MIN < MAX");
    // Without --clip both fractions are 0, and the sum check below passes; with 60,50 the sum 1.1
    // is refused.
    const double clipLow = a.clip.empty() ? 0.0 : ParsePercent(a.clip[0]);
    const double clipHigh = a.clip.empty() ? 0.0 : ParsePercent(a.clip[1]);
    if (clipLow + clipHigh >= 1.0)
        throw CliError(kUsage, "--clip: " + a.clip[0] + " and " + a.clip[1] + " clip 100% or more of the pixels");
    if (!a.window.empty() && !(a.window[0] < a.window[1]))
        throw CliError(kUsage, "--window: MIN must be below MAX");
    // Each input is checked against the output before anything is read.
    for (const auto& in : inputs) CheckNotInput(out, {in});

    lumen::ImageStack s = StackFiles(inputs, ro);
    // Pages are checked only after loading, against the first input's page count; for --pages the
    // last requested page is tested, so "2-5" checks page 5.
    if (a.page >= 0) CheckPage("--page", a.page, s.info.file_pages, inputs[0]);
    if (!a.pages.empty()) CheckPage("--pages", static_cast<std::int64_t>(ro.first_page) + ro.page_count - 1,
                                    s.info.file_pages, inputs[0]);
    // Float data written to a one-page format is mapped to 8 bits even without --clip; UInt8 and
    // Int32 data are excluded from this.
    const bool floatToOnePage = IsOnePageFormat(out) && s.type != lumen::SampleType::UInt8 &&
                                s.type != lumen::SampleType::Int32;
    // Priority: --window first, then --clip or float data for a one-page format, then --bits 8 on
    // data that is not 8-bit.
    if (!a.window.empty()) {
        s = ScaleTo8Bit(s, a.window[0], a.window[1]);
    } else if (!a.clip.empty() || floatToOnePage) {
        s = MapTo8Bit(s, false, 0.0, 0.0, clipLow, clipHigh);
    } else if (a.bits == 8 && s.type != lumen::SampleType::UInt8) {
        // 16-bit and float data to 8 bits: scaled over the whole data's finite range,
        // the same for every page, its minimum to 0 and its maximum to 255.
        double lo = 0, hi = 0;
        // Data with no finite sample gets the range 0..0.
        if (!FiniteDataRange(s, lo, hi)) lo = hi = 0;
        s = ScaleTo8Bit(s, lo, hi);
    }
    lumen::WriteOptions wo;
    wo.bits_per_sample = a.bits;
    // Save can return several names, as when a stack goes to numbered PNG or BMP files; only then
    // are the first and last printed.
    const auto names = Save(out, s, inputs, wo);
    if (names.size() > 1) std::printf("wrote %zu pages: %s ... %s\n", names.size(), names.front().c_str(), names.back().c_str());
}

} // namespace

void AddConvert(CLI::App& app)
{
    // The arguments live in a shared_ptr captured by the run callback, so they outlive this
    // function, which only registers the options.
    auto a = std::make_shared<ConvertArgs>();
    auto* sub = app.add_subcommand(
        "convert", "Convert IN... to OUT by its extension (.png .bmp .tif .fda); several inputs become the pages of "
                   "one stack, a stack written as PNG or BMP becomes numbered files OUT_000.png ...");
    sub->add_option("FILES", a->files, "Input files, then the output file")->required()->expected(2, -1);
    sub->add_option("--page", a->page, "Read only page N (from 0)")->check(NonNegativeInteger());
    sub->add_option("--pages", a->pages, "Read pages A-B (from 0, inclusive)")->excludes("--page");
    sub->add_option("--window", a->window,
                    "Map LO,HI linearly onto 0 .. 255 (rounded to the nearest level, clipped)")
        ->expected(2)
        ->delimiter(',')
        ->check(FiniteNumber());
    // --clip is kept as text so a trailing % can be given; it is checked later by ParsePercent.
    sub->add_option("--clip", a->clip, "Map to 8 bits over the data's range with LOW,HIGH % of the pixels clipped "
                                       "(each in [0, 100), together below 100)")
        ->expected(2)
        ->delimiter(',');
    sub->add_option("--bits", a->bits,
                    "Bits per sample in the output (8, 16, 32); default from the data. 8 on 16-bit or float data "
                    "maps the data's range (or --window) linearly onto 0 .. 255, rounded to the nearest level")
        ->check(CLI::IsMember({0, 8, 16, 32}));
    SetRun(sub, [a] { RunConvert(*a); });
}

} // namespace lumen_cli
