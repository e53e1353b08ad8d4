// Shared plumbing of the lumen program: exit statuses, reading and writing
// image files with one-line errors, page loops with a progress bar, and the
// per-page conversions the subcommands share.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "lumen/arrays/typed_arrays.hpp"
#include "lumen/io/images/image_files.hpp"

namespace lumen_cli {

// Exit statuses of the program.
enum Status : int { kOk = 0, kUsage = 1, kUnreadable = 2, kUnwritable = 3 };

// A failure reported as one line on stderr with the given exit status.
struct CliError : std::runtime_error {
    int status;
    CliError(int s, const std::string& msg) : std::runtime_error(msg), status(s) {}
};

// Reads an image file; any failure becomes a CliError with status kUnreadable.
lumen::ImageStack Load(const std::string& path, const lumen::ReadOptions& options = {});

// Compression of the TIFF files Save writes (the program's --compress).
extern lumen::Compression g_compression;

// Writes an image file after checking that it is none of `inputs`; a failure
// becomes a CliError with status kUnwritable. A stack of several pages written
// to a one-page format (PNG, BMP) goes to numbered files base_000.ext, ...,
// all or none: when one cannot be written, those already written are removed
// and files they replaced are restored. The names written are returned.
std::vector<std::string> Save(const std::string& path, const lumen::ImageStack& image,
                              const std::vector<std::string>& inputs, const lumen::WriteOptions& options = {});

// Sets the program's signal dispositions: SIGXFSZ ignored (a write past the
// file-size limit fails and is reported), SIGINT, SIGTERM and SIGHUP remove
// the temporaries and any numbered files written so far, then exit with
// 128 + the signal.
void InstallSignalHandlers();

// Refuses (kUnwritable) an output that names the same file as one of the
// inputs, or whose format is unknown (CheckOutputFormat).
void CheckNotInput(const std::string& output, const std::vector<std::string>& inputs);

// Refuses (kUnwritable) an output whose extension names no format the
// program writes; called before the work starts.
void CheckOutputFormat(const std::string& output);

// Refuses (kUnwritable) an output whose format cannot hold a result of the
// shape and sample type of `s` (channels, float samples in PNG or BMP); for
// long work, called before it starts.
void CheckOutputHolds(const std::string& output, const lumen::ImageStack& s);

// True for the extensions whose files hold one page of 8- or 16-bit samples.
bool IsOnePageFormat(const std::string& path);

// Progress bar on stderr, drawn only when stderr is a terminal.
class Progress {
public:
    Progress(std::string label, std::int64_t total);
    ~Progress();
    void Step();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

private:
    void Draw();
    std::string label_;
    std::int64_t total_, done_ = 0;
    int shown_ = -1;
    bool active_;
};

// Runs fn(k) for k = 0 .. n-1 on the library's threads (each k independent,
// so the result does not depend on the thread count), with a progress bar
// labelled `label`. The library calls inside fn run on fn's thread; the first
// exception is rethrown once the running planes have finished.
void ForEachPlane(std::int64_t n, const std::string& label, const std::function<void(std::int64_t)>& fn);

// Number of planes (pages x channels) of a stack and the volumes behind them.
std::int64_t PlaneCount(const lumen::ImageStack& s);
int Channels(const lumen::ImageStack& s);

// Plane k = page * channels + channel of a volume list, as a 2-D image, and back.
template <class T>
lumen::F2DTModel<T> GetPlane(const std::vector<lumen::F3DTModel<T>>& v, std::int64_t page, int channel)
{
    const auto& vol = v[static_cast<std::size_t>(channel)];
    lumen::F2DTModel<T> r(static_cast<int>(vol.W), static_cast<int>(vol.H));
    const std::int64_t n = vol.W * vol.H;
    std::copy(vol.data + page * n, vol.data + (page + 1) * n, r.data);
    return r;
}
template <class T>
void PutPlane(std::vector<lumen::F3DTModel<T>>& v, std::int64_t page, int channel, const lumen::F2DTModel<T>& p)
{
    auto& vol = v[static_cast<std::size_t>(channel)];
    const std::int64_t n = vol.W * vol.H;
    std::copy(p.data, p.data + n, vol.data + page * n);
}

// Stores three 8-bit planes in the toolkit's display order (the first plane is
// a pixel's first byte, blue) as the red, green and blue channels of page `page`.
void PutDisplayPlanes(lumen::ImageStack& s, std::int64_t page, const lumen::F2DTModel<lumen::uchar>& first,
                      const lumen::F2DTModel<lumen::uchar>& second, const lumen::F2DTModel<lumen::uchar>& third);

// Bytes per sample of a sample type.
int SampleBytes(lumen::SampleType type);

// A stack of the given shape and type with uninitialised samples and `info` copied.
lumen::ImageStack MakeStack(lumen::SampleType type, const lumen::ImageInfo& info, int width, int height, int pages,
                            int channels);

// Calls fn(vector_of_volumes) with the vector that holds the stack's samples.
template <class Fn>
decltype(auto) Visit(lumen::ImageStack& s, Fn&& fn)
{
    switch (s.type) {
    case lumen::SampleType::UInt8: return fn(s.u8);
    case lumen::SampleType::Int32: return fn(s.i32);
    case lumen::SampleType::Float32: return fn(s.f32);
    case lumen::SampleType::Float64: return fn(s.f64);
    default: throw CliError(kUnreadable, "complex samples are not supported by this subcommand");
    }
}
// The vector of volumes of `s` whose type is V (for a stack of the same sample type as another).
template <class V>
const V& SamplesOf(const lumen::ImageStack& s)
{
    if constexpr (std::is_same_v<V, std::vector<lumen::F3DTModel<lumen::uchar>>>) return s.u8;
    else if constexpr (std::is_same_v<V, std::vector<lumen::F3DTModel<int>>>) return s.i32;
    else if constexpr (std::is_same_v<V, std::vector<lumen::F3DTModel<float>>>) return s.f32;
    else if constexpr (std::is_same_v<V, std::vector<lumen::F3DTModel<double>>>) return s.f64;
    else return s.cx;
}

template <class Fn>
decltype(auto) Visit(const lumen::ImageStack& s, Fn&& fn)
{
    return Visit(const_cast<lumen::ImageStack&>(s), std::forward<Fn>(fn));
}

// Plane as float / back from float, integer types clipped to their range
// (0 .. 2^bits - 1 for 8- and 16-bit data) and rounded to the nearest level.
lumen::F2DTModel<float> PlaneAsFloat(const lumen::ImageStack& s, std::int64_t page, int channel);
void PutFloatPlane(lumen::ImageStack& s, std::int64_t page, int channel, const lumen::F2DTModel<float>& p);

// Refuses (kUnreadable) a stack that does not hold 8-bit samples.
void Require8Bit(const lumen::ImageStack& s, const std::string& path);

// Maps every float or double plane to 8 bits over the plane's own range (the
// toolkit's display mapping), so that they can be written as PNG or BMP.
lumen::ImageStack MapTo8Bit(const lumen::ImageStack& s, bool window, double lo, double hi, double clipLow,
                            double clipHigh);

// Maps every sample linearly from [lo, hi] onto [0, 255], rounded to the
// nearest level (halves up) and clipped: lo gives 0, hi gives 255. NaN gives 0,
// and so does every sample when lo == hi.
lumen::ImageStack ScaleTo8Bit(const lumen::ImageStack& s, double lo, double hi);
// Smallest and largest finite sample of every plane (NaN and infinities left
// out, so that a range over the data has a finite width); false when there is none.
bool FiniteDataRange(const lumen::ImageStack& s, double& lo, double& hi);
// The level ScaleTo8Bit gives a sample x.
inline lumen::uchar LevelOf(double x, double lo, double hi)
{
    if (!(hi > lo)) return 0;
    const double t = (x - lo) * 255.0 / (hi - lo);
    if (!(t > 0.0)) return 0;  // also NaN
    if (t >= 255.0) return 255;
    return static_cast<lumen::uchar>(std::floor(t + 0.5));
}

// Parses "WxH" with positive sizes for the option `what`.
void ParseSize(const std::string& text, const std::string& what, int& W, int& H);

// Parses a number written with a decimal point or a decimal comma.
double ParseNumber(const std::string& text, const std::string& what);

// ---------------------------------------------------------------- option checks
// Every number given on the command line goes through one of these: NaN and
// infinities are refused, and CLI11 names the option in the usage error.

// A finite number.
CLI::Validator FiniteNumber();
// A finite number above 0 (sizes, zooms, factors, radii).
CLI::Validator PositiveNumber();
// A finite number of 0 or more.
CLI::Validator NonNegativeNumber();
// A percentage in [0, 100).
CLI::Validator Percentage();
// A whole number of 0 or more, without a sign (seeds, counts).
CLI::Validator NonNegativeInteger();

// Refuses (kUsage, naming `option`) a page outside the `pages` pages of `path`.
void CheckPage(const std::string& option, std::int64_t page, int pages, const std::string& path);

// Refuses (kUsage, naming `option`) an output of `planes` planes of W x H
// samples of `bytesPerSample` bytes that cannot be held: a plane beyond the
// toolkit's 2^31 - 1 samples, or more than the machine's memory. Called
// before the work starts.
void CheckOutputSize(const std::string& option, std::int64_t W, std::int64_t H, std::int64_t planes,
                     int bytesPerSample);

// The subcommand groups register themselves here.
void AddInfo(CLI::App& app);
void AddConvert(CLI::App& app);
void AddMeasure(CLI::App& app);
void AddFilters(CLI::App& app);
void AddGeometry(CLI::App& app);
void AddDisplay(CLI::App& app);
void AddDenoise(CLI::App& app);

// Wraps a subcommand body so that CliError reaches main with its status.
void SetRun(CLI::App* sub, std::function<void()> body);

} // namespace lumen_cli
