#include "common.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>

#include <unistd.h>

#include "lumen/arrays/display_mapping.hpp"
#include "lumen/core/threads.hpp"

namespace fs = std::filesystem;

namespace lumen_cli {

lumen::ImageStack Load(const std::string& path, const lumen::ReadOptions& options)
{
    std::error_code ec;
    if (!fs::exists(path, ec)) throw CliError(kUnreadable, path + ": no such file");
    try {
        return lumen::ReadImage(path, options);
    } catch (const lumen::ImageFileError& e) {
        throw CliError(kUnreadable, e.what());
    } catch (const std::bad_alloc&) {
        throw CliError(kUnreadable, path + ": too large to hold in memory");
    }
}

void CheckNotInput(const std::string& output, const std::vector<std::string>& inputs)
{
    std::error_code ec;
    for (const auto& in : inputs) {
        bool same = false;
        if (fs::exists(output, ec) && fs::exists(in, ec))
            same = fs::equivalent(output, in, ec);
        else
            same = fs::weakly_canonical(output, ec) == fs::weakly_canonical(in, ec);
        if (same) throw CliError(kUnwritable, output + ": is also an input; refusing to overwrite it");
    }
}

static std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool IsOnePageFormat(const std::string& path)
{
    const std::string ext = Lower(fs::path(path).extension().string());
    return ext == ".png" || ext == ".bmp";
}

// One page of a stack, as a stack of its own.
static lumen::ImageStack PageOf(const lumen::ImageStack& s, std::int64_t page)
{
    const int ch = Channels(s);
    lumen::ImageStack r = MakeStack(s.type, s.info, s.info.width, s.info.height, 1, ch);
    Visit(r, [&](auto& dst) {
        const auto& src = SamplesOf<std::remove_cvref_t<decltype(dst)>>(s);
        for (int c = 0; c < ch; ++c) PutPlane(dst, 0, c, GetPlane(src, page, c));
    });
    return r;
}

lumen::Compression g_compression = lumen::Compression::None;

std::vector<std::string> Save(const std::string& path, const lumen::ImageStack& image,
                              const std::vector<std::string>& inputs, const lumen::WriteOptions& options0)
{
    lumen::WriteOptions options = options0;
    options.compression = g_compression;
    std::vector<std::string> names;
    const int pages = image.info.pages;
    if (pages > 1 && IsOnePageFormat(path)) {
        const fs::path p(path);
        const int digits = std::max(3, static_cast<int>(std::to_string(pages - 1).size()));
        for (int k = 0; k < pages; ++k) {
            std::string num = std::to_string(k);
            num.insert(0, static_cast<std::size_t>(digits) - std::min<std::size_t>(num.size(), static_cast<std::size_t>(digits)), '0');
            names.push_back((p.parent_path() / (p.stem().string() + "_" + num + p.extension().string())).string());
        }
    } else {
        names.push_back(path);
    }
    for (const auto& n : names) CheckNotInput(n, inputs);
    try {
        if (names.size() == 1) {
            lumen::WriteImage(path, image, options);
        } else {
            for (int k = 0; k < pages; ++k) lumen::WriteImage(names[static_cast<std::size_t>(k)], PageOf(image, k), options);
        }
    } catch (const lumen::ImageFileError& e) {
        throw CliError(kUnwritable, e.what());
    }
    return names;
}

// ---------------------------------------------------------------- progress

Progress::Progress(std::string label, std::int64_t total)
    : label_(std::move(label)), total_(total), active_(total > 1 && isatty(STDERR_FILENO) == 1)
{
    Draw();
}

Progress::~Progress()
{
    if (active_ && shown_ >= 0) std::fputs("\n", stderr);
}

void Progress::Step()
{
    ++done_;
    Draw();
}

void Progress::Draw()
{
    if (!active_) return;
    const int pct = static_cast<int>(100 * done_ / std::max<std::int64_t>(1, total_));
    if (pct == shown_) return;
    shown_ = pct;
    const int width = 30, filled = pct * width / 100;
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", label_.c_str(), std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(width - filled), ' ').c_str(), pct);
    std::fflush(stderr);
}

void ForEachPlane(std::int64_t n, const std::string& label, const std::function<void(std::int64_t)>& fn)
{
    Progress bar(label, n);
    std::mutex m;
    lumen::ParallelForEach(n, [&](std::int64_t k) {
        fn(k);
        std::lock_guard<std::mutex> g(m);
        bar.Step();
    });
}

// ---------------------------------------------------------------- stacks

int Channels(const lumen::ImageStack& s)
{
    return Visit(s, [](auto& v) { return static_cast<int>(v.size()); });
}

std::int64_t PlaneCount(const lumen::ImageStack& s) { return static_cast<std::int64_t>(s.info.pages) * Channels(s); }

lumen::ImageStack MakeStack(lumen::SampleType type, const lumen::ImageInfo& info, int width, int height, int pages,
                            int channels)
{
    lumen::ImageStack r;
    r.type = type;
    r.info = info;
    r.info.width = width;
    r.info.height = height;
    r.info.pages = pages;
    r.info.channels = channels;
    Visit(r, [&](auto& v) {
        v.resize(static_cast<std::size_t>(channels));
        for (auto& vol : v) lumen::Resize(vol, width, height, pages);
    });
    switch (type) {
    case lumen::SampleType::UInt8:
        r.info.bits_per_sample = 8;
        r.info.sample_format = lumen::SampleFormat::Unsigned;
        break;
    case lumen::SampleType::Float32:
    case lumen::SampleType::Float64:
        r.info.bits_per_sample = type == lumen::SampleType::Float32 ? 32 : 64;
        r.info.sample_format = lumen::SampleFormat::Float;
        break;
    default: break;
    }
    return r;
}

// Range of the integer samples of a stack: 0 .. 2^bits - 1 for unsigned data
// of up to 16 bits, the int range otherwise.
static std::pair<double, double> IntegerRange(const lumen::ImageStack& s)
{
    if (s.type == lumen::SampleType::UInt8) return {0.0, 255.0};
    if (s.info.sample_format == lumen::SampleFormat::Unsigned && s.info.bits_per_sample <= 16)
        return {0.0, 65535.0};
    return {static_cast<double>(std::numeric_limits<int>::min()), static_cast<double>(std::numeric_limits<int>::max())};
}

void PutDisplayPlanes(lumen::ImageStack& s, std::int64_t page, const lumen::F2DTModel<lumen::uchar>& first,
                      const lumen::F2DTModel<lumen::uchar>& second, const lumen::F2DTModel<lumen::uchar>& third)
{
    PutPlane(s.u8, page, 0, third);
    PutPlane(s.u8, page, 1, second);
    PutPlane(s.u8, page, 2, first);
}

lumen::F2DTModel<float> PlaneAsFloat(const lumen::ImageStack& s, std::int64_t page, int channel)
{
    return Visit(s, [&](auto& v) {
        auto p = GetPlane(v, page, channel);
        lumen::F2DTModel<float> r(p.W, p.H);
        for (std::int64_t i = 0; i < static_cast<std::int64_t>(p.W) * p.H; ++i) r.data[i] = static_cast<float>(p.data[i]);
        return r;
    });
}

void PutFloatPlane(lumen::ImageStack& s, std::int64_t page, int channel, const lumen::F2DTModel<float>& p)
{
    const auto [lo, hi] = IntegerRange(s);
    Visit(s, [&](auto& v) {
        using T = std::remove_reference_t<decltype(*v[0].data)>;
        lumen::F2DTModel<T> q(p.W, p.H);
        for (std::int64_t i = 0; i < static_cast<std::int64_t>(p.W) * p.H; ++i) {
            if constexpr (std::is_floating_point_v<T>) {
                q.data[i] = static_cast<T>(p.data[i]);
            } else {
                const double x = std::nearbyint(static_cast<double>(p.data[i]));
                q.data[i] = static_cast<T>(std::isnan(x) ? lo : std::clamp(x, lo, hi));
            }
        }
        PutPlane(v, page, channel, q);
    });
}

void Require8Bit(const lumen::ImageStack& s, const std::string& path)
{
    if (s.type != lumen::SampleType::UInt8)
        throw CliError(kUnreadable, path + ": this operation needs 8-bit samples (map with lumen convert --window or --clip)");
}

lumen::ImageStack MapTo8Bit(const lumen::ImageStack& s, bool window, double lo, double hi, double clipLow,
                            double clipHigh)
{
    const int ch = Channels(s);
    lumen::ImageStack r = MakeStack(lumen::SampleType::UInt8, s.info, s.info.width, s.info.height, s.info.pages, ch);
    ForEachPlane(PlaneCount(s), "mapping", [&](std::int64_t k) {
        const std::int64_t page = k / ch;
        const int c = static_cast<int>(k % ch);
        Visit(s, [&](auto& v) {
            auto p = GetPlane(v, page, c);
            lumen::F2DTModel<lumen::uchar> q;
            lumen::F2DTtoF2UC(p, q, !window, lo, hi, false, 0.0, clipLow, clipHigh);
            PutPlane(r.u8, page, c, q);
        });
    });
    return r;
}

double ParseNumber(const std::string& text, const std::string& what)
{
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', '.');
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(t.c_str(), &end);
    if (t.empty() || end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v))
        throw CliError(kUsage, what + ": '" + text + "' is not a finite number");
    return v;
}

void ParseSize(const std::string& text, const std::string& what, int& W, int& H)
{
    char x = 0, extra = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &W, &x, &H, &extra) != 3 || (x != 'x' && x != 'X') || W < 1 || H < 1)
        throw CliError(kUsage, what + ": '" + text + "' is not WxH with positive sizes");
}

void SetRun(CLI::App* sub, std::function<void()> body) { sub->callback(std::move(body)); }

} // namespace lumen_cli
