// Image files by name: format recognition, decoding into typed volumes and
// writing by extension, every file read through the toolkit's regular-file
// reader and saved through its one save path.
#include "lumen/io/images/image_files.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/io/arrays/array_files.hpp"
#include "lumen/io/arrays/detail/array_encoding.hpp"
#include "lumen/io/arrays/raw_volumes.hpp"
#include "lumen/io/codecs/detail/image_codecs.hpp"
#include "lumen/io/codecs/detail/tiff_pages.hpp"
#include "lumen/io/detail/regular_file.hpp"
#include "lumen/io/detail/safe_save.hpp"

namespace lumen {
namespace {

// Every failure in this file ends here, as an ImageFileError whose message starts with the path,
// e.g. "a.png: file exists".
[[noreturn]] void Fail(const std::string& path, const std::string& why) { throw ImageFileError(path + ": " + why); }

std::string ErrnoText(int err) { return std::strerror(err); }

// ------------------------------------------------------------ opening files

// Opens `path` through the toolkit's one regular-file reader; anything but a
// regular file is refused without blocking on it.
void OpenForReading(const std::string& path, detail::RegularFile& file)
{
    // Folders and other non-regular files share one message; any other result reports the errno
    // the reader recorded.
    switch (file.Open(path)) {
    case detail::FileOpen::Ok: return;
    case detail::FileOpen::Folder:
    case detail::FileOpen::NotRegular: Fail(path, "not a regular file");
    default: Fail(path, "cannot open: " + ErrnoText(file.Error()));
    }
}

// Up to n bytes from the start of the file.
std::vector<std::uint8_t> Head(const detail::RegularFile& file, std::size_t n)
{
    // The buffer is shrunk to what was read, so a 5-byte file gives a 5-byte head, and callers
    // must check its size before reading fields from it.
    std::vector<std::uint8_t> out(n);
    out.resize(file.ReadAt(out.data(), n, 0));
    return out;
}

std::vector<std::uint8_t> ReadWhole(const std::string& path, detail::RegularFile& file)
{
    std::vector<std::uint8_t> out;
    // errno is read straight after ReadAll so it still describes that failure.
    if (!file.ReadAll(out)) Fail(path, "cannot read: " + ErrnoText(errno));
    return out;
}

// The little-endian 32-bit integer at p, read as the array files read it.
std::int32_t Le32(const std::uint8_t* p) { return detail::LEInt32FromBytes(p); }

std::string LowerExtension(const std::string& path)
{
    // The extension keeps its dot and is lowered byte by byte: "Scan.TIF" gives ".tif", and a name
    // without a dot gives an empty string.
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Kinds of file ReadAny dispatches on; Unknown is refused there.
enum class Format { Png, Bmp, Jpeg, Tiff, Array, Raw, Unknown };

bool IsArrayCode(std::int32_t code)
{
    // Codes are 200 + type for one-page arrays and 300 + type for volumes, with type 0 to 4 as
    // TypeOfCode maps it, plus 10 for colour bytes.
    return (code >= 200 && code <= 204) || code == 210 || (code >= 300 && code <= 304) || code == 310;
}

// W, H, Z from a name ending in -W-H-Z.raw; false when it does not.
bool RawSizes(const std::string& path, int& W, int& H, int& Z)
{
    // Fields are taken from the right of the stem: "scan-640-480-12.raw" gives Z = 12, H = 480, W
    // = 640, while "640-480-12.raw" fails because no dash precedes the width field.
    const std::string stem = std::filesystem::path(path).stem().string();
    int v[3];
    std::size_t end = stem.size();
    for (int k = 2; k >= 0; --k) {
        // The end == 0 guard keeps the search start from wrapping below zero when a field reaches
        // the start of the stem.
        const std::size_t dash = stem.rfind('-', end == 0 ? 0 : end - 1);
        // A missing dash or an empty field, as in "a--4", rejects the name.
        if (dash == std::string::npos || dash + 1 >= end) return false;
        const std::string field = stem.substr(dash + 1, end - dash - 1);
        // At most nine digits keeps std::stoi within int, and allowing only digits rejects signs
        // and spaces.
        if (field.size() > 9 || field.find_first_not_of("0123456789") != std::string::npos) return false;
        v[k] = std::stoi(field);
        if (v[k] <= 0) return false;
        end = dash;
    }
    W = v[0];
    H = v[1];
    Z = v[2];
    return true;
}

Format Recognise(const std::string& path, const std::vector<std::uint8_t>& head)
{
    const std::uint8_t* d = head.data();
    const std::size_t n = head.size();
    // Signatures are tried first, so a .raw file whose bytes start like a PNG is read as PNG.
    if (detail::PngCodec().Matches(d, n)) return Format::Png;
    if (detail::BmpCodec().Matches(d, n)) return Format::Bmp;
    if (detail::JpegCodec().Matches(d, n)) return Format::Jpeg;
    if (detail::TiffCodec().Matches(d, n)) return Format::Tiff;
    // Twelve bytes hold the code, W and H, which ReadArrayFile then reads without checking the
    // head size again.
    if (n >= 12 && IsArrayCode(Le32(d))) return Format::Array;
    int W, H, Z;
    // RAW files have no signature; only the extension and a name that parses into three sizes
    // identify them.
    if (LowerExtension(path) == ".raw" && RawSizes(path, W, H, Z)) return Format::Raw;
    return Format::Unknown;
}

// ------------------------------------------------------------ decoded pages

// One decoded page, interleaved samples in R, G, B(, A) order.
struct Page {
    // channels is the number of interleaved samples per pixel; only the vector matching type is
    // filled, with W * H * channels samples.
    int W = 0, H = 0, channels = 1;
    SampleType type = SampleType::UInt8;
    std::vector<std::uint8_t> u8;
    std::vector<int> i32;
    std::vector<float> f32;
};

bool GreyPalette(const std::vector<std::uint32_t>& pal)
{
    // Palette entries carry red in bits 16-23, green in 8-15 and blue in 0-7; a grey entry has all
    // three equal.
    for (std::uint32_t c : pal)
        if (((c >> 16) & 0xFF) != ((c >> 8) & 0xFF) || ((c >> 8) & 0xFF) != (c & 0xFF)) return false;
    // An empty palette does not count as grey, so such indexed bitmaps are presented as colour.
    return !pal.empty();
}

// Channels and sample type a bitmap layout is presented with; keepAlpha
// tells whether a four-byte colour layout carries a real alpha.
void PresentedLayout(const Bitmap& bmp, bool keepAlpha, int& channels, SampleType& type)
{
    type = SampleType::UInt8;
    switch (bmp.Format) {
    case PixelFormat::Indexed1:
    // An indexed image becomes one channel only when every palette entry is grey.
    case PixelFormat::Indexed8: channels = GreyPalette(bmp.Palette) ? 1 : 3; break;
    case PixelFormat::Gray8: channels = 1; break;
    case PixelFormat::Gray16:
        channels = 1;
        type = SampleType::Int32;
        break;
    case PixelFormat::Gray32Float:
        channels = 1;
        type = SampleType::Float32;
        break;
    case PixelFormat::Bgr24:
    case PixelFormat::Rgb24:
    // Bgr32's fourth byte is padding, so it always gives three channels.
    case PixelFormat::Bgr32: channels = 3; break;
    case PixelFormat::Bgra32:
    case PixelFormat::Pbgra32: channels = keepAlpha ? 4 : 3; break;
    case PixelFormat::Rgba64:
        channels = keepAlpha ? 4 : 3;
        // 16-bit samples are widened into Int32, as for Gray16.
        type = SampleType::Int32;
        break;
    }
}

Page BitmapToPage(const Bitmap& bmp, bool keepAlpha)
{
    Page p;
    p.W = bmp.Width;
    p.H = bmp.Height;
    PresentedLayout(bmp, keepAlpha, p.channels, p.type);
    // n counts samples; the product is formed in size_t so large pages do not overflow int.
    const std::size_t n = static_cast<std::size_t>(p.W) * static_cast<std::size_t>(p.H) * p.channels;
    if (p.type == SampleType::UInt8) p.u8.resize(n);
    if (p.type == SampleType::Int32) p.i32.resize(n);
    if (p.type == SampleType::Float32) p.f32.resize(n);
    std::size_t j = 0;
    for (int y = 0; y < p.H; ++y) {
        const std::uint8_t* s = bmp.Row(y);
        for (int x = 0; x < p.W; ++x) {
            switch (bmp.Format) {
            case PixelFormat::Indexed1:
            case PixelFormat::Indexed8: {
                // One-bit pixels are packed most significant bit first: x = 9 reads bit 6 of s[1].
                const unsigned idx = bmp.Format == PixelFormat::Indexed1 ? (s[x >> 3] >> (7 - (x & 7))) & 1u : s[x];
                // An index beyond the palette reads as black instead of past the palette's end.
                const std::uint32_t c = idx < bmp.Palette.size() ? bmp.Palette[idx] : 0u;
                // For a grey palette the red byte alone stands for the grey value.
                p.u8[j++] = static_cast<std::uint8_t>(c >> 16);
                if (p.channels == 3) {
                    p.u8[j++] = static_cast<std::uint8_t>(c >> 8);
                    p.u8[j++] = static_cast<std::uint8_t>(c);
                }
                break;
            }
            case PixelFormat::Gray8: p.u8[j++] = s[x]; break;
            case PixelFormat::Gray16: {
                std::uint16_t v;
                // memcpy avoids unaligned reads; the two bytes are taken in host order.
                std::memcpy(&v, s + 2 * x, 2);
                p.i32[j++] = v;
                break;
            }
            case PixelFormat::Gray32Float: std::memcpy(&p.f32[j++], s + 4 * x, 4); break;
            case PixelFormat::Rgb24:
                for (int c = 0; c < 3; ++c) p.u8[j++] = s[3 * x + c];
                break;
            case PixelFormat::Bgr24:
            case PixelFormat::Bgr32:
            case PixelFormat::Bgra32:
            case PixelFormat::Pbgra32: {
                const int step = bmp.Format == PixelFormat::Bgr24 ? 3 : 4;
                const std::uint8_t* q = s + step * x;
                // Bytes stored blue, green, red are emitted in R, G, B order, with alpha appended
                // only when four channels are presented.
                p.u8[j++] = q[2];
                p.u8[j++] = q[1];
                p.u8[j++] = q[0];
                if (p.channels == 4) p.u8[j++] = q[3];
                break;
            }
            case PixelFormat::Rgba64: {
                std::uint16_t v[4];
                std::memcpy(v, s + 8 * x, 8);
                // With three channels the fourth 16-bit value, alpha, is skipped.
                for (int c = 0; c < p.channels; ++c) p.i32[j++] = v[c];
                break;
            }
            }
        }
    }
    return p;
}

// ------------------------------------------------------------ stacks

template <class T>
std::vector<F3DTModel<T>>& Volumes(ImageStack& s)
{
    // The last branch is taken for CompX; each sample type has its own vector of per-channel
    // volumes in the stack.
    if constexpr (std::is_same_v<T, uchar>) return s.u8;
    else if constexpr (std::is_same_v<T, int>) return s.i32;
    else if constexpr (std::is_same_v<T, float>) return s.f32;
    else if constexpr (std::is_same_v<T, double>) return s.f64;
    else return s.cx;
}
template <class T>
const std::vector<F3DTModel<T>>& Volumes(const ImageStack& s)
{
    // The const_cast only reaches the non-const overload; the reference is returned as const
    // again.
    return Volumes<T>(const_cast<ImageStack&>(s));
}

// Calls fn with a null pointer of the stack's element type.
template <class Fn>
decltype(auto) VisitType(SampleType t, Fn&& fn)
{
    // Passes a typed null pointer so the callee can deduce the element type from it; the pointer
    // is never dereferenced.
    switch (t) {
    case SampleType::UInt8: return fn(static_cast<uchar*>(nullptr));
    case SampleType::Int32: return fn(static_cast<int*>(nullptr));
    case SampleType::Float32: return fn(static_cast<float*>(nullptr));
    case SampleType::Float64: return fn(static_cast<double*>(nullptr));
    // Complex leaves the switch for the final call, so every path, including values outside the
    // enum, returns through fn.
    case SampleType::Complex: break;
    }
    return fn(static_cast<CompX*>(nullptr));
}

std::size_t ElementBytes(SampleType t)
{
    // sizeof does not evaluate its operand, so the null pointer is never read; Float64 gives 8.
    return VisitType(t, [](auto* p) { return sizeof(*p); });
}

void Allocate(ImageStack& s, int W, int H, int Z, int channels, SampleType type)
{
    // Storage is planar, one W x H x Z volume per channel in the vector of the chosen type; the
    // vectors of other types are left as they are.
    s.type = type;
    VisitType(type, [&](auto* p) {
        using T = std::remove_pointer_t<decltype(p)>;
        auto& v = Volumes<T>(s);
        v.resize(static_cast<std::size_t>(channels));
        for (auto& vol : v) Resize(vol, W, H, Z);
    });
    s.info.width = W;
    s.info.height = H;
    s.info.pages = Z;
    s.info.channels = channels;
}

template <class T>
void PutSamples(ImageStack& s, int z, const std::vector<T>& src, int channels)
{
    auto& vols = Volumes<T>(s);
    // n is the size of one page; page z starts n * z elements into each channel's volume.
    const std::int64_t n = vols[0].W * vols[0].H;
    const std::int64_t base = n * z;
    for (int c = 0; c < channels; ++c) {
        T* d = vols[static_cast<std::size_t>(c)].data + base;
        // Samples arrive interleaved, so with three channels the green of pixel i is src[3 * i +
        // 1]. The volumes must already be allocated with at least this many channels of type T.
        for (std::int64_t i = 0; i < n; ++i) d[i] = src[static_cast<std::size_t>(i * channels + c)];
    }
}

void PutPage(ImageStack& s, int z, const Page& p)
{
    switch (p.type) {
    case SampleType::UInt8: PutSamples(s, z, p.u8, p.channels); break;
    case SampleType::Int32: PutSamples(s, z, p.i32, p.channels); break;
    // Pages only carry UInt8, Int32 or Float32 samples, so the default is the float case.
    default: PutSamples(s, z, p.f32, p.channels); break;
    }
}

// Colour to one channel: (R + G + B) / 3 in the sample type, alpha dropped.
void ReduceToGrey(ImageStack& s)
{
    // Grey and two-channel stacks are left as they are.
    if (s.info.channels < 3) return;
    VisitType(s.type, [&](auto* p) {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (!std::is_same_v<T, CompX>) {
            auto& v = Volumes<T>(s);
            const std::int64_t n = v[0].W * v[0].H * v[0].Z;
            for (std::int64_t i = 0; i < n; ++i) {
                if constexpr (std::is_integral_v<T>) {
                    // Summed in 64 bits before dividing: 200, 100 and 50 give 350 / 3 = 116,
                    // truncated.
                    const std::int64_t sum = std::int64_t(v[0].data[i]) + v[1].data[i] + v[2].data[i];
                    v[0].data[i] = static_cast<T>(sum / 3);
                } else {
                    v[0].data[i] = (v[0].data[i] + v[1].data[i] + v[2].data[i]) / T(3);
                }
            }
            // Dropping the other volumes also discards a fourth (alpha) channel.
            v.resize(1);
        }
    });
    s.info.channels = 1;
}

// Pages [first, first + count) of a file of `pages`.
void PageWindow(const ReadOptions& o, int pages, int& first, int& count)
{
    // first is clamped into the file: asking for page 12 of 10 starts at page 9.
    first = std::clamp(o.first_page, 0, std::max(pages - 1, 0));
    const int left = pages - first;
    // A page_count below 1 means all pages from first; otherwise it is cut to what is left, so 10
    // pages asked from page 9 of 10 give one.
    count = o.page_count < 1 ? left : std::min(o.page_count, left);
}

// ------------------------------------------------------------ per format

double BmpDpi(const std::vector<std::uint8_t>& b, bool x)
{
    // The pixels-per-metre fields exist only in headers of 40 bytes or more; a smaller header size
    // at offset 14, or a short buffer, gives 0, meaning unknown.
    if (b.size() < 46 || Le32(b.data() + 14) < 40) return 0;
    const std::int32_t ppm = Le32(b.data() + (x ? 38 : 42));
    // Metres to inches: 3780 pixels per metre gives 3780 * 0.0254 = 96.012 dpi.
    return ppm > 0 ? ppm * 0.0254 : 0;
}

int BmpBits(const std::vector<std::uint8_t>& b)
{
    if (b.size() < 30) return 8;
    const int hdr = Le32(b.data() + 14);
    // A 12-byte core header keeps its bit count at offset 24, the longer headers at 28; a buffer
    // too short for either reports 8 bits.
    const int bpp = hdr == 12 ? (b[24] | (b[25] << 8)) : (b[28] | (b[29] << 8));
    return bpp;
}

// JFIF density, in dots per inch.
void JpegDpi(const std::vector<std::uint8_t>& b, double& xd, double& yd)
{
    // Only a JFIF APP0 segment straight after the start marker is read; otherwise xd and yd keep
    // their previous values.
    if (b.size() < 18 || b[2] != 0xFF || b[3] != 0xE0 || std::memcmp(b.data() + 6, "JFIF\0", 5) != 0) return;
    const int units = b[13];
    const double dx = (b[14] << 8) | b[15], dy = (b[16] << 8) | b[17];
    // Unit 1 is dots per inch and unit 2 dots per centimetre, so 118 per centimetre gives 299.72
    // dpi; unit 0 (aspect ratio only) gives 0.
    const double scale = units == 1 ? 1.0 : units == 2 ? 2.54 : 0.0;
    xd = dx * scale;
    yd = dy * scale;
}

void ReadPngFile(const std::string& path, const std::vector<std::uint8_t>& bytes, bool headerOnly, ImageStack& s)
{
    detail::PngSamples png;
    // With headerOnly the decoder fills in sizes and facts without decoding the samples.
    if (!detail::DecodePngSamples(bytes.data(), bytes.size(), png, headerOnly)) Fail(path, "damaged or unsupported PNG file");
    ImageInfo& info = s.info;
    info.format = "png";
    info.bits_per_sample = png.FileBits;
    info.palette = png.Palette;
    info.x_dpi = png.XDpi;
    info.y_dpi = png.YDpi;
    // 16-bit PNG samples are held as Int32, every lower depth as bytes.
    const SampleType type = png.SampleBits == 16 ? SampleType::Int32 : SampleType::UInt8;
    if (headerOnly) {
        s.type = type;
        info.width = png.Width;
        info.height = png.Height;
        info.channels = png.Channels;
        return;
    }
    // p.W and p.H stay zero, because PutSamples takes the page size from the allocated volumes.
    Allocate(s, png.Width, png.Height, 1, png.Channels, type);
    Page p;
    p.channels = png.Channels;
    p.type = type;
    if (type == SampleType::Int32) p.i32.assign(png.Samples.begin(), png.Samples.end());
    else p.u8.assign(png.Samples.begin(), png.Samples.end());
    PutPage(s, 0, p);
}

void ReadBitmapFile(const std::string& path, const std::vector<std::uint8_t>& bytes, Format f, ImageStack& s)
{
    // BMP and JPEG are always decoded whole; header-only reads take no shortcut for them.
    const bool bmp = f == Format::Bmp;
    std::optional<Bitmap> b = (bmp ? detail::BmpCodec() : detail::JpegCodec()).Decode(bytes.data(), bytes.size());
    if (!b) Fail(path, bmp ? "damaged or unsupported BMP file" : "damaged or unsupported JPEG file");
    ImageInfo& info = s.info;
    info.format = bmp ? "bmp" : "jpeg";
    if (bmp) {
        const int bpp = BmpBits(bytes);
        // Depths above 8 are colour layouts with 8-bit samples; 8 or fewer bits per pixel mean a
        // palette.
        info.bits_per_sample = bpp <= 8 ? bpp : 8;
        info.palette = bpp <= 8;
        info.x_dpi = BmpDpi(bytes, true);
        info.y_dpi = BmpDpi(bytes, false);
    } else {
        JpegDpi(bytes, info.x_dpi, info.y_dpi);
    }
    // Bgra32 from the BMP codec means an alpha mask; Bgr32 has a spare byte.
    const Page p = BitmapToPage(*b, true);
    Allocate(s, p.W, p.H, 1, p.channels, p.type);
    PutPage(s, 0, p);
}

// Channels and type a TIFF page is presented with.
void TiffPageLayout(const std::string& path, detail::TiffReader& r, const detail::TiffReader::PageFacts& f,
                    int& channels, SampleType& type)
{
    // No layout means the reader has no form for these samples; the message reports what the file
    // holds.
    const std::optional<PixelFormat> layout = r.PageLayout();
    if (!layout) {
        // A well-formed file whose samples the reader has no form for: said as such, not as damage.
        const char* kind = f.SampleFormat == 3 ? "float" : f.SampleFormat == 2 ? "signed" : "unsigned";
        Fail(path, "unsupported TIFF layout: " + std::to_string(f.BitsPerSample) + "-bit " + kind + " samples, " +
                       std::to_string(f.SamplesPerPixel) + " per pixel (read: 1 to 16-bit integer or 32-bit float "
                       "samples, 1 to 4 per pixel)");
    }
    Bitmap probe;  // layout only: PresentedLayout reads the palette of indexed pages
    probe.Format = *layout;
    // An indexed page turns out grey or colour only once its colour map is read, so three channels
    // is a provisional answer that the page reader replaces.
    if (*layout == PixelFormat::Indexed8) {
        channels = 3;
        type = SampleType::UInt8;
        return;  // refined from the colour map once the page is read
    }
    // f.Alpha decides whether four-byte colour layouts present their alpha.
    PresentedLayout(probe, f.Alpha, channels, type);
}

// The unit and page spacing of an ImageJ description ("ImageJ=...\nunit=micron\nspacing=0.5\n...").
void ReadImageJCalibration(const std::string& d, ImageInfo& info)
{
    // Only descriptions starting with "ImageJ=" are parsed; any other text leaves info unchanged.
    if (d.rfind("ImageJ=", 0) != 0) return;
    std::size_t at = 0;
    while (at < d.size()) {
        std::size_t end = d.find('\n', at);
        if (end == std::string::npos) end = d.size();
        const std::string line = d.substr(at, end - at);
        at = end + 1;
        if (line.rfind("unit=", 0) == 0) {
            // The unit is taken verbatim, up to the line end.
            info.unit = line.substr(5);
        } else if (line.rfind("spacing=", 0) == 0) {
            double v = 0;
            const char* b = line.data() + 8;
            const auto r = std::from_chars(b, line.data() + line.size(), v);
            // Spacing must parse as a finite, positive number: "spacing=0.5" sets 0.5, while
            // "spacing=-1" and "spacing=x" are ignored.
            if (r.ec == std::errc() && std::isfinite(v) && v > 0) info.spacing = v;
        }
    }
}

// Read through the file itself rather than a copy of it in memory: a page of
// a large stack, or its page count, costs only what it reads.
void ReadTiffFile(const std::string& path, const detail::RegularFile& file, const ReadOptions& o, bool headerOnly,
                  ImageStack& s)
{
    ImageInfo& info = s.info;
    info.format = "tiff";
    try {
        // Reopened by path so the TIFF reader seeks through the file on its own.
        auto r = detail::TiffReader::OpenFile(file.ReopenPath());
        if (!r) Fail(path, "damaged TIFF file");
        const int pages = r->PageCount();
        if (pages < 1) Fail(path, "TIFF file without pages");
        info.file_pages = pages;
        int first, count;
        PageWindow(o, pages, first, count);
        // A header-only read describes the whole file, whatever window was asked for.
        if (headerOnly) {
            first = 0;
            count = pages;
        }
        // Facts come from the window's first page; later pages are checked against them.
        r->SetPage(first);
        const auto facts = r->Facts();
        info.bits_per_sample = facts.BitsPerSample;
        // TIFF SampleFormat 3 is IEEE float and 2 is signed integer; 1 and any other value count
        // as unsigned.
        info.sample_format = facts.SampleFormat == 3   ? SampleFormat::Float
                             : facts.SampleFormat == 2 ? SampleFormat::Signed
                                                       : SampleFormat::Unsigned;
        info.palette = facts.Palette;
        info.x_dpi = facts.XDpi;
        info.y_dpi = facts.YDpi;
        info.resolution_unit = facts.ResolutionUnit;
        info.x_resolution = facts.XResolution;
        info.y_resolution = facts.YResolution;
        ReadImageJCalibration(facts.Description, info);
        int W, H, channels;
        SampleType type;
        r->PageSize(W, H);
        TiffPageLayout(path, *r, facts, channels, type);
        // held is the number of pages the result covers, the whole file for a header-only read;
        // the product below is formed in 64 bits, so 2048 x 2048 x 500 x 1 x 2 = 4 GiB does not
        // overflow.
        const int held = headerOnly ? pages : count;
        // The whole volume against what the file could hold, before allocating.
        r->CheckDecodedSize(static_cast<std::uint64_t>(W) * static_cast<std::uint64_t>(H) *
                            static_cast<std::uint64_t>(held) * static_cast<std::uint64_t>(channels) *
                            ElementBytes(type));
        if (headerOnly) {
            if (facts.Palette) {  // grey or colour depends on the colour map
                std::optional<Bitmap> b = r->ReadPage();
                // The first page is decoded only to learn its channel count; a failed read keeps
                // the provisional three.
                if (b) channels = BitmapToPage(*b, facts.Alpha).channels;
            }
            s.type = type;
            info.width = W;
            info.height = H;
            info.pages = pages;
            info.channels = channels;
            return;
        }
        // Every page of the window must match the first page's layout, alpha and bit depth, since
        // all of them land in one volume.
        const std::optional<PixelFormat> layout0 = r->PageLayout();
        for (int k = 0; k < count; ++k) {
            const int page = first + k;
            r->SetPage(page);
            int w, h;
            r->PageSize(w, h);
            // Sizes are checked page by page, as each TIFF page carries its own size.
            if (w != W || h != H)
                Fail(path, "page " + std::to_string(page) + " is " + std::to_string(w) + " x " + std::to_string(h) +
                               ", page " + std::to_string(first) + " is " + std::to_string(W) + " x " +
                               std::to_string(H));
            const auto f = r->Facts();
            if (r->PageLayout() != layout0 || f.Alpha != facts.Alpha || f.BitsPerSample != facts.BitsPerSample)
                Fail(path, "page " + std::to_string(page) + " has another sample layout than page " +
                               std::to_string(first));
            std::optional<Bitmap> b = r->ReadPage();
            if (!b) Fail(path, "page " + std::to_string(page) + ": sample layout not supported");
            const Page p = BitmapToPage(*b, facts.Alpha);
            // The first page allocates the stack with its real channel count, which replaces the
            // provisional value for indexed pages.
            if (k == 0) Allocate(s, W, H, count, p.channels, p.type);
            else if (p.channels != s.info.channels)
                Fail(path, "page " + std::to_string(page) + " has another colour map than page " + std::to_string(first));
            // Page k of the window lands at depth k of the volume, not at its page number in the
            // file.
            PutPage(s, k, p);
        }
    } catch (const detail::TiffDecodeError& e) {
        // Decoder errors become ImageFileErrors with the same path prefix as every other failure.
        Fail(path, std::string("damaged TIFF file: ") + e.what());
    }
}

template <class T>
void SetArrayInfo(ImageInfo& info)
{
    info.format = "array";
    if constexpr (std::is_same_v<T, CompX>) {
        // Complex samples are reported as 64 bits.
        info.bits_per_sample = 64;
        info.sample_format = SampleFormat::Complex;
    } else {
        info.bits_per_sample = static_cast<int>(8 * sizeof(T));
        // double gives 64-bit float, int 32-bit signed and uchar 8-bit unsigned.
        info.sample_format = std::is_floating_point_v<T> ? SampleFormat::Float
                             : std::is_same_v<T, uchar>  ? SampleFormat::Unsigned
                                                         : SampleFormat::Signed;
    }
}

SampleType TypeOfCode(int code)
{
    // Only the last two digits matter: 302 and 202 are both Float32.
    switch (code % 100) {
    case 0: return SampleType::UInt8;
    case 1: return SampleType::Int32;
    case 2: return SampleType::Float32;
    case 3: return SampleType::Float64;
    case 4: return SampleType::Complex;
    default: return SampleType::UInt8;  // 10: colour bytes
    }
}

// Pages [first, first + count) of a loaded volume, moved when it is all of it.
template <class T>
F3DTModel<T> Window(F3DTModel<T>&& v, int first, int count)
{
    // A window covering the whole volume moves it instead of copying.
    if (first == 0 && count == v.GetZ()) return std::move(v);
    F3DTModel<T> out;
    Resize(out, v.W, v.H, count);
    const std::int64_t n = v.W * v.H;
    // Pages are contiguous: with W * H = 100, first 2 and count 3, elements 200 to 499 are copied.
    std::copy(v.data + n * first, v.data + n * (first + count), out.data);
    return out;
}

template <class T>
F3DTModel<T> From2D(const F2DTModel<T>& a)
{
    F3DTModel<T> out;
    Resize(out, a.W, a.H, 1);
    // Lifts a plane into a one-page volume by copying its W * H samples.
    std::copy(a.data, a.data + std::int64_t(a.W) * a.H, out.data);
    return out;
}

void ReadArrayFile(const std::string& path, const detail::RegularFile& file, const ReadOptions& o, bool headerOnly,
                   ImageStack& s)
{
    const std::vector<std::uint8_t> head = Head(file, 16);
    // Recognise guaranteed twelve head bytes, so the code, W and H can be read; the fourth field
    // needs the check below.
    const int code = Le32(head.data());
    // Codes 300 and up are volumes with a 16-byte header; the others are planes with a 12-byte
    // one.
    const bool threeD = code >= 300;
    const int W = Le32(head.data() + 4), H = Le32(head.data() + 8);
    if (threeD && head.size() < 16) Fail(path, "truncated array file");
    const int Z = threeD ? Le32(head.data() + 12) : 1;
    if (W <= 0 || H <= 0 || Z <= 0) Fail(path, "array file with a bad size");
    const SampleType type = TypeOfCode(code);
    // Code x10 stores colour as three byte channels.
    const int channels = code % 100 == 10 ? 3 : 1;
    // Sets format, bit depth and sample format in info from the element type.
    VisitType(type, [&](auto* p) { SetArrayInfo<std::remove_pointer_t<decltype(p)>>(s.info); });
    s.info.file_pages = Z;
    const std::uint64_t body = static_cast<std::uint64_t>(W) * static_cast<std::uint64_t>(H) *
                               static_cast<std::uint64_t>(Z) * static_cast<std::uint64_t>(channels) *
                               ElementBytes(type);
    // The samples the header claims must fit in what follows it, so a truncated file fails before
    // any load.
    if (body > static_cast<std::uint64_t>(file.Size()) - (threeD ? 16 : 12))
        Fail(path, "array file shorter than its header says");
    if (headerOnly) {
        s.type = type;
        s.info.width = W;
        s.info.height = H;
        s.info.pages = Z;
        s.info.channels = channels;
        return;
    }
    int first, count;
    PageWindow(o, Z, first, count);
    // The type is set before loading so that Volumes<T> fills the vector the stack's type names.
    s.type = type;
    bool ok = false;
    // Colour arrays go through the dedicated RGB loaders; their fourth output is read and dropped.
    if (code == 210 || code == 310) {
        F3DTModel<uchar> r, g, b, i;
        if (code == 210) {
            F2DTModel<uchar> r2, g2, b2, i2;
            ok = LoadRGBF2UC(path, r2, g2, b2, i2);
            // A 2D colour array is loaded as planes and lifted to one-page volumes, so both colour
            // codes share the windowing below.
            if (ok) r = From2D(r2), g = From2D(g2), b = From2D(b2);
        } else {
            ok = LoadRGBF3UC(path, r, g, b, i);
        }
        if (ok) {
            s.u8.push_back(Window(std::move(r), first, count));
            s.u8.push_back(Window(std::move(g), first, count));
            s.u8.push_back(Window(std::move(b), first, count));
        }
    } else {
        VisitType(type, [&](auto* p) {
            using T = std::remove_pointer_t<decltype(p)>;
            F3DTModel<T> v;
            if (threeD) {
                ok = LoadF3DT(path, v);
            } else {
                F2DTModel<T> a;
                if constexpr (std::is_same_v<T, CompX>) ok = LoadF2CX(path, a);
                else ok = LoadF2DT(path, a);
                if (ok) v = From2D(a);
            }
            // The whole file is loaded, then only the requested window of pages is kept.
            if (ok) Volumes<T>(s).push_back(Window(std::move(v), first, count));
        });
    }
    if (!ok) Fail(path, "damaged or truncated array file");
    s.info.width = W;
    s.info.height = H;
    // pages is the window size, while file_pages keeps the file's total.
    s.info.pages = count;
    s.info.channels = channels;
}

void ReadRawFile(const std::string& path, const detail::RegularFile& file, const ReadOptions& o, bool headerOnly,
                 ImageStack& s)
{
    int W, H, Z;
    // Recognise already parsed this name successfully, so W, H and Z are set.
    RawSizes(path, W, H, Z);
    s.info.format = "raw";
    s.info.file_pages = Z;
    // RAW voxels are single bytes, so the file must hold at least W * H * Z bytes; extra trailing
    // bytes are allowed.
    if (static_cast<std::uint64_t>(W) * static_cast<std::uint64_t>(H) * static_cast<std::uint64_t>(Z) >
        static_cast<std::uint64_t>(file.Size()))
        Fail(path, "RAW file shorter than its name's sizes");
    if (headerOnly) {
        s.info.width = W;
        s.info.height = H;
        s.info.pages = Z;
        return;
    }
    const V3UC v = RawToV3UC(path, W, H, Z);
    // The loader must return one plane for each page named in the file name.
    if (v.size() != static_cast<std::size_t>(Z)) Fail(path, "unreadable RAW file");
    int first, count;
    PageWindow(o, Z, first, count);
    Allocate(s, W, H, count, 1, SampleType::UInt8);
    uchar* d = s.u8[0].data;
    // The rows of the window's pages are copied in order, each cut to W bytes, into the one
    // contiguous volume.
    for (int z = first; z < first + count; ++z)
        for (int y = 0; y < H; ++y) d = std::copy(v[z][y].begin(), v[z][y].begin() + W, d);
}

ImageStack ReadAny(const std::string& path, const ReadOptions& o, bool headerOnly)
{
    detail::RegularFile file;
    OpenForReading(path, file);
    // Sixteen bytes cover every signature checked and the largest array header.
    const std::vector<std::uint8_t> head = Head(file, 16);
    const Format f = Recognise(path, head);
    ImageStack s;
    switch (f) {
    // Fail does not return, so Unknown needs no break.
    case Format::Unknown: Fail(path, "not an image file of a known format");
    case Format::Array: ReadArrayFile(path, file, o, headerOnly, s); break;
    case Format::Raw: ReadRawFile(path, file, o, headerOnly, s); break;
    case Format::Png: ReadPngFile(path, ReadWhole(path, file), headerOnly, s); break;
    case Format::Tiff: ReadTiffFile(path, file, o, headerOnly, s); break;
    case Format::Bmp:
    case Format::Jpeg: ReadBitmapFile(path, ReadWhole(path, file), f, s); break;
    }
    // Grey reduction happens after decoding, whatever the format.
    if (!headerOnly && o.grey) ReduceToGrey(s);
    if (headerOnly) s.info.pages = s.info.file_pages;
    // Dpi read from PNG, BMP or JPEG also fills the TIFF-style resolution fields, with unit 2
    // (inches), when no unit was read.
    if (s.info.resolution_unit == 0 && s.info.x_dpi > 0 && s.info.y_dpi > 0) {  // PNG, BMP, JPEG
        s.info.resolution_unit = 2;
        s.info.x_resolution = s.info.x_dpi;
        s.info.y_resolution = s.info.y_dpi;
    }
    return s;
}

// ------------------------------------------------------------ writing

// The one save path's failures, as this file reports them.
[[noreturn]] void FailSave(const std::string& path, int err, const char* what)
{
    // EEXIST arises when overwriting was not allowed and the target exists.
    if (err == EEXIST) Fail(path, "file exists");
    if (err == EINVAL) Fail(path, std::string(what) + ": not a regular file (a FIFO or a device is never replaced)");
    // A zero errno is reported as EIO so the message never reads as success.
    Fail(path, std::string(what) + ": " + ErrnoText(err ? err : EIO));
}

// Saves `path` through a temporary file put in its place once `produce` has
// filled it; on any failure the temporary goes and the target is untouched.
void Save(const std::string& path, bool allowOverwrite, const std::function<void(detail::SafeSave&)>& produce)
{
    detail::SafeSave save;
    // Replace or NoReplace follows allow_overwrite; creating the temporary is the first step that
    // touches the filesystem.
    if (!save.Begin(path, allowOverwrite ? detail::SaveMode::Replace : detail::SaveMode::NoReplace))
        FailSave(path, errno, "cannot create");
    try {
        produce(save);
    } catch (const ImageFileError&) {
        // ImageFileErrors already carry the path and are rethrown as they are; other exceptions,
        // bad_alloc included, are wrapped once.
        throw;
    } catch (const std::exception& e) {
        Fail(path, std::string("cannot write: ") + e.what());
    }
    // Commit is reached only when produce returned normally, so a throwing producer never replaces
    // the target.
    if (!save.Commit()) FailSave(path, errno, "cannot write");
}

struct StackShape {
    // Width, height and depth shared by every channel volume, and the number of channels.
    int W = 0, H = 0, Z = 0, channels = 0;
};

StackShape ShapeOf(const std::string& path, const ImageStack& s)
{
    StackShape sh;
    VisitType(s.type, [&](auto* p) {
        using T = std::remove_pointer_t<decltype(p)>;
        const auto& v = Volumes<T>(s);
        // A stack with no volume in the vector of its own type is refused, even if other vectors
        // hold data.
        if (v.empty()) Fail(path, "no volume to write");
        sh.channels = static_cast<int>(v.size());
        sh.W = v[0].GetW();
        sh.H = v[0].GetH();
        sh.Z = v[0].GetZ();
        for (const auto& vol : v)
            if (vol.W != sh.W || vol.H != sh.H || vol.Z != sh.Z || !vol.data) Fail(path, "channels of different sizes");
        if (sh.W <= 0 || sh.H <= 0 || sh.Z <= 0) Fail(path, "empty volume");
    });
    return sh;
}

// Page z as interleaved samples, each converted by `convert`.
template <class Out, class Convert>
std::vector<Out> Interleave(const ImageStack& s, const StackShape& sh, int z, Convert convert)
{
    const std::size_t n = static_cast<std::size_t>(sh.W) * static_cast<std::size_t>(sh.H);
    const auto channels = static_cast<std::size_t>(sh.channels);
    // Samples are interleaved R, G, B(, A) per pixel, the order the encoders take; the vector
    // starts zeroed, and callers reject complex stacks before asking.
    std::vector<Out> out(n * channels);
    VisitType(s.type, [&](auto* p) {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (!std::is_same_v<T, CompX>) {
            const auto& v = Volumes<T>(s);
            for (std::size_t c = 0; c < channels; ++c) {
                // Page z starts n * z samples into each channel's volume.
                const T* src = v[c].data + static_cast<std::int64_t>(n) * z;
                for (std::size_t i = 0; i < n; ++i) out[i * channels + c] = convert(static_cast<double>(src[i]));
            }
        }
    });
    return out;
}

// Samples clamped to 0..maxv and truncated, for 8 and 16-bit files.
std::vector<std::uint16_t> IntegerSamples(const ImageStack& s, const StackShape& sh, int z, double maxv)
{
    return Interleave<std::uint16_t>(s, sh, z, [maxv](double x) {
        // Clamped, then truncated: with maxv 255, 300.7 gives 255, 12.9 gives 12 and -4 gives 0,
        // while NaN fails both comparisons and gives 0.
        return static_cast<std::uint16_t>(x >= maxv ? maxv : (x > 0 ? x : 0));  // NaN gives 0
    });
}

std::vector<float> FloatSamples(const ImageStack& s, const StackShape& sh, int z)
{
    // Values are narrowed to float without clamping, for 32-bit TIFF pages.
    return Interleave<float>(s, sh, z, [](double x) { return static_cast<float>(x); });
}

// Bits per sample of an integer file: the option, else from the type.
int IntegerBits(const std::string& path, const ImageStack& s, const WriteOptions& o, const char* format)
{
    if (s.type == SampleType::Complex) Fail(path, std::string("complex samples cannot be written as ") + format);
    // An explicit 8 or 16 wins for any real type; float data is then clamped like integers.
    if (o.bits_per_sample == 8 || o.bits_per_sample == 16) return o.bits_per_sample;
    if (o.bits_per_sample != 0) Fail(path, std::string(format) + " files hold 8 or 16-bit samples");
    if (s.type == SampleType::UInt8) return 8;
    if (s.type == SampleType::Int32) return 16;
    // Fail never returns, so control never reaches the end of this int function.
    Fail(path, std::string("float samples cannot be written as ") + format + " without a bit depth");
}

std::vector<std::uint8_t> EncodePng(const std::string& path, const ImageStack& s, const StackShape& sh,
                                    const WriteOptions& o)
{
    if (sh.Z != 1) Fail(path, "a PNG file holds one page");
    if (sh.channels != 1 && sh.channels != 3 && sh.channels != 4) Fail(path, "a PNG file holds 1, 3 or 4 channels");
    const int bits = IntegerBits(path, s, o, "PNG");
    // Samples are clamped to the chosen depth's range: 255 for 8 bits, 65535 for 16.
    const std::vector<std::uint16_t> samples = IntegerSamples(s, sh, 0, bits == 8 ? 255.0 : 65535.0);
    std::vector<std::uint8_t> out;
    // Only x_dpi is passed as the density.
    if (!detail::EncodePngSamples(sh.W, sh.H, sh.channels, bits, samples.data(), s.info.x_dpi, out))
        Fail(path, "cannot encode PNG");
    return out;
}

std::vector<std::uint8_t> EncodeBmp(const std::string& path, const ImageStack& s, const StackShape& sh,
                                    const WriteOptions& o)
{
    if (sh.Z != 1) Fail(path, "a BMP file holds one page");
    if (sh.channels != 1 && sh.channels != 3) Fail(path, "a BMP file holds 1 or 3 channels");
    // An Int32 stack without a bit depth option asks for 16 bits and is refused here; passing 8
    // clamps it to bytes.
    if (IntegerBits(path, s, o, "BMP") != 8) Fail(path, "BMP files hold 8-bit samples");
    const std::vector<std::uint16_t> samples = IntegerSamples(s, sh, 0, 255.0);
    Bitmap b(sh.W, sh.H, sh.channels == 1 ? PixelFormat::Gray8 : PixelFormat::Bgr24);
    // Grey BMPs are written as 8-bit pixels through a 256-entry grey palette.
    if (sh.channels == 1) b.Palette = GrayPalette256();
    std::size_t j = 0;
    for (int y = 0; y < sh.H; ++y) {
        std::uint8_t* d = b.Row(y);
        for (int x = 0; x < sh.W; ++x) {
            if (sh.channels == 1) {
                d[x] = static_cast<std::uint8_t>(samples[j++]);
            } else {
                // The interleaved R, G, B samples are stored in the bitmap's B, G, R byte order.
                d[3 * x + 2] = static_cast<std::uint8_t>(samples[j++]);
                d[3 * x + 1] = static_cast<std::uint8_t>(samples[j++]);
                d[3 * x + 0] = static_cast<std::uint8_t>(samples[j++]);
            }
        }
    }
    std::vector<std::uint8_t> out;
    if (!detail::BmpCodec().Encode(b, out)) Fail(path, "cannot encode BMP");
    return out;
}

std::string NumberText(double v)
{
    char b[64];
    // to_chars without a precision gives the shortest text that reads back exactly: 0.5 gives
    // "0.5".
    const auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

// Resolution and ImageJ description of every page, from the stack's metadata.
detail::TiffPageMeta TiffMeta(const ImageStack& s, const StackShape& sh)
{
    const ImageInfo& in = s.info;
    detail::TiffPageMeta m;
    // good excludes zero, negatives, infinities, NaN and values of 1e30 or more.
    auto good = [](double v) { return std::isfinite(v) && v > 0 && v < 1e30; };
    // A stored resolution with TIFF unit 1 to 3 is preferred; otherwise dpi becomes unit 2
    // (inches), with y falling back to x.
    if (in.resolution_unit >= 1 && in.resolution_unit <= 3 && good(in.x_resolution) && good(in.y_resolution)) {
        m.resolutionUnit = in.resolution_unit;
        m.xResolution = in.x_resolution;
        m.yResolution = in.y_resolution;
    } else if (good(in.x_dpi)) {
        m.resolutionUnit = 2;
        m.xResolution = in.x_dpi;
        m.yResolution = good(in.y_dpi) ? in.y_dpi : in.x_dpi;
    }
    // ImageJ reads the description of grey pages and 8-bit RGB ones. With an
    // image count, ImageJ and tifffile take the pages as one contiguous block:
    // WriteTiff then lays them out so.
    const bool unitOk = !in.unit.empty() && in.unit.size() < 64 &&
                        in.unit.find_first_of("\n\r=", 0) == std::string::npos &&
                        in.unit.find('\0') == std::string::npos;
    // The unit must be short and free of line breaks, '=' and NUL so it cannot break the key=value
    // lines; a description is written only when there is a unit or a spacing to record.
    if ((sh.channels == 1 || sh.channels == 3) && (unitOk || good(in.spacing))) {
        std::string d = "ImageJ=1.11a\n";
        // Multi-page stacks declare their page count as both images and slices.
        if (sh.Z > 1) d += "images=" + std::to_string(sh.Z) + "\nslices=" + std::to_string(sh.Z) + "\n";
        if (unitOk) d += "unit=" + in.unit + "\n";
        if (good(in.spacing)) d += "spacing=" + NumberText(in.spacing) + "\n";
        if (sh.Z > 1) d += "loop=false\n";
        m.description = d;
    }
    return m;
}

detail::TiffCompression TiffCompressionOf(Compression c)
{
    switch (c) {
    case Compression::Deflate: return detail::TiffCompression::Deflate;
    case Compression::Lzw: return detail::TiffCompression::Lzw;
    case Compression::Zstd: return detail::TiffCompression::Zstd;
    // Any other value writes uncompressed.
    default: return detail::TiffCompression::None;
    }
}

void WriteTiff(const std::string& path, const std::string& tmp, const ImageStack& s, const StackShape& sh,
               const WriteOptions& o)
{
    const detail::TiffCompression comp = TiffCompressionOf(o.compression);
    // This runs inside Save's producer, so failing here leaves the target as it was.
    if (!detail::TiffCompressionAvailable(comp)) Fail(path, "this TIFF library cannot write the compression asked for");
    const detail::TiffPageMeta meta = TiffMeta(s, sh);
    if (sh.channels != 1 && sh.channels != 3 && sh.channels != 4) Fail(path, "a TIFF page holds 1, 3 or 4 channels");
    if (sh.Z > 65535) Fail(path, "too many TIFF pages");
    int bits = o.bits_per_sample;
    // Without an option, float stacks become 32-bit float pages; bits 0 then lets IntegerBits
    // choose 8 or 16 from the type.
    if (bits == 0) bits = s.type == SampleType::Float32 || s.type == SampleType::Float64 ? 32 : 0;
    if (bits != 32) bits = IntegerBits(path, s, WriteOptions{bits, o.allow_overwrite}, "TIFF");
    else if (s.type == SampleType::Complex) Fail(path, "complex samples cannot be written as TIFF");
    // Classic TIFF addresses 4 GiB; larger stacks go to BigTIFF.
    const std::uint64_t bytes = static_cast<std::uint64_t>(sh.W) * sh.H * sh.Z * sh.channels * (bits / 8);
    // The BigTIFF switch sits at 3 GiB of samples: 1024 x 1024 x 1000 pages x 1 channel x 2 bytes
    // = 2 GiB stays classic.
    auto w = detail::TiffWriter::Create(tmp, bytes > (std::uint64_t(3) << 30));
    // Calibrated multi-page stacks take the contiguous path so that the images= count matches the
    // file's layout.
    if (!meta.description.empty() && sh.Z > 1) {
        if (comp != detail::TiffCompression::None || bytes > (std::uint64_t(3) << 30))
            Fail(path, "a calibrated stack is written uncompressed and below 3 GiB, as ImageJ reads it");
        // The callback supplies the raw bytes of page z: 8-bit samples narrowed to one byte each,
        // 16 and 32-bit ones copied in host byte order.
        w->WriteContiguousPages(sh.W, sh.H, sh.channels, bits, sh.Z, meta, [&](int z) {
            std::vector<std::uint8_t> b;
            auto put = [&b](const auto& v) {
                const auto* p = reinterpret_cast<const std::uint8_t*>(v.data());
                b.assign(p, p + v.size() * sizeof(v[0]));
            };
            if (bits == 32) put(FloatSamples(s, sh, z));
            else if (bits == 16) put(IntegerSamples(s, sh, z, 65535.0));
            else {
                const std::vector<std::uint16_t> page = IntegerSamples(s, sh, z, 255.0);
                b.assign(page.begin(), page.end());
            }
            return b;
        });
        w->Close();
        return;
    }
    for (int z = 0; z < sh.Z; ++z) {
        if (bits == 32) {
            const std::vector<float> page = FloatSamples(s, sh, z);
            // Each page passes its index and the total page count along with the shared metadata.
            w->WriteSamples(sh.W, sh.H, sh.channels, 32, page.data(), z, sh.Z, meta, comp);
        } else {
            const std::vector<std::uint16_t> page = IntegerSamples(s, sh, z, bits == 8 ? 255.0 : 65535.0);
            if (bits == 8) {
                const std::vector<std::uint8_t> narrow(page.begin(), page.end());
                w->WriteSamples(sh.W, sh.H, sh.channels, 8, narrow.data(), z, sh.Z, meta, comp);
            } else {
                w->WriteSamples(sh.W, sh.H, sh.channels, 16, page.data(), z, sh.Z, meta, comp);
            }
        }
    }
    w->Close();
}

// The array-file type code of the stack, checked before anything is written.
int ArrayFileCode(const std::string& path, const ImageStack& s, const StackShape& sh)
{
    // Three channels are allowed only for bytes, matching colour code 10.
    const bool colour = sh.channels == 3;
    if (sh.channels != 1 && !(colour && s.type == SampleType::UInt8))
        Fail(path, "array files hold one channel, or three of 8-bit samples");
    // One float channel over 5 pages gives 300 + 2 = 302; a one-page byte RGB image gives 210. The
    // static_assert below keeps the enum values equal to these digits.
    return (sh.Z == 1 ? 200 : 300) + (colour ? 10 : static_cast<int>(s.type));
}

void WriteArrayFile(const std::string& path, detail::SafeSave& save, const ImageStack& s, const StackShape& sh,
                    int code)
{
    detail::LESaveWriter w(save);
    const std::size_t n = static_cast<std::size_t>(sh.W) * static_cast<std::size_t>(sh.H) * static_cast<std::size_t>(sh.Z);
    // The header has three fields for one page and four for a volume, as ReadArrayFile expects.
    bool ok = sh.Z == 1 ? detail::WriteArrayHeader(w, code, {sh.W, sh.H})
                        : detail::WriteArrayHeader(w, code, {sh.W, sh.H, sh.Z});
    VisitType(s.type, [&](auto* p) {
        using T = std::remove_pointer_t<decltype(p)>;
        // Channels are written one plane after another; after the first failure ok stays false and
        // nothing more is written.
        for (const auto& vol : Volumes<T>(s)) ok = ok && detail::WriteArrayPlane(w, vol.data, n);
    });
    // errno is what the failed write left.
    if (!ok) FailSave(path, errno, "cannot write");
}

template <class T>
ImageStack Wrap(const F2DTModel<T>& image, int bits, SampleFormat f, SampleType type)
{
    ImageStack s;
    s.type = type;
    // The plane becomes a one-channel, one-page volume; in info only width, height, bit depth and
    // sample format are filled.
    Volumes<T>(s).push_back(From2D(image));
    s.info.width = image.W;
    s.info.height = image.H;
    s.info.bits_per_sample = bits;
    s.info.sample_format = f;
    return s;
}

} // namespace

// ArrayFileCode adds the enum value to the code's hundreds, so UInt8 must be 0 and Complex 4.
static_assert(static_cast<int>(SampleType::UInt8) == 0 && static_cast<int>(SampleType::Complex) == 4,
              "array file codes follow the sample types");

ImageStack ReadImage(const std::string& path, const ReadOptions& options) { return ReadAny(path, options, false); }

bool CompressionAvailable(Compression c) { return detail::TiffCompressionAvailable(TiffCompressionOf(c)); }

// The header-only read decodes no samples, except one TIFF page when the file has a colour map.
ImageInfo ReadImageInfo(const std::string& path) { return ReadAny(path, ReadOptions{}, true).info; }

void WriteImage(const std::string& path, const ImageStack& image, const WriteOptions& options)
{
    // Extensions are matched case-insensitively: "OUT.PNG" writes PNG.
    const std::string ext = LowerExtension(path);
    const bool tiff = ext == ".tif" || ext == ".tiff";
    if (ext != ".png" && ext != ".bmp" && ext != ".fda" && !tiff)
        Fail(path, "unknown output extension \"" + ext + "\" (.png, .bmp, .tif, .tiff or .fda)");
    // Shape errors are raised before any file is created.
    const StackShape sh = ShapeOf(path, image);
    if (tiff) {
        // Checked before any file is created.
        if (sh.channels != 1 && sh.channels != 3 && sh.channels != 4) Fail(path, "a TIFF page holds 1, 3 or 4 channels");
        Save(path, options.allow_overwrite,
             [&](detail::SafeSave& save) { WriteTiff(path, save.TempPath(), image, sh, options); });
        return;
    }
    if (ext == ".fda") {
        const int code = ArrayFileCode(path, image, sh);
        Save(path, options.allow_overwrite,
             [&](detail::SafeSave& save) { WriteArrayFile(path, save, image, sh, code); });
        return;
    }
    // PNG and BMP are encoded fully in memory before Save starts, so encoding errors leave no
    // temporary behind.
    const std::vector<std::uint8_t> bytes =
        ext == ".png" ? EncodePng(path, image, sh, options) : EncodeBmp(path, image, sh, options);
    Save(path, options.allow_overwrite, [&](detail::SafeSave& save) {
        if (!save.Write(bytes.data(), bytes.size())) FailSave(path, errno, "cannot write");
    });
}

ImageStack MakeImageStack(const F2DTModel<uchar>& image)
{
    // An 8-bit unsigned one-channel stack holding a copy of image.
    return Wrap(image, 8, SampleFormat::Unsigned, SampleType::UInt8);
}

ImageStack MakeImageStack(const F2DTModel<int>& image, int bits_per_sample)
{
    // bits_per_sample is recorded as given; the samples themselves are not checked against it.
    return Wrap(image, bits_per_sample, SampleFormat::Unsigned, SampleType::Int32);
}

ImageStack MakeImageStack(const F2DTModel<float>& image)
{
    return Wrap(image, 32, SampleFormat::Float, SampleType::Float32);
}

} // namespace lumen
