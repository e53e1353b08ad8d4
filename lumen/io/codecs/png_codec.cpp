// PNG files through libpng.
//
// Decoded layouts: palette images keep their indices (1-bit as Indexed1,
// 2-, 4- and 8-bit as Indexed8, the palette carrying the tRNS alpha);
// grey images of up to 8 bits become Indexed8 with the grey palette, so that
// every reader that takes an index as the grey level reads them right;
// 16-bit grey stays Gray16; grey with alpha and colour with alpha become
// Bgra32; colour Bgr24. 16-bit colour samples are reduced to 8 bits.
// DecodePngSamples and EncodePngSamples work on the samples at their
// stored depth instead (16-bit colour kept, grey written as grey).
// libpng reports errors by longjmp: the functions that call setjmp declare
// every object with a destructor before the call.
#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "lumen/io/codecs/detail/image_codecs.hpp"
#include "lumen/io/detail/regular_file.hpp"

namespace lumen::detail {
namespace {

bool PngMatches(const std::uint8_t* data, std::size_t size)
{
    return size >= 8 && png_sig_cmp(const_cast<png_bytep>(data), 0, 8) == 0;
}

// The bytes libpng reads: a buffer in memory, or a file read block by block
// (a large picture is then decoded without first copying the whole file;
// `size` is the file's length when it was opened).
struct MemReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
    const RegularFile* file = nullptr;
    std::uint8_t* block = nullptr;  // kReadBlock bytes, owned by the caller
    std::size_t blockStart = 0, blockLen = 0;
};

constexpr std::size_t kReadBlock = 1 << 16;

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n)
{
    auto* r = static_cast<MemReader*>(png_get_io_ptr(png));
    if (n > r->size - r->pos) png_error(png, "read past end of data");
    if (r->data) {
        std::memcpy(out, r->data + r->pos, n);
        r->pos += n;
        return;
    }
    while (n > 0) {
        if (r->pos < r->blockStart || r->pos >= r->blockStart + r->blockLen) {
            if (n >= kReadBlock) {  // a long read goes straight to its place
                if (r->file->ReadAt(out, n, static_cast<std::int64_t>(r->pos)) != n)
                    png_error(png, "read past end of file");
                r->pos += n;
                return;
            }
            const std::size_t want = std::min(kReadBlock, r->size - r->pos);
            const std::size_t got = r->file->ReadAt(r->block, want, static_cast<std::int64_t>(r->pos));
            if (got == 0) png_error(png, "read past end of file");
            r->blockStart = r->pos;
            r->blockLen = got;
        }
        const std::size_t take = std::min<std::size_t>(n, r->blockStart + r->blockLen - r->pos);
        std::memcpy(out, r->block + (r->pos - r->blockStart), take);
        out += take;
        n -= take;
        r->pos += take;
    }
}

void SilentWarning(png_structp, png_const_charp) {}
void LongjmpError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

bool IsLittleEndianHost() { return std::endian::native == std::endian::little; }

// Sets up the read transformations and returns the layout they give, or
// false for a type we do not present.
bool ChooseLayout(png_structp png, png_infop info, PixelFormat& fmt)
{
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    switch (colorType) {
    case PNG_COLOR_TYPE_PALETTE:
        if (depth == 1) {
            fmt = PixelFormat::Indexed1;
        } else {
            if (depth < 8) png_set_packing(png);
            fmt = PixelFormat::Indexed8;
        }
        return true;
    case PNG_COLOR_TYPE_GRAY:
        if (depth == 16) {
            if (IsLittleEndianHost()) png_set_swap(png);
            fmt = PixelFormat::Gray16;
        } else {
            if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
            fmt = PixelFormat::Indexed8;
        }
        return true;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        if (depth == 16) png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
        fmt = PixelFormat::Bgra32;
        return true;
    case PNG_COLOR_TYPE_RGB:
        if (depth == 16) png_set_strip_16(png);
        png_set_bgr(png);
        fmt = PixelFormat::Bgr24;
        return true;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        if (depth == 16) png_set_strip_16(png);
        png_set_bgr(png);
        fmt = PixelFormat::Bgra32;
        return true;
    default: return false;
    }
}

// Interlaced pictures larger than this are decoded once into a single row
// before their memory is taken (an interlaced picture cannot be decoded row
// by row into its final place).
constexpr std::uint64_t kCheckBeforeAllocating = std::uint64_t(16) << 20;

enum class PngRead { Ok, Failed, CheckFirst };

