/*
 * Supplies the shared helpers of the lumen subcommands: loading and saving images with one-line
 * CliErrors, checks on output names, formats and sizes, a progress bar and a parallel plane loop,
 * per-plane conversions between sample types, and CLI11 number validators. Save checks the format
 * and the inputs first, then writes one file directly or, for a multi-page stack sent to PNG or
 * BMP, one numbered file per page. Before writing numbered files, Save builds a FrameSet of
 * backups and publishes it in g_frames, so that the handler InstallSignalHandlers registers can
 * undo the writes. Most typed work goes through Visit, which picks the stack's sample vector and
 * throws for complex samples.
 */
#include "common.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

#include "lumen/arrays/display_mapping.hpp"
#include "lumen/core/threads.hpp"
#include "lumen/io/save_signals.hpp"

namespace fs = std::filesystem;

namespace lumen_cli {

lumen::ImageStack Load(const std::string& path, const lumen::ReadOptions& options)
{
    // The error_code overload keeps exists from throwing; a path that cannot be checked counts as
    // missing and gets the same short message.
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
    CheckOutputFormat(output);
    std::error_code ec;
    for (const auto& in : inputs) {
        bool same = false;
        // equivalent needs both files to exist; it then matches hard links and symbolic links to
        // the same file. Otherwise the paths are compared after weakly_canonical, so "./a.png"
        // still matches "a.png" before either exists.
        if (fs::exists(output, ec) && fs::exists(in, ec))
            same = fs::equivalent(output, in, ec);
        else
            same = fs::weakly_canonical(output, ec) == fs::weakly_canonical(in, ec);
        if (same) throw CliError(kUnwritable, output + ": is also an input; refusing to overwrite it");
    }
}

static std::string Lower(std::string s)
{
    // The cast to unsigned char keeps tolower from receiving a negative value for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool IsOnePageFormat(const std::string& path)
{
    // The extension keeps its dot and is compared lower-cased, so "SCAN.PNG" counts as one-page.
    const std::string ext = Lower(fs::path(path).extension().string());
    return ext == ".png" || ext == ".bmp";
}

// One page of a stack, as a stack of its own.
static lumen::ImageStack PageOf(const lumen::ImageStack& s, std::int64_t page)
{
    const int ch = Channels(s);
    lumen::ImageStack r = MakeStack(s.type, s.info, s.info.width, s.info.height, 1, ch);
    Visit(r, [&](auto& dst) {
        // r was made with s's sample type, so SamplesOf returns the vector of s that matches dst's
        // type, and page `page` of each channel is copied into page 0 of r.
        const auto& src = SamplesOf<std::remove_cvref_t<decltype(dst)>>(s);
        for (int c = 0; c < ch; ++c) PutPlane(dst, 0, c, GetPlane(src, page, c));
    });
    return r;
}

// Save copies this into its write options and so overrides any compression the caller passed.
lumen::Compression g_compression = lumen::Compression::None;
void CheckOutputFormat(const std::string& output)
{
    const std::string ext = Lower(fs::path(output).extension().string());
    if (ext != ".png" && ext != ".bmp" && ext != ".tif" && ext != ".tiff" && ext != ".fda")
        throw CliError(kUnwritable, output + ": unknown output extension \"" + ext + "\" (.png, .bmp, .tif, .tiff or .fda)");
}

void CheckOutputHolds(const std::string& output, const lumen::ImageStack& s)
{
    CheckOutputFormat(output);
    const std::string ext = Lower(fs::path(output).extension().string());
    const int ch = Channels(s);
    const bool real = s.type == lumen::SampleType::Float32 || s.type == lumen::SampleType::Float64;
    std::string why;
    // The first rule that fails gives the reason: a 2-channel float stack sent to .png is refused
    // for its channels, not for its floats.
    if (ext == ".bmp" && ch != 1 && ch != 3) why = "a BMP file holds 1 or 3 channels";
    else if ((ext == ".png" || ext == ".tif" || ext == ".tiff") && ch != 1 && ch != 3 && ch != 4)
        why = "it holds 1, 3 or 4 channels";
    else if (ext == ".fda" && ch != 1 && !(ch == 3 && s.type == lumen::SampleType::UInt8))
        why = "an array file holds one channel, or three of 8-bit samples";
    else if ((ext == ".png" || ext == ".bmp") && real)
        why = "float samples need .tif or .fda (or lumen convert --window to map them to 8 bits)";
    if (!why.empty()) throw CliError(kUnwritable, output + ": cannot hold the result: " + why);
}

namespace {

// The numbered files of a multi-file output, all or none: each one that
// already exists is kept under a hard link (a backup beside the file it names)
// until every file is written, so that a failure, or a signal, can put the
// old files back and remove the new ones. The signal handler reads the
// prepared C strings only.
struct FrameSet {
    std::vector<std::string> remove;   // what to unlink to undo frame k (empty: nothing)
    std::vector<std::string> backup;   // the backup of frame k's old file (empty: none)
    std::vector<std::string> restore;  // where that backup goes back to
    std::atomic<int> current{-1};      // frames 0 .. current may have been replaced
};
std::atomic<FrameSet*> g_frames{nullptr};

// Undoes frames 0 .. upTo with rename and unlink over the prepared strings. Later frames only lose
// their backups. Example, three frames, upTo 1: frame 0's old file is renamed back, frame 1's new
// file (none before) is unlinked, and frame 2's backup is removed.
void Undo(const FrameSet& f, int upTo)
{
    for (std::size_t k = 0; k < f.backup.size(); ++k) {
        const bool touched = static_cast<int>(k) <= upTo;
        if (!f.backup[k].empty()) {
            // A frame whose save failed still holds its old file, the
            // backup's own inode: the rename then does nothing, hence the unlink.
            if (touched) ::rename(f.backup[k].c_str(), f.restore[k].c_str());
            ::unlink(f.backup[k].c_str());
        } else if (touched && !f.remove[k].empty()) {
            ::unlink(f.remove[k].c_str());
        }
    }
}

// C linkage, so that it can be handed to InstallSaveSignalHandlers; a null g_frames means no
// numbered write is in progress.
extern "C" void UndoFramesOnSignal()
{
    if (const FrameSet* f = g_frames.load()) Undo(*f, f->current.load());
}

// Prepares the undo of writing `names`: refuses names that are not regular
// files (nothing written yet) and links the old files to backups.
void PrepareFrames(const std::vector<std::string>& names, FrameSet& f)
{
    // Every name is checked before any backup is made, so a refusal leaves nothing behind. stat
    // fails for a name that does not exist yet, which passes.
    for (const auto& n : names) {
        struct stat st;
        if (::stat(n.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw CliError(kUnwritable, n + ": is not a regular file; refusing to replace it");
    }
    // The process id in the backup name keeps two runs writing in one folder from sharing backup
    // names.
    const std::string tag = "." + std::to_string(::getpid()) + ".old";
    for (const auto& n : names) {
        std::error_code ec;
        std::string remove = n, backup, restore;
        if (fs::exists(n, ec)) {
            restore = fs::canonical(n, ec).string();  // a link stays a link: its file is what is replaced
            if (ec) restore = n;
            const fs::path r(restore);
            // The backup sits in the same folder as the file it keeps, hidden by a leading dot:
            // "/d/img_000.png" with pid 4242 becomes "/d/.img_000.png.4242.old".
            backup = (r.parent_path() / ("." + r.filename().string() + tag)).string();
            ::unlink(backup.c_str());
            // The hard link keeps the old file's inode reachable under the backup name. On failure
            // every backup made so far is unlinked; errno is saved first because those unlinks may
            // change it.
            if (::link(restore.c_str(), backup.c_str()) != 0) {
                const int err = errno;
                for (const auto& b : f.backup)
                    if (!b.empty()) ::unlink(b.c_str());
                throw CliError(kUnwritable, n + ": cannot keep the old file while writing: " + std::strerror(err));
            }
            // An existing file is undone by restoring its backup, never by unlinking the new one.
            remove.clear();
        } else if (fs::is_symlink(fs::symlink_status(n, ec))) {
            // A dangling link: the new file is created where it points.
            const fs::path to = fs::read_symlink(n, ec);
            // A relative link target is resolved against the link's own folder.
            remove = to.is_absolute() ? to.string() : (fs::path(n).parent_path() / to).string();
        }
        f.remove.push_back(remove);
        f.backup.push_back(backup);
        f.restore.push_back(restore);
    }
}

} // namespace

std::vector<std::string> Save(const std::string& path, const lumen::ImageStack& image,
                              const std::vector<std::string>& inputs, const lumen::WriteOptions& options0)
{
    lumen::WriteOptions options = options0;
    options.compression = g_compression;
    CheckOutputFormat(path);
    std::vector<std::string> names;
    const int pages = image.info.pages;
    if (pages > 1 && IsOnePageFormat(path)) {
        const fs::path p(path);
        // At least three digits, more when the last index needs them: 12 pages give _000 to _011,
        // 1500 pages give _0000 to _1499.
        const int digits = std::max(3, static_cast<int>(std::to_string(pages - 1).size()));
        for (int k = 0; k < pages; ++k) {
            std::string num = std::to_string(k);
            // Left-pads with zeros: k = 7, digits = 3 gives "007", so "out.png" becomes
            // "out_007.png" in the same folder.
            num.insert(0, static_cast<std::size_t>(digits) - std::min<std::size_t>(num.size(), static_cast<std::size_t>(digits)), '0');
            names.push_back((p.parent_path() / (p.stem().string() + "_" + num + p.extension().string())).string());
        }
    } else {
        names.push_back(path);
    }
    // Every numbered name is checked against the inputs before anything is written.
    for (const auto& n : names) CheckNotInput(n, inputs);
    if (names.size() == 1) {
        struct stat st;
        // A folder gets its own message; other non-regular files are refused too. A single file is
        // written without backups.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw CliError(kUnwritable, path + (S_ISDIR(st.st_mode) ? ": is a folder" : ": is not a regular file; refusing to replace it"));
        try {
            lumen::WriteImage(path, image, options);
        } catch (const lumen::ImageFileError& e) {
            throw CliError(kUnwritable, e.what());
        } catch (const std::bad_alloc&) {
            throw CliError(kUnwritable, path + ": not enough memory to write it");
        }
        return names;
    }
    FrameSet frames;
    PrepareFrames(names, frames);
    // g_frames points at the local FrameSet only from here until the catch or the success path
    // clears it, both before frames is destroyed.
    g_frames.store(&frames);
    int k = 0;
    try {
        for (; k < pages; ++k) {
            // Set before the write, so a signal during frame k also undoes frame k.
            frames.current.store(k);
            lumen::WriteImage(names[static_cast<std::size_t>(k)], PageOf(image, k), options);
        }
    } catch (const std::exception& e) {
        g_frames.store(nullptr);
        Undo(frames, k);
        // The reader's message is kept for an ImageFileError; any other failure gets a message
        // naming the frame.
        if (dynamic_cast<const lumen::ImageFileError*>(&e))
            throw CliError(kUnwritable, std::string(e.what()) + " (no numbered file written)");
        throw CliError(kUnwritable, names[static_cast<std::size_t>(k)] + ": cannot write (no numbered file written)");
    }
    g_frames.store(nullptr);
    // On success the new files stay and only the backups are removed.
    for (const auto& b : frames.backup)
        if (!b.empty()) ::unlink(b.c_str());
    return names;
}

void InstallSignalHandlers() { lumen::InstallSaveSignalHandlers(UndoFramesOnSignal); }

// ---------------------------------------------------------------- progress

Progress::Progress(std::string label, std::int64_t total)
    : label_(std::move(label)), total_(total), active_(total > 1 && isatty(STDERR_FILENO) == 1)
{
    // The bar is active only for more than one step with stderr on a terminal; this first draw
    // shows 0%.
    Draw();
}

Progress::~Progress()
{
    // Ends the carriage-return line only if something was drawn.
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
    // Integer percent, e.g. done 7 of 30 gives 700 / 30 = 23; the max keeps a total of 0 from
    // dividing by zero.
    const int pct = static_cast<int>(100 * done_ / std::max<std::int64_t>(1, total_));
    // Redraws only when the percent changes, so at most 101 draws whatever the total.
    if (pct == shown_) return;
    shown_ = pct;
    // 23% of a 30-wide bar gives 23 * 30 / 100 = 6 '#'.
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
        // done_ and shown_ are plain members, so the mutex serialises Step across the threads; a
        // plane whose fn throws never advances the bar.
        std::lock_guard<std::mutex> g(m);
        bar.Step();
    });
}

// ---------------------------------------------------------------- stacks

int Channels(const lumen::ImageStack& s)
{
    // The channel count is the number of volumes in the sample vector, not info.channels; complex
    // stacks throw through Visit.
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
    // info is copied, then its shape is overwritten with the requested one.
    r.info.channels = channels;
    Visit(r, [&](auto& v) {
        v.resize(static_cast<std::size_t>(channels));
        for (auto& vol : v) lumen::Resize(vol, width, height, pages);
    });
    // Only UInt8 and the float types get their bits and format here; Int32 keeps those of `info`,
    // which IntegerRange later reads, so an Int32 stack made from 16-bit unsigned data clips back
    // to 0 .. 65535.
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
    // The order is reversed: the third plane becomes channel 0 (red) and the first becomes channel
    // 2 (blue).
    PutPlane(s.u8, page, 0, third);
    PutPlane(s.u8, page, 1, second);
    PutPlane(s.u8, page, 2, first);
}

lumen::F2DTModel<float> PlaneAsFloat(const lumen::ImageStack& s, std::int64_t page, int channel)
{
    return Visit(s, [&](auto& v) {
        auto p = GetPlane(v, page, channel);
        lumen::F2DTModel<float> r(p.W, p.H);
        // Int32 samples beyond 2^24 in magnitude round to the nearest representable float.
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
                // nearbyint rounds halves to even in the default rounding mode, so 2.5 gives 2 and
                // 3.5 gives 4; then 70000 in a 16-bit stack clips to 65535, -3 to 0, and NaN
                // becomes the range's low end.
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

namespace {

// An 8-bit stack of s's size, each plane filled by fill(source channels, page,
// channel, destination channels) on the pages' threads.
template <class Fill>
lumen::ImageStack Each8BitPlane(const lumen::ImageStack& s, Fill fill)
{
    const int ch = Channels(s);
    lumen::ImageStack r = MakeStack(lumen::SampleType::UInt8, s.info, s.info.width, s.info.height, s.info.pages, ch);
    ForEachPlane(PlaneCount(s), "mapping", [&](std::int64_t k) {
        // Plane k is channel k % ch of page k / ch: with 3 channels, k = 7 is page 2, channel 1.
        // Each plane writes its own slice of r, so the threads never overlap.
        const std::int64_t page = k / ch;
        const int c = static_cast<int>(k % ch);
        Visit(s, [&](auto& v) { fill(v, page, c, r.u8); });
    });
    return r;
}

} // namespace

lumen::ImageStack MapTo8Bit(const lumen::ImageStack& s, bool window, double lo, double hi, double clipLow,
                            double clipHigh)
{
    return Each8BitPlane(s, [&](const auto& v, std::int64_t page, int c, std::vector<lumen::F3DTModel<lumen::uchar>>& dst) {
        lumen::F2DTModel<lumen::uchar> q;
        // The window flag goes to F2DTtoF2UC negated; lo, hi and the clip values pass through
        // unchanged.
        lumen::F2DTtoF2UC(GetPlane(v, page, c), q, !window, lo, hi, false, 0.0, clipLow, clipHigh);
        PutPlane(dst, page, c, q);
    });
}

lumen::ImageStack ScaleTo8Bit(const lumen::ImageStack& s, double lo, double hi)
{
    return Each8BitPlane(s, [&](const auto& v, std::int64_t page, int c, std::vector<lumen::F3DTModel<lumen::uchar>>& dst) {
        const auto& vol = v[static_cast<std::size_t>(c)];
        lumen::uchar* out = dst[static_cast<std::size_t>(c)].data;
        const std::int64_t n = vol.W * vol.H;
        // Works on page `page`'s slice of the volume in place, without copying a plane: lo 0, hi
        // 1000 maps 500 to t = 127.5, which rounds to 128.
        for (std::int64_t i = page * n; i < (page + 1) * n; ++i) out[i] = LevelOf(static_cast<double>(vol.data[i]), lo, hi);
    });
}

bool FiniteDataRange(const lumen::ImageStack& s, double& lo, double& hi)
{
    // With lo at +infinity and hi at -infinity, a stack with no finite sample (empty or all NaN)
    // ends with lo > hi and returns false.
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    Visit(s, [&](auto& v) {
        for (const auto& vol : v)
            for (std::int64_t i = 0; i < vol.W * vol.H * vol.Z; ++i) {
                const double x = static_cast<double>(vol.data[i]);
                if (!std::isfinite(x)) continue;
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    });
    return lo <= hi;
}

double ParseNumber(const std::string& text, const std::string& what)
{
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', '.');
    char* end = nullptr;
    errno = 0;
    // The comma becomes a point, so "2,5" reads as 2.5; errno is cleared just before, so an ERANGE
    // (as from "1e999") comes from this call. The whole text must be consumed.
    const double v = std::strtod(t.c_str(), &end);
    if (t.empty() || end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v))
        throw CliError(kUsage, what + ": '" + text + "' is not a finite number");
    return v;
}

void ParseSize(const std::string& text, const std::string& what, int& W, int& H)
{
    const auto x = text.find_first_of("xX");
    const auto whole = [](const std::string& t, long long& v) {
        // Digits only, so a sign or space fails; at most 12 digits keeps stoll from overflowing.
        // "640x480" passes, "640x" and "-5x3" do not.
        if (t.empty() || t.size() > 12 || t.find_first_not_of("0123456789") != std::string::npos) return false;
        v = std::stoll(t);
        return true;
    };
    long long w = 0, h = 0;
    if (x == std::string::npos || !whole(text.substr(0, x), w) || !whole(text.substr(x + 1), h) || w < 1 || h < 1)
        throw CliError(kUsage, what + ": '" + text + "' is not WxH with positive sizes");
    // One plane of one-byte samples: this checks the per-plane limit and the machine's memory for
    // the bare size.
    CheckOutputSize(what, w, h, 1, 1);
    W = static_cast<int>(w);
    H = static_cast<int>(h);
}

// ---------------------------------------------------------------- option checks

namespace {

// The number in `text` (decimal point or comma), or an error text.
std::string ReadFinite(const std::string& text, double& v)
{
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', '.');
    char* end = nullptr;
    errno = 0;
    v = std::strtod(t.c_str(), &end);
    // Separate messages for text that is no number and for a number that overflows or reads as inf
    // or nan, e.g. "1e400" is "not a finite number".
    if (t.empty() || end != t.c_str() + t.size()) return "'" + text + "' is not a number";
    if (!std::isfinite(v) || errno == ERANGE) return "'" + text + "' is not a finite number";
    return {};
}

CLI::Validator NumberCheck(const std::string& desc, const std::string& name, bool (*ok)(double), const std::string& need)
{
    return CLI::Validator(
        [ok, need](std::string& text) -> std::string {
            double v = 0;
            std::string err = ReadFinite(text, v);
            if (err.empty() && !ok(v)) err = "'" + text + "' is not " + need;
            return err;
        },
        desc, name);
}

} // namespace

CLI::Validator FiniteNumber()
{
    return NumberCheck("NUMBER", "finite", [](double) { return true; }, "finite");
}

CLI::Validator PositiveNumber()
{
    return NumberCheck("NUMBER > 0", "positive", [](double v) { return v > 0; }, "a number above 0");
}

CLI::Validator NonNegativeNumber()
{
    return NumberCheck("NUMBER >= 0", "non-negative", [](double v) { return v >= 0; }, "a number of 0 or more");
}

CLI::Validator Percentage()
{
    // 100 itself is refused; 99.9 passes.
    return NumberCheck("PERCENT in [0, 100)", "percentage", [](double v) { return v >= 0 && v < 100; },
                       "a percentage from 0 up to (not including) 100");
}

CLI::Validator NonNegativeInteger()
{
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // Only the form is checked, not the value: no sign is allowed, so "-1" and "+1" are
            // refused, and at most 20 digits.
            if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
                return "'" + text + "' is not a whole number of 0 or more";
            return {};
        },
        "INTEGER >= 0", "non-negative integer");
}

void CheckPage(const std::string& option, std::int64_t page, int pages, const std::string& path)
{
    if (page < 0 || page >= pages)
        throw CliError(kUsage, option + ": page " + std::to_string(page) + " does not exist: " + path + " has " +
                                   std::to_string(pages) + (pages == 1 ? " page (0)" : " pages (0 .. " + std::to_string(pages - 1) + ")"));
}

int SampleBytes(lumen::SampleType type)
{
    switch (type) {
    case lumen::SampleType::UInt8: return 1;
    case lumen::SampleType::Int32:
    case lumen::SampleType::Float32: return 4;
    case lumen::SampleType::Float64: return 8;
    // Any other sample type counts as 16 bytes.
    default: return 16;
    }
}

void CheckOutputSize(const std::string& option, std::int64_t W, std::int64_t H, std::int64_t planes, int bytesPerSample)
{
    const auto tooLarge = [&](const std::string& why) {
        throw CliError(kUsage, option + ": the output would be " + std::to_string(W) + " x " + std::to_string(H) +
                                   " pixels" + (planes > 1 ? " x " + std::to_string(planes) + " planes" : "") + ", " + why);
    };
    constexpr std::int64_t kPlaneLimit = 2147483647;  // the records' samples are counted in int
    if (W < 1 || H < 1) tooLarge("an empty image");
    // Dividing instead of multiplying avoids overflow: 65536 x 32768 fails because 2147483647 /
    // 32768 = 65535 is below 65536.
    if (W > kPlaneLimit || H > kPlaneLimit || W > kPlaneLimit / H) tooLarge("more than 2^31 - 1 pixels a plane");
    // In double so that W x H x planes x bytes cannot overflow an integer.
    const double bytes = static_cast<double>(W) * static_cast<double>(H) * static_cast<double>(planes) * bytesPerSample;
    const double memory = static_cast<double>(::sysconf(_SC_PHYS_PAGES)) * static_cast<double>(::sysconf(_SC_PAGESIZE));
    // The result, and the copies the work and the writing make of it.
    if (memory > 0 && 2.0 * bytes > memory) {
        char b[64];
        std::snprintf(b, sizeof b, "%.1f GiB, more than this machine's memory allows", bytes / 1073741824.0);
        tooLarge(b);
    }
}

// The body becomes the subcommand's callback with no wrapper of its own; CLI11 runs it after
// parsing.
void SetRun(CLI::App* sub, std::function<void()> body) { sub->callback(std::move(body)); }

} // namespace lumen_cli