struct PngShape {
    PixelFormat fmt = PixelFormat::Bgr24;
    png_uint_32 W = 0, H = 0;
    std::size_t rowBytes = 0;
    int passes = 1;
};

// Reads the header and sets up the transformations; false for a picture we
// do not present or one out of proportion to the data. Called under the
// caller's setjmp.
bool ReadShape(png_structp png, png_infop info, MemReader* reader, PngShape& shape)
{
    png_set_read_fn(png, reader, ReadFromMemory);
    png_set_user_limits(png, 1u << 24, 1u << 24);
    png_set_chunk_malloc_max(png, 1u << 24);
    png_read_info(png, info);
    if (!ChooseLayout(png, info, shape.fmt)) return false;
    shape.passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    shape.W = png_get_image_width(png, info);
    shape.H = png_get_image_height(png, info);
    shape.rowBytes = png_get_rowbytes(png, info);
    if (shape.W == 0 || shape.H == 0) return false;
    // Deflate expands at most about 1032 times; a header that claims more
    // pixels than the data could carry is refused before allocating.
    return (shape.rowBytes + 1) * static_cast<std::uint64_t>(shape.H) <= MaxDecodedBytes(reader->size);
}

// Decodes every row of every pass into one scratch row: junk data fail here
// at the cost of one row of memory. `scratch` lives in the caller (longjmp).
bool DecodesCleanly(png_structp png, png_infop info, MemReader* reader, std::vector<png_byte>& scratch)
{
    if (setjmp(png_jmpbuf(png))) return false;
    PngShape shape;
    if (!ReadShape(png, info, reader, shape)) return false;
    scratch.assign(shape.rowBytes, 0);
    for (int pass = 0; pass < shape.passes; ++pass)
        for (png_uint_32 y = 0; y < shape.H; ++y) png_read_row(png, scratch.data(), nullptr);
    return true;
}

void SetPalette(png_structp png, png_infop info, Bitmap& bmp)
{
    if (bmp.Format != PixelFormat::Indexed8 && bmp.Format != PixelFormat::Indexed1) return;
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
        bmp.Palette = GrayPalette256();
        return;
    }
    png_colorp pal = nullptr;
    int n = 0;
    png_get_PLTE(png, info, &pal, &n);
    png_bytep trans = nullptr;
    int nTrans = 0;
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &trans, &nTrans, nullptr);
    bmp.Palette.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::uint32_t a = (trans && i < nTrans) ? trans[i] : 255u;
        bmp.Palette[static_cast<std::size_t>(i)] = (a << 24) | (std::uint32_t(pal[i].red) << 16) |
                                                    (std::uint32_t(pal[i].green) << 8) | pal[i].blue;
    }
}

// Fills `bmp`. A picture stored row after row takes its memory as the rows
// arrive, so junk data fail before a huge header's size is allocated; a large
// interlaced one answers CheckFirst (unless `checked`) for DecodesCleanly to
// run first. `rows` and `bmp` live in the caller so that nothing with a
// destructor is skipped by the longjmp.
PngRead ReadPng(png_structp png, png_infop info, MemReader* reader, bool checked, Bitmap& bmp,
                std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png))) return PngRead::Failed;
    PngShape shape;
    if (!ReadShape(png, info, reader, shape)) return PngRead::Failed;
    const int W = static_cast<int>(shape.W), H = static_cast<int>(shape.H);
    const std::size_t stride = static_cast<std::size_t>(StrideFor(W, shape.fmt));
    if (shape.rowBytes > stride) return PngRead::Failed;
    const std::uint64_t total = static_cast<std::uint64_t>(stride) * shape.H;
    if (shape.passes > 1) {
        if (!checked && total > kCheckBeforeAllocating) return PngRead::CheckFirst;
        bmp = Bitmap(W, H, shape.fmt);
        SetPalette(png, info, bmp);
        rows.resize(shape.H);
        for (png_uint_32 y = 0; y < shape.H; ++y) rows[y] = bmp.Row(static_cast<int>(y));
        png_read_image(png, rows.data());
    } else {
        bmp = Bitmap(W, 0, shape.fmt);
        SetPalette(png, info, bmp);
        // Pictures rarely compress by more than 64:1, so a block that size
        // usually holds the whole picture without regrowing (its pages are
        // taken only as the rows arrive); beyond it the block grows.
        bmp.Bits.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(total, std::max<std::uint64_t>(std::uint64_t{64} * reader->size, 1u << 20))));
        for (png_uint_32 y = 0; y < shape.H; ++y) {
            // Geometric growth bounded by the picture's size; padding bytes stay 0.
            if (bmp.Bits.size() + stride > bmp.Bits.capacity())
                bmp.Bits.reserve(static_cast<std::size_t>(
                    std::min<std::uint64_t>(total, std::max<std::uint64_t>(2 * bmp.Bits.capacity(), 1u << 20))));
            const std::size_t at = bmp.Bits.size();
            bmp.Bits.resize(at + stride, 0);
            png_read_row(png, bmp.Bits.data() + at, nullptr);
        }
        bmp.Height = H;
    }
    png_read_end(png, nullptr);
    return PngRead::Ok;
}

// One read with a fresh libpng state; `scratch` used for the check only.
PngRead RunPngRead(MemReader reader, bool checkOnly, bool checked, Bitmap& bmp, std::vector<png_bytep>& rows,
                   std::vector<png_byte>& scratch)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, LongjmpError, SilentWarning);
    if (!png) return PngRead::Failed;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return PngRead::Failed;
    }
    PngRead r = PngRead::Failed;
    try {
        if (checkOnly)
            r = DecodesCleanly(png, info, &reader, scratch) ? PngRead::Ok : PngRead::Failed;
        else
            r = ReadPng(png, info, &reader, checked, bmp, rows);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return r;
}

std::optional<Bitmap> PngDecodeFrom(const MemReader& reader)
{
    Bitmap bmp;
    std::vector<png_bytep> rows;
    std::vector<png_byte> scratch;
    PngRead r = RunPngRead(reader, false, false, bmp, rows, scratch);
    if (r == PngRead::CheckFirst) {
        if (RunPngRead(reader, true, false, bmp, rows, scratch) != PngRead::Ok) return std::nullopt;
        scratch = std::vector<png_byte>();
        r = RunPngRead(reader, false, true, bmp, rows, scratch);
    }
    if (r != PngRead::Ok) return std::nullopt;
    return bmp;
}

std::optional<Bitmap> PngDecode(const std::uint8_t* data, std::size_t size)
{
    if (!PngMatches(data, size)) return std::nullopt;
    return PngDecodeFrom(MemReader{data, size, 0});
}

void WriteToVector(png_structp png, png_bytep in, png_size_t n)
{
    auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    v->insert(v->end(), in, in + n);
}
void FlushNothing(png_structp) {}

bool IsGrayPalette(const std::vector<std::uint32_t>& pal)
{
    if (pal.size() != 256) return false;
    for (std::uint32_t i = 0; i < 256; ++i)
        if (pal[i] != (0xFF000000u | (i << 16) | (i << 8) | i)) return false;
    return true;
}

// Rows in the byte layout libpng is told to expect, prepared before any
// libpng call so that no C++ object is created under the longjmp.
struct PngWriteJob {
    int colorType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool bgr = false;
    bool swap16 = false;
    std::vector<std::uint8_t> converted;  // when the layout needs a conversion
    std::vector<png_bytep> rows;
    std::vector<png_color> palette;
    std::vector<png_byte> trans;
};

bool PrepareWrite(const Bitmap& bmp, PngWriteJob& job)
{
    const int W = bmp.Width, H = bmp.Height;
    if (W <= 0 || H <= 0) return false;
    if (bmp.Stride < (static_cast<std::int64_t>(W) * BitsPerPixel(bmp.Format) + 7) / 8 ||
        bmp.Bits.size() < static_cast<std::size_t>(bmp.Stride) * static_cast<std::size_t>(H))
        return false;
    std::size_t convRow = 0;
    switch (bmp.Format) {
    case PixelFormat::Indexed1:
    case PixelFormat::Indexed8: {
        const bool one = bmp.Format == PixelFormat::Indexed1;
        if (!one && (bmp.Palette.empty() || IsGrayPalette(bmp.Palette))) {
            job.colorType = PNG_COLOR_TYPE_GRAY;
            break;
        }
        job.colorType = PNG_COLOR_TYPE_PALETTE;
        job.depth = one ? 1 : 8;
        std::vector<std::uint32_t> pal = bmp.Palette;
        if (pal.empty()) pal = {0xFF000000u, 0xFFFFFFFFu};
        // Indices beyond the palette would make libpng refuse the file: pad it.
        const std::size_t need = one ? 2 : 256;
        if (pal.size() > need) pal.resize(need);
        if (!one) {
            std::uint8_t maxIndex = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) maxIndex = std::max(maxIndex, bmp.Row(y)[x]);
            if (pal.size() <= maxIndex) pal.resize(std::size_t(maxIndex) + 1, 0xFF000000u);
        } else if (pal.size() < 2) {
            pal.resize(2, 0xFF000000u);
        }
        bool anyAlpha = false;
        for (std::uint32_t c : pal) {
            job.palette.push_back(png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                                            static_cast<png_byte>(c)});
            job.trans.push_back(static_cast<png_byte>(c >> 24));
            anyAlpha |= (c >> 24) != 255;
        }
        if (!anyAlpha) job.trans.clear();
        break;
    }
    case PixelFormat::Gray8: job.colorType = PNG_COLOR_TYPE_GRAY; break;
    case PixelFormat::Gray16:
        job.colorType = PNG_COLOR_TYPE_GRAY;
        job.depth = 16;
        job.swap16 = IsLittleEndianHost();
        break;
    case PixelFormat::Gray32Float:
        job.colorType = PNG_COLOR_TYPE_GRAY;
        convRow = static_cast<std::size_t>(W);
        break;
    case PixelFormat::Bgr24: job.bgr = true; break;
    case PixelFormat::Rgb24: break;
    case PixelFormat::Bgr32:
        job.bgr = true;
        convRow = static_cast<std::size_t>(W) * 3;
        break;
    case PixelFormat::Bgra32: job.colorType = PNG_COLOR_TYPE_RGB_ALPHA; job.bgr = true; break;
    case PixelFormat::Pbgra32:
        job.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        job.bgr = true;
        convRow = static_cast<std::size_t>(W) * 4;
        break;
    case PixelFormat::Rgba64:
        job.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        job.depth = 16;
        job.swap16 = IsLittleEndianHost();
        break;
    }
    job.rows.resize(static_cast<std::size_t>(H));
    if (convRow) {
        job.converted.resize(convRow * static_cast<std::size_t>(H));
        for (int y = 0; y < H; ++y) {
            const std::uint8_t* s = bmp.Row(y);
            std::uint8_t* d = job.converted.data() + convRow * static_cast<std::size_t>(y);
            job.rows[static_cast<std::size_t>(y)] = d;
            for (int x = 0; x < W; ++x) {
                if (bmp.Format == PixelFormat::Gray32Float) {
                    float v;
                    std::memcpy(&v, s + 4 * x, 4);
                    d[x] = v >= 255.0f ? 255 : (v > 0.0f ? static_cast<std::uint8_t>(v) : 0);
                } else if (bmp.Format == PixelFormat::Bgr32) {
                    std::memcpy(d + 3 * x, s + 4 * x, 3);
                } else {  // premultiplied: back to straight alpha
                    const std::uint8_t* p = s + 4 * x;
                    std::uint8_t* q = d + 4 * x;
                    const unsigned a = p[3];
                    for (int c = 0; c < 3; ++c)
                        q[c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
                    q[3] = p[3];
                }
            }
        }
    } else {
        for (int y = 0; y < H; ++y) job.rows[static_cast<std::size_t>(y)] = const_cast<std::uint8_t*>(bmp.Row(y));
    }
    return true;
}

bool WritePng(png_structp png, png_infop info, const Bitmap& bmp, PngWriteJob& job, std::vector<std::uint8_t>* out)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, WriteToVector, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(bmp.Width), static_cast<png_uint_32>(bmp.Height), job.depth,
                 job.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, job.palette.data(), static_cast<int>(job.palette.size()));
        if (!job.trans.empty()) png_set_tRNS(png, info, job.trans.data(), static_cast<int>(job.trans.size()), nullptr);
    }
    png_set_pHYs(png, info, 3780, 3780, PNG_RESOLUTION_METER);  // 96 dots per inch
    png_write_info(png, info);
    if (job.bgr) png_set_bgr(png);
    if (job.swap16) png_set_swap(png);
    png_write_image(png, job.rows.data());
    png_write_end(png, nullptr);
    return true;
}

// Creates libpng's write structures, runs `write` (the function holding the
// setjmp) and frees them on every path; on failure `out` keeps only what it
// held before.
template <class Write>
bool RunPngWrite(std::vector<std::uint8_t>& out, Write write)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, LongjmpError, SilentWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const std::size_t start = out.size();
    bool ok = false;
    try {
        ok = write(png, info);
    } catch (...) {
        png_destroy_write_struct(&png, &info);
        throw;
    }
    png_destroy_write_struct(&png, &info);
    if (!ok) out.resize(start);
    return ok;
}

bool PngEncode(const Bitmap& bmp, std::vector<std::uint8_t>& out)
{
    PngWriteJob job;
    if (!PrepareWrite(bmp, job)) return false;
    return RunPngWrite(out, [&](png_structp png, png_infop info) { return WritePng(png, info, bmp, job, &out); });
}

// Reads the samples at their stored depth. `rows` and `buf` live in the
// caller (see ReadPng).
bool ReadPngSamples(png_structp png, png_infop info, MemReader* reader, PngSamples& out, bool headerOnly,
                    std::vector<std::uint8_t>& buf, std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader, ReadFromMemory);
    png_set_user_limits(png, 1u << 24, 1u << 24);
    png_set_chunk_malloc_max(png, 1u << 24);
    png_read_info(png, info);
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    out.Width = static_cast<int>(png_get_image_width(png, info));
    out.Height = static_cast<int>(png_get_image_height(png, info));
    out.FileBits = depth;
    out.Palette = colorType == PNG_COLOR_TYPE_PALETTE;
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
        out.XDpi = resX * 0.0254;
        out.YDpi = resY * 0.0254;
    }
    bool greyPalette = false;
    if (out.Palette) {
        png_colorp pal = nullptr;
        int n = 0;
        png_get_PLTE(png, info, &pal, &n);
        greyPalette = n > 0;
        for (int i = 0; i < n; ++i) greyPalette &= pal[i].red == pal[i].green && pal[i].green == pal[i].blue;
    }
    switch (colorType) {
    case PNG_COLOR_TYPE_PALETTE:
        png_set_palette_to_rgb(png);  // no tRNS expansion: the colours only
        out.Channels = greyPalette ? 1 : 3;
        break;
    case PNG_COLOR_TYPE_GRAY:
        if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        out.Channels = 1;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png);
        out.Channels = 4;
        break;
    case PNG_COLOR_TYPE_RGB: out.Channels = 3; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: out.Channels = 4; break;
    default: return false;
    }
    out.SampleBits = depth == 16 ? 16 : 8;
    if (headerOnly) return out.Width > 0 && out.Height > 0;
    if (depth == 16 && IsLittleEndianHost()) png_set_swap(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 W = png_get_image_width(png, info);
    const png_uint_32 H = png_get_image_height(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    if (W == 0 || H == 0) return false;
    if ((rowBytes + 1) * static_cast<std::uint64_t>(H) > MaxDecodedBytes(reader->size)) return false;
    const int fileChannels = png_get_channels(png, info);
    if (rowBytes != static_cast<std::size_t>(W) * fileChannels * (out.SampleBits / 8)) return false;
    if (passes > 1) {  // checked beforehand by the caller when large
        buf.resize(rowBytes * H);
        rows.resize(H);
        for (png_uint_32 y = 0; y < H; ++y) rows[y] = buf.data() + rowBytes * y;
        png_read_image(png, rows.data());
    } else {
        // The memory grows with the rows decoded: junk fails before a huge
        // header's size is taken.
        const std::uint64_t total = static_cast<std::uint64_t>(rowBytes) * H;
        buf.clear();
        for (png_uint_32 y = 0; y < H; ++y) {
            if (buf.size() + rowBytes > buf.capacity())
                buf.reserve(static_cast<std::size_t>(
                    std::min<std::uint64_t>(total, std::max<std::uint64_t>(2 * buf.capacity(), 1u << 20))));
            const std::size_t at = buf.size();
            buf.resize(at + rowBytes);
            png_read_row(png, buf.data() + at, nullptr);
        }
    }
    png_read_end(png, nullptr);
    return true;
}

// True for an interlaced picture whose header promises more than
// kCheckBeforeAllocating bytes of 8-bit samples (read from the IHDR bytes).
bool LargeInterlaced(const std::uint8_t* data, std::size_t size)
{
    if (size < 29) return false;
    const auto be32 = [data](std::size_t at) {
        return (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16) |
               (std::uint32_t(data[at + 2]) << 8) | data[at + 3];
    };
    return data[28] == 1 && static_cast<std::uint64_t>(be32(16)) * be32(20) > kCheckBeforeAllocating / 4;
}

// Appends the samples of `rows` at their stored depth, in the
// channels the caller asked for.
bool WritePngSamples(png_structp png, png_infop info, int W, int H, int colorType, int bits, double dpi,
                     std::vector<png_bytep>& rows, std::vector<std::uint8_t>* out)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, WriteToVector, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(W), static_cast<png_uint_32>(H), bits, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const auto ppm = static_cast<png_uint_32>(dpi > 0 ? dpi / 0.0254 + 0.5 : 3780);
    png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool DecodePngSamples(const std::uint8_t* data, std::size_t size, PngSamples& out, bool headerOnly)
{
    out = PngSamples{};
    if (!PngMatches(data, size)) return false;
    if (!headerOnly && LargeInterlaced(data, size)) {
        Bitmap unused;
        std::vector<png_bytep> noRows;
        std::vector<png_byte> scratch;
        if (RunPngRead(MemReader{data, size, 0}, true, false, unused, noRows, scratch) != PngRead::Ok) return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, LongjmpError, SilentWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    MemReader reader{data, size, 0};
    std::vector<std::uint8_t> buf;
    std::vector<png_bytep> rows;
    bool ok = false;
    try {
        ok = ReadPngSamples(png, info, &reader, out, headerOnly, buf, rows);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok || headerOnly) return ok;
    // Interleaved file channels (RGB for a palette) to the channels presented.
    const std::size_t n = static_cast<std::size_t>(out.Width) * static_cast<std::size_t>(out.Height);
    const int fileChannels = out.Palette ? 3 : out.Channels;
    out.Samples.resize(n * static_cast<std::size_t>(out.Channels));
    for (std::size_t i = 0, j = 0; i < n; ++i) {
        for (int c = 0; c < out.Channels; ++c, ++j) {
            const std::size_t k = i * static_cast<std::size_t>(fileChannels) + static_cast<std::size_t>(c);
            if (out.SampleBits == 16) {
                std::uint16_t v;
                std::memcpy(&v, buf.data() + 2 * k, 2);
                out.Samples[j] = v;
            } else {
                out.Samples[j] = buf[k];
            }
        }
    }
    return true;
}

bool EncodePngSamples(int W, int H, int channels, int bits, const std::uint16_t* samples, double dpi,
                      std::vector<std::uint8_t>& out)
{
    if (W <= 0 || H <= 0 || (bits != 8 && bits != 16)) return false;
    int colorType;
    switch (channels) {
    case 1: colorType = PNG_COLOR_TYPE_GRAY; break;
    case 3: colorType = PNG_COLOR_TYPE_RGB; break;
    case 4: colorType = PNG_COLOR_TYPE_RGB_ALPHA; break;
    default: return false;
    }
    // Rows in file byte order (16-bit samples big-endian), built before libpng runs.
    const std::size_t rowSamples = static_cast<std::size_t>(W) * static_cast<std::size_t>(channels);
    const std::size_t rowBytes = rowSamples * static_cast<std::size_t>(bits / 8);
    std::vector<std::uint8_t> buf(rowBytes * static_cast<std::size_t>(H));
    std::vector<png_bytep> rows(static_cast<std::size_t>(H));
    for (std::size_t y = 0; y < static_cast<std::size_t>(H); ++y) {
        std::uint8_t* d = buf.data() + rowBytes * y;
        rows[y] = d;
        const std::uint16_t* s = samples + rowSamples * y;
        for (std::size_t i = 0; i < rowSamples; ++i) {
            if (bits == 16) {
                d[2 * i] = static_cast<std::uint8_t>(s[i] >> 8);
                d[2 * i + 1] = static_cast<std::uint8_t>(s[i]);
            } else {
                d[i] = static_cast<std::uint8_t>(s[i]);
            }
        }
    }
    return RunPngWrite(out, [&](png_structp png, png_infop info) {
        return WritePngSamples(png, info, W, H, colorType, bits, dpi, rows, &out);
    });
}

std::optional<Bitmap> PngDecodeFile(const RegularFile& file)
{
    if (file.Size() <= 0) return std::nullopt;
    std::uint8_t sig[8];
    if (file.ReadAt(sig, sizeof sig, 0) != sizeof sig || !PngMatches(sig, sizeof sig)) return std::nullopt;
    std::vector<std::uint8_t> block(kReadBlock);
    MemReader reader{nullptr, static_cast<std::size_t>(file.Size()), 0};
    reader.file = &file;
    reader.block = block.data();
    return PngDecodeFrom(reader);
}

const ImageCodec& PngCodec()
{
    static const ImageCodec codec{"PNG", PngMatches, PngDecode, PngEncode};
    return codec;
}

} // namespace lumen::detail
