/*
 * Reads and writes multi-page TIFF through libtiff. The reader opens a memory buffer or a regular
 * file through client callbacks. The file source serves reads from a window that grows on
 * sequential access. Callers then pick a page with SetPage and query it with PageSize, PageLayout
 * or Facts, or decode it with ReadPage or ReadPageInto. Each decode sorts the page's tags into a
 * Kind, checks the claimed size against a bound taken from the input size, and copies raw strips
 * or tiles, falling back to libtiff's RGBA decoder for other layouts. libtiff errors collect in
 * error_ and are appended to thrown messages. The writer emits one directory per page, and Close
 * flushes.
 */
#include "lumen/io/codecs/detail/tiff_pages.hpp"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "lumen/io/codecs/detail/image_codecs.hpp"
#include "lumen/io/detail/regular_file.hpp"

namespace lumen::detail {

namespace {

// Keeps the last message in the handle's string; returning 1 tells libtiff
// the message was handled, so nothing reaches the console.
int KeepMessage(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    // user is the std::string passed to MakeOptions; with a null user the message is dropped.
    if (user) {
        char buf[512];
        // vsnprintf truncates at 511 characters plus the terminator, so a long message is cut
        // rather than overrunning buf.
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        auto* s = static_cast<std::string*>(user);
        *s = std::string(module ? module : "") + ": " + buf;
    }
    return 1;
}
// Warnings are swallowed entirely, so error_ only ever holds error messages.
int IgnoreMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Builds the open options used by both reader and writer: errors go into *error, warnings are
// dropped, and a nonzero maxAlloc caps any single allocation libtiff makes, while zero leaves
// libtiff's own limit. The caller frees the options right after the open call.
TIFFOpenOptions* MakeOptions(std::string* error, std::size_t maxAlloc)
{
    TIFFOpenOptions* o = TIFFOpenOptionsAlloc();
    // A failed allocation surfaces as std::bad_alloc rather than as a null options pointer.
    if (!o) throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(o, KeepMessage, error);
    TIFFOpenOptionsSetWarningHandlerExtR(o, IgnoreMessage, nullptr);
    if (maxAlloc) TIFFOpenOptionsSetMaxSingleMemAlloc(o, static_cast<tmsize_t>(maxAlloc));
    return o;
}

// tif_ is stored as a void pointer; this casts it back to libtiff's handle type.
TIFF* T(void* p) { return static_cast<TIFF*>(p); }

// True for a well-formed TIFF or BigTIFF header whose first page offset is 0:
// a file of no page, which libtiff refuses to open.
bool HeaderWithoutPages(const std::uint8_t* d, std::size_t n)
{
    // Eight bytes cover the byte order mark, the version and a classic TIFF's 4-byte first-page
    // offset.
    if (n < 8) return false;
    // "II" marks little-endian data and "MM" big-endian; anything else is not TIFF.
    const bool le = d[0] == 'I' && d[1] == 'I', be = d[0] == 'M' && d[1] == 'M';
    if (!le && !be) return false;
    // Version 42 is classic TIFF, with the first-page offset at bytes 4..7; version 43 is BigTIFF.
    const unsigned version = le ? d[2] | (d[3] << 8) : (d[2] << 8) | d[3];
    std::size_t from = 4, to = 8;
    // BigTIFF stores the offset size (8) at bytes 4-5 and zero at bytes 6-7, then an 8-byte
    // first-page offset at bytes 8..15, so 16 bytes are needed.
    if (version == 43) {
        const unsigned bytesize = le ? d[4] | (d[5] << 8) : (d[4] << 8) | d[5];
        if (n < 16 || bytesize != 8 || d[6] != 0 || d[7] != 0) return false;
        from = 8;
        to = 16;
    } else if (version != 42) {
        return false;
    }
    // Any nonzero byte in the first-page offset means a real page was claimed, so the failed open
    // had some other cause.
    for (std::size_t i = from; i < to; ++i)
        if (d[i] != 0) return false;
    return true;
}

} // namespace

// ------------------------------------------------------------------ memory source

struct TiffReader::Mem {
    // Borrowed bytes: pages are read lazily by later calls, so the buffer must outlive the reader.
    const std::uint8_t* data;
    std::uint64_t size;
    // Read position; a seek may move it past size, after which reads return 0.
    std::uint64_t pos;
};

namespace {
// Copies up to n bytes from pos, returning fewer at the end of the data and 0 once pos is at or
// past size.
tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n)
{
    auto* m = static_cast<TiffReader::Mem*>(static_cast<void*>(h));
    if (n <= 0 || m->pos >= m->size) return 0;
    // Example: size 100, pos 90, n 32 gives k = 10, and pos ends at 100.
    const std::uint64_t k = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), m->size - m->pos);
    std::memcpy(buf, m->data + m->pos, k);
    m->pos += k;
    return static_cast<tmsize_t>(k);
}
// Both sources are read-only; -1 reports failure for any write libtiff attempts.
tmsize_t MemWrite(thandle_t, void*, tmsize_t) { return -1; }
// Seek and size of a source with a position and a size (memory or file).
template <class Source>
toff_t SourceSeek(thandle_t h, toff_t off, int whence)
{
    // Works for Mem and File alike, since both have pos and size members.
    auto* m = static_cast<Source*>(static_cast<void*>(h));
    std::uint64_t base = 0;
    // SEEK_SET, and any other value, measures from offset 0.
    if (whence == SEEK_CUR) base = m->pos;
    else if (whence == SEEK_END) base = m->size;
    const std::uint64_t np = base + off;
    // An addition that wraps past 2^64 leaves np below base; it is reported as (toff_t)-1 and pos
    // is left unchanged.
    if (np < base) return static_cast<toff_t>(-1);
    // A position past the end is accepted; reads from there return 0.
    m->pos = np;
    return np;
}
template <class Source>
toff_t SourceSize(thandle_t h)
{
    // size is fixed when the source is opened.
    return static_cast<Source*>(static_cast<void*>(h))->size;
}
// Nothing to close here: the reader owns mem_ and file_ and frees them itself.
int MemClose(thandle_t) { return 0; }
// The caller's buffer itself serves as libtiff's mapping, so strips can be used in place instead
// of being copied through MemRead.
int MemMap(thandle_t h, void** base, toff_t* size)
{
    auto* m = static_cast<TiffReader::Mem*>(static_cast<void*>(h));
    *base = const_cast<std::uint8_t*>(m->data);
    *size = m->size;
    return 1;
}
// No mapping was created, so there is nothing to release.
void MemUnmap(thandle_t, void*, toff_t) {}
} // namespace

// ------------------------------------------------------------------ file source

// The file read through a window of its bytes: libtiff asks for every strip
// or tile with a seek and a read, and a file of many small strips (one row
// each is common) would otherwise cost two system calls per row. The window
// grows while the reads follow one another (strips) and shrinks again after
// a jump (the walk from page to page). Reads are plain preads, never a
// mapping, so a file changed meanwhile cannot fault.
struct TiffReader::File {
    // The window starts at 8 KiB after a jump and doubles on each sequential refill (8, 16, 32,
    // 64, 128, 256 KiB), capped at 256 KiB.
    static constexpr std::size_t kWindow = std::size_t{1} << 18, kFirstWindow = std::size_t{1} << 13;
    RegularFile file;
    std::uint64_t size = 0;
    // Logical position libtiff sees, independent of where the window lies.
    std::uint64_t pos = 0;
    std::vector<std::uint8_t> window;  // bytes [start, start + window.size()) of the file
    // File offset of window[0]; meaningful only while the window is nonempty.
    std::uint64_t start = 0;
    std::size_t next = kFirstWindow;  // bytes the next refill reads
};

namespace {
// Serves a read from the window when it covers the request, reads large requests straight into
// buf, and otherwise refills the window at pos first.
tmsize_t FileRead(thandle_t h, void* buf, tmsize_t n)
{
    auto* f = static_cast<TiffReader::File*>(static_cast<void*>(h));
    if (n <= 0 || f->pos >= f->size) return 0;
    // want is clipped to the bytes left: size 1000, pos 990, n 64 gives want 10.
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(n), f->size - f->pos));
    std::size_t got;
    // Hit: the whole request lies inside the window, so it costs a memcpy and no system call.
    if (f->pos >= f->start && f->pos + want <= f->start + f->window.size()) {
        std::memcpy(buf, f->window.data() + (f->pos - f->start), want);
        got = want;
    } else if (want >= TiffReader::File::kWindow) {
        got = f->file.ReadAt(buf, want, static_cast<std::int64_t>(f->pos));
    } else {
        // A read that starts exactly where the window ends counts as sequential and doubles the
        // next refill size; a jump resets it to 8 KiB.
        const bool following = f->pos == f->start + f->window.size();
        f->next = following ? std::min(2 * f->next, TiffReader::File::kWindow) : TiffReader::File::kFirstWindow;
        // Sizing to at least want guarantees that one refill covers the request, since want is
        // below kWindow on this branch.
        f->window.resize(std::max(want, f->next));
        // ReadAt may return fewer bytes at the end of the file or on error; shrinking to k keeps
        // start and window.size() describing exactly the bytes held.
        const std::size_t k = f->file.ReadAt(f->window.data(), f->window.size(), static_cast<std::int64_t>(f->pos));
        f->window.resize(k);
        f->start = f->pos;
        // A short refill passes a short read on to libtiff.
        got = std::min(want, k);
        std::memcpy(buf, f->window.data(), got);
    }
    f->pos += got;
    return static_cast<tmsize_t>(got);
}
// Refuses mapping for the file source; the "m" in the open mode also tells libtiff not to map.
int NoMap(thandle_t, void**, toff_t*) { return 0; }
} // namespace

// ------------------------------------------------------------------ reader

TiffReader::~TiffReader()
{
    // Closing in the body happens before the member sources that the handle reads through are
    // destroyed.
    if (tif_) TIFFClose(T(tif_));
}

// Returns null when the path is not a regular file or is not a TIFF. A well-formed header with no
// pages yields a reader whose tif_ is null.
std::unique_ptr<TiffReader> TiffReader::OpenFile(const std::string& fn)
{
    auto file = std::make_unique<File>();
    if (file->file.Open(fn) != FileOpen::Ok) return nullptr;  // regular files only; a FIFO never stalls the open
    file->size = static_cast<std::uint64_t>(file->file.Size());
    std::unique_ptr<TiffReader> r(new TiffReader);
    // inputSize_ sets the bounds that every later size check derives from MaxDecodedBytes.
    r->inputSize_ = static_cast<std::size_t>(file->size);
    r->file_ = std::move(file);
    // Caps any single libtiff allocation at the bound derived from the file size.
    TIFFOpenOptions* o = MakeOptions(&r->error_, MaxDecodedBytes(r->inputSize_));
    // libtiff cuts an uncompressed page stored as one strip into strips of
    // about 8 KB; each then goes through the window and is copied once more.
    // Whole, such a strip is read straight into its place. A file of more
    // than 1 GB keeps the cut, so that no strip outgrows a strip buffer.
    const char* mode = r->inputSize_ <= (std::size_t{1} << 30) ? "rmc" : "rm";
    // "m" disables memory mapping to match NoMap, and "c" turns off strip chopping as described
    // above. The handle is the File object owned by r, so it lives as long as the TIFF.
    r->tif_ = TIFFClientOpenExt(fn.c_str(), mode, static_cast<thandle_t>(static_cast<void*>(r->file_.get())), FileRead,
                                MemWrite, SourceSeek<File>, MemClose, SourceSize<File>, NoMap, MemUnmap, o);
    // The options are freed whether or not the open succeeded.
    TIFFOpenOptionsFree(o);
    if (!r->tif_) {
        // On failure, the first 16 bytes (enough for a BigTIFF header) decide between a file with
        // no pages and a broken one; a shorter file gives a smaller n, which HeaderWithoutPages
        // checks.
        std::uint8_t head[16] = {};
        const std::size_t n = r->file_->file.ReadAt(head, sizeof head, 0);
        if (!HeaderWithoutPages(head, n)) return nullptr;
        // error_ held the open failure message; a file without pages is not an error, and tif_
        // stays null.
        r->error_.clear();
    }
    return r;
}

// Same as OpenFile, but for a borrowed buffer that must outlive the reader.
std::unique_ptr<TiffReader> TiffReader::OpenMemory(const std::uint8_t* data, std::size_t size)
{
    std::unique_ptr<TiffReader> r(new TiffReader);
    // The Mem record is owned by the reader, and libtiff's handle points at it.
    r->mem_ = std::make_unique<Mem>(Mem{data, size, 0});
    r->inputSize_ = size;
    TIFFOpenOptions* o = MakeOptions(&r->error_, MaxDecodedBytes(size));
    r->tif_ = TIFFClientOpenExt("memory", "r", static_cast<thandle_t>(static_cast<void*>(r->mem_.get())), MemRead,
                                MemWrite, SourceSeek<Mem>, MemClose, SourceSize<Mem>, MemMap, MemUnmap, o);
    TIFFOpenOptionsFree(o);
    if (!r->tif_) {
        // The whole buffer is in memory, so the header test gets all of it instead of a 16-byte
        // head.
        if (!HeaderWithoutPages(data, size)) return nullptr;
        r->error_.clear();
    }
    return r;
}

int TiffReader::PageCount()
{
    if (!tif_) return 0;
    // Counting walks the directory chain; the current page is kept. Throws
    // TiffDecodeError when the chain is damaged.
    // A chain that breaks off (a page offset past the end of the file) is a
    // damaged file, not a shorter one.
    const tdir_t cur = TIFFCurrentDirectory(T(tif_));
    // Clearing first means only messages raised during the count are seen.
    error_.clear();
    const tdir_t n = TIFFNumberOfDirectories(T(tif_));
    if (!error_.empty()) throw TiffDecodeError("damaged TIFF page chain: " + error_);
    // The count may move libtiff off the current page, so it is set back; failure of that call is
    // not checked.
    if (TIFFCurrentDirectory(T(tif_)) != cur) TIFFSetDirectory(T(tif_), cur);
    // Clamped to INT_MAX to fit the int result.
    return static_cast<int>(std::min<tdir_t>(n, 0x7FFFFFFF));
}

void TiffReader::SetPage(int k)
{
    if (!tif_) throw TiffDecodeError("TIFF file without pages");
    // Skips work only when both current_ and libtiff's own directory agree, because other calls
    // (such as PageCount) can move libtiff's position.
    if (k == current_ && static_cast<int>(TIFFCurrentDirectory(T(tif_))) == k) return;
    int ok;
    // Stepping to the following page reads the next directory directly, but only when libtiff
    // still sits on current_.
    if (k == current_ + 1 && static_cast<int>(TIFFCurrentDirectory(T(tif_))) == current_)
        ok = TIFFReadDirectory(T(tif_));  // next in the chain: no walk from the start
    else
        ok = TIFFSetDirectory(T(tif_), static_cast<tdir_t>(k));
    // On failure current_ keeps its old value. error_ is not cleared beforehand.
    if (!ok) throw TiffDecodeError("cannot read TIFF page " + std::to_string(k) + ": " + error_);
    current_ = k;
}

// Missing width or length tags leave 0; values are clamped to INT_MAX but not otherwise checked.
void TiffReader::PageSize(int& W, int& H)
{
    if (!tif_) throw TiffDecodeError("TIFF file without pages");
    std::uint32_t w = 0, h = 0;
    TIFFGetField(T(tif_), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(T(tif_), TIFFTAG_IMAGELENGTH, &h);
    W = static_cast<int>(std::min<std::uint32_t>(w, 0x7FFFFFFF));
    H = static_cast<int>(std::min<std::uint32_t>(h, 0x7FFFFFFF));
}

namespace {

// How a page is decoded: Indexed through Rgb16 come from raw samples, Rgba through libtiff's RGBA
// decoder, and None is unsupported.
enum class Kind { None, Indexed, Grey8, Grey16, Float, Rgb8, Rgba8, Rgb16, Rgba };

// W and H stay 0 when their tags are absent, which CheckPageSize rejects; other fields are filled
// with libtiff defaults by GetTags.
struct PageTags {
    std::uint32_t W = 0, H = 0;
    std::uint16_t spp = 1, bps = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE;
    // Set when the first extra sample is associated (premultiplied) alpha.
    bool assocAlpha = false;
};

PageTags GetTags(TIFF* tif)
{
    PageTags t;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.W);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.H);
    // TIFFGetFieldDefaulted supplies libtiff's default value when a tag is absent.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &t.spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &t.bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &t.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &t.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &t.compression);
    // Without a photometric tag, three or more samples are taken as RGB and fewer as black-is-zero
    // grey.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric))
        t.photometric = t.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    std::uint16_t nExtra = 0;
    std::uint16_t* extra = nullptr;
    // Only the first extra sample is looked at.
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &nExtra, &extra) && nExtra > 0 && extra)
        t.assocAlpha = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    return t;
}

// Classifies the current page and may change it: for 8-bit JPEG YCbCr it sets the JPEG color mode
// so that decoding yields RGB, and it rewrites t.photometric to match. Tags must therefore come
// from GetTags on the same page.
Kind ChooseKind(TIFF* tif, PageTags& t)
{
    // VOID (untyped) samples are treated as unsigned integers.
    const bool uintSamples = t.sampleFormat == SAMPLEFORMAT_UINT || t.sampleFormat == SAMPLEFORMAT_VOID;
    const bool grey = t.photometric == PHOTOMETRIC_MINISBLACK || t.photometric == PHOTOMETRIC_MINISWHITE;
    if (t.compression == COMPRESSION_JPEG && t.photometric == PHOTOMETRIC_YCBCR && t.bps == 8) {
        // Let the JPEG codec hand over RGB.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        t.photometric = PHOTOMETRIC_RGB;
    }
    // Palette pages of 1, 2, 4 or 8 bits all become 8-bit indices.
    if (t.spp == 1 && t.photometric == PHOTOMETRIC_PALETTE && uintSamples &&
        (t.bps == 1 || t.bps == 2 || t.bps == 4 || t.bps == 8))
        return Kind::Indexed;
    if (t.spp == 1 && grey) {
        // Grey of 1, 2 or 4 bits is also Grey8; ReadPage scales it up to 8 bits.
        if (uintSamples && (t.bps == 1 || t.bps == 2 || t.bps == 4 || t.bps == 8)) return Kind::Grey8;
        if (uintSamples && t.bps == 16) return Kind::Grey16;
        if (t.sampleFormat == SAMPLEFORMAT_IEEEFP && t.bps == 32) return Kind::Float;
        return Kind::None;
    }
    // 8-bit RGB with 3 samples is Rgb8, with more it is Rgba8; 16-bit RGB is Rgb16 for any count
    // of 3 or more. Other depths fall through to the RGBA test.
    if (t.photometric == PHOTOMETRIC_RGB && t.spp >= 3 && uintSamples) {
        if (t.bps == 8) return t.spp == 3 ? Kind::Rgb8 : Kind::Rgba8;
        if (t.bps == 16) return Kind::Rgb16;
    }
    char msg[1024];
    // libtiff's RGBA interface decides whether it can decode the page; its reason in msg is not
    // used.
    if (TIFFRGBAImageOK(tif, msg)) return Kind::Rgba;
    return Kind::None;
}

// Rgba and any unlisted kind map to Bgra32. Rgb16 is always Rgba64, even with 3 samples; ReadPage
// then fills in opaque alpha.
PixelFormat FormatOf(Kind k, const PageTags& t)
{
    switch (k) {
    case Kind::Indexed: return PixelFormat::Indexed8;
    case Kind::Grey8: return PixelFormat::Gray8;
    case Kind::Grey16: return PixelFormat::Gray16;
    case Kind::Float: return PixelFormat::Gray32Float;
    case Kind::Rgb8: return PixelFormat::Rgb24;
    case Kind::Rgba8: return t.assocAlpha ? PixelFormat::Pbgra32 : PixelFormat::Bgra32;
    case Kind::Rgb16: return PixelFormat::Rgba64;
    default: return PixelFormat::Bgra32;
    }
}

// Reads the raw samples of the current page, plane by plane (one plane for
// chunky data), row by row: dest(p, y) gives where row y of plane p goes,
// rowBytes bytes of it. Strips and tiles.
// maxBuffer bounds every buffer sized from the header (see MaxDecodedBytes).
template <class Dest>
void ReadRawRows(TIFF* tif, const PageTags& t, std::string& error, std::uint64_t maxBuffer, Dest dest)
{
    // Separate planar data has one plane per sample and one sample per pixel in each plane.
    const int planes = t.planar == PLANARCONFIG_SEPARATE ? t.spp : 1;
    const std::uint64_t sppPlane = t.planar == PLANARCONFIG_SEPARATE ? 1 : t.spp;
    // Rows are rounded up to whole bytes: W = 10 with one 1-bit sample gives (10 + 7) / 8 = 2
    // bytes.
    const std::uint64_t rowBytes = (t.W * sppPlane * t.bps + 7) / 8;
    // error is captured by reference, so the message is the latest one libtiff reported.
    auto fail = [&](const char* what) { throw TiffDecodeError(std::string(what) + ": " + error); };
    if (TIFFIsTiled(tif)) {
        std::uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        // A tile row must hold whole bytes: 16 pixels of 1 bit pass, 12 pixels of 1 bit fail.
        if (tw == 0 || th == 0 || (tw * sppPlane * t.bps) % 8 != 0) fail("bad tile size");
        const std::uint64_t tileRow = tw * sppPlane * t.bps / 8;
        const tmsize_t tileSize = TIFFTileSize(tif);
        // The decoded tile must hold th rows of tileRow bytes, or the row copies below would read
        // past buf.
        if (tileSize <= 0 || static_cast<std::uint64_t>(tileSize) < tileRow * th) fail("bad tile size");
        // The tile size comes from the header: a tile buffer larger than the
        // file could fill is refused before it is allocated.
        if (static_cast<std::uint64_t>(tileSize) > maxBuffer) fail("tile larger than its file could hold");
        // One buffer is reused for every tile.
        std::vector<std::uint8_t> buf(static_cast<std::size_t>(tileSize));
        for (int p = 0; p < planes; ++p)
            for (std::uint32_t ty = 0; ty < t.H; ty += th)
                for (std::uint32_t tx = 0; tx < t.W; tx += tw) {
                    // Index of the tile whose top-left pixel is (tx, ty) in plane p.
                    const ttile_t tile = TIFFComputeTile(tif, tx, ty, 0, static_cast<std::uint16_t>(p));
                    if (TIFFReadEncodedTile(tif, tile, buf.data(), tileSize) < 0) fail("cannot decode tile");
                    // Byte offset of the tile's left edge within a destination row.
                    const std::uint64_t x0 = tx * sppPlane * t.bps / 8;
                    // Right-edge tiles are clipped: W = 100, tw = 64, one 8-bit sample puts the
                    // second tile at x0 = 64 with n = min(64, 36) = 36.
                    const std::uint64_t n = std::min<std::uint64_t>(tileRow, rowBytes - x0);
                    // Bottom-edge tiles are clipped to the rows the page has left.
                    const std::uint32_t rows = std::min<std::uint32_t>(th, t.H - ty);
                    for (std::uint32_t r = 0; r < rows; ++r)
                        std::memcpy(dest(p, ty + r) + x0, buf.data() + tileRow * r, n);
                }
        return;
    }
    std::uint32_t rps = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
    // A rows-per-strip of 0 or more than H is taken as one strip holding the whole page.
    if (rps == 0 || rps > t.H) rps = t.H;
    const std::uint64_t stripBytes = rowBytes * rps;
    // The largest strip is checked against the 31-bit limit and the file-derived bound before
    // anything is decoded.
    if (stripBytes > 0x7FFFFFFFull || stripBytes > maxBuffer) fail("strip too large");
    std::vector<std::uint8_t> buf;
    for (int p = 0; p < planes; ++p)
        for (std::uint32_t row = 0; row < t.H; row += rps) {
            const tstrip_t strip = TIFFComputeStrip(tif, row, static_cast<std::uint16_t>(p));
            const std::uint32_t rows = std::min<std::uint32_t>(rps, t.H - row);
            // The last strip may be shorter: H = 10 with rps = 4 gives strips of 4, 4 and 2 rows.
            const tmsize_t need = static_cast<tmsize_t>(rowBytes * rows);
            // Rows stored back to back in the destination are decoded in place.
            std::uint8_t* first = dest(p, row);
            bool inPlace = true;
            // The in-place test holds when destination rows are exactly rowBytes apart; a
            // single-row strip always passes.
            for (std::uint32_t r = 1; r < rows && inPlace; ++r) inPlace = dest(p, row + r) == first + rowBytes * r;
            if (inPlace) {
                // A strip must decode to exactly need bytes; anything else is a failure.
                if (TIFFReadEncodedStrip(tif, strip, first, need) != need) fail("cannot decode strip");
            } else {
                // buf only grows as needed and is reused across strips.
                buf.resize(static_cast<std::size_t>(need));
                if (TIFFReadEncodedStrip(tif, strip, buf.data(), need) != need) fail("cannot decode strip");
                for (std::uint32_t r = 0; r < rows; ++r) std::memcpy(dest(p, row + r), buf.data() + rowBytes * r, rowBytes);
            }
        }
}

void CheckPageSize(const PageTags& t)
{
    // Zero width, height or sample count is rejected, as are dimensions above the fixed limit.
    if (t.W == 0 || t.H == 0 || t.W > 0x7FFFFFF0u || t.H > 0x7FFFFFF0u || t.spp == 0)
        throw TiffDecodeError("bad TIFF page size");
}

// Refuses a header that claims far more pixels than the file could carry.
void CheckPageBytes(const PageTags& t, PixelFormat fmt, std::size_t inputSize)
{
    // Output rows are padded to 4 bytes: W = 3 at 24 bits per pixel gives 72 bits, rounded up to
    // 96 bits, or 12 bytes per row.
    const std::uint64_t outBytes = (static_cast<std::uint64_t>(t.W) * BitsPerPixel(fmt) + 31) / 32 * 4 * t.H;
    // Raw rows are rounded up to whole bytes, as in ReadRawRows.
    const std::uint64_t rawBytes = (static_cast<std::uint64_t>(t.W) * t.spp * t.bps + 7) / 8 * t.H;
    // The bitmap and the raw samples must each stay within the bound for this input size.
    if (outBytes > MaxDecodedBytes(inputSize) || rawBytes > MaxDecodedBytes(inputSize))
        throw TiffDecodeError("TIFF page larger than its file could hold");
}

// Min-is-white grey turned so that 0 is black.
void InvertGrey(std::uint8_t* row, std::uint32_t W, bool sixteen)
{
    if (!sixteen) {
        for (std::uint32_t x = 0; x < W; ++x) row[x] = static_cast<std::uint8_t>(255 - row[x]);
        return;
    }
    for (std::uint32_t x = 0; x < W; ++x) {
        std::uint16_t v;
        // The 16-bit samples are copied through a local because row may not be 2-byte aligned.
        std::memcpy(&v, row + 2 * x, 2);
        v = static_cast<std::uint16_t>(65535 - v);
        std::memcpy(row + 2 * x, &v, 2);
    }
}

} // namespace

// Fast path into a caller's buffer of H rows spaced stride bytes apart. It returns false without
// reading pixels when the page is not a single-sample plain kind of at least 8 bits, or its format
// differs from expected, so the caller can fall back to ReadPage. When stride equals the row size,
// strips decode straight into dst.
bool TiffReader::ReadPageInto(std::uint8_t* dst, std::size_t stride, PixelFormat expected)
{
    if (!tif_) throw TiffDecodeError("TIFF file without pages");
    TIFF* tif = T(tif_);
    PageTags t = GetTags(tif);
    CheckPageSize(t);
    const Kind k = ChooseKind(tif, t);
    const bool plain = k == Kind::Indexed || k == Kind::Grey8 || k == Kind::Grey16 || k == Kind::Float;
    // Sub-byte samples are left to ReadPage, which expands them.
    if (!plain || t.spp != 1 || t.bps < 8 || FormatOf(k, t) != expected) return false;
    CheckPageBytes(t, expected, inputSize_);
    ReadRawRows(tif, t, error_, MaxDecodedBytes(inputSize_), [&](int, std::uint32_t y) { return dst + stride * y; });
    // Min-is-white grey is flipped after reading, so 0 ends up black.
    if (t.photometric == PHOTOMETRIC_MINISWHITE && (k == Kind::Grey8 || k == Kind::Grey16))
        for (std::uint32_t y = 0; y < t.H; ++y) InvertGrey(dst + stride * y, t.W, k == Kind::Grey16);
    return true;
}

// Reports the format ReadPage would produce, without size checks. ChooseKind may still set the
// JPEG color mode on the page.
std::optional<PixelFormat> TiffReader::PageLayout()
{
    if (!tif_) throw TiffDecodeError("TIFF file without pages");
    PageTags t = GetTags(T(tif_));
    const Kind k = ChooseKind(T(tif_), t);
    if (k == Kind::None) return std::nullopt;
    return FormatOf(k, t);
}

// Returns nullopt for a page of Kind None and throws TiffDecodeError on bad sizes or decode
// failures.
std::optional<Bitmap> TiffReader::ReadPage()
{
    if (!tif_) throw TiffDecodeError("TIFF file without pages");
    TIFF* tif = T(tif_);
    PageTags t = GetTags(tif);
    CheckPageSize(t);
    const Kind k = ChooseKind(tif, t);
    if (k == Kind::None) return std::nullopt;
    const PixelFormat fmt = FormatOf(k, t);
    const int W = static_cast<int>(t.W), H = static_cast<int>(t.H);
    CheckPageBytes(t, fmt, inputSize_);

    Bitmap bmp(W, H, fmt);
    // libtiff's RGBA decoder fills a raster of packed 32-bit pixels, one per pixel; the TIFFGet
    // macros unpack each into B, G, R, A bytes for Bgra32.
    if (k == Kind::Rgba) {
        std::vector<std::uint32_t> raster(static_cast<std::size_t>(t.W) * t.H);
        // ORIENTATION_TOPLEFT makes raster row 0 the top row; the final 1 stops decoding at the
        // first error.
        if (!TIFFReadRGBAImageOriented(tif, t.W, t.H, raster.data(), ORIENTATION_TOPLEFT, 1))
            throw TiffDecodeError("cannot decode TIFF page: " + error_);
        for (int y = 0; y < H; ++y) {
            std::uint8_t* d = bmp.Row(y);
            const std::uint32_t* s = raster.data() + static_cast<std::size_t>(y) * t.W;
            for (int x = 0; x < W; ++x, d += 4) {
                d[0] = static_cast<std::uint8_t>(TIFFGetB(s[x]));
                d[1] = static_cast<std::uint8_t>(TIFFGetG(s[x]));
                d[2] = static_cast<std::uint8_t>(TIFFGetR(s[x]));
                d[3] = static_cast<std::uint8_t>(TIFFGetA(s[x]));
            }
        }
        return bmp;
    }

    // Separate planes only matter when there is more than one sample.
    const bool separate = t.planar == PLANARCONFIG_SEPARATE && t.spp > 1;
    // Direct when the stored bytes already match the bitmap row: chunky data, whole-byte samples,
    // and a kind whose layout equals the raw samples. Rgb16 qualifies only with 4 samples, and
    // Rgba8 never does, because it needs swapping into BGRA order.
    const bool direct = !separate && t.bps >= 8 &&
                        (k == Kind::Indexed || k == Kind::Grey8 || k == Kind::Grey16 || k == Kind::Float ||
                         k == Kind::Rgb8 || (k == Kind::Rgb16 && t.spp == 4));
    if (direct) {
        ReadRawRows(tif, t, error_, MaxDecodedBytes(inputSize_), [&](int, std::uint32_t y) { return bmp.Row(static_cast<int>(y)); });
    } else {
        // Raw samples first, then the conversion into the layout.
        const int planes = separate ? t.spp : 1;
        const std::uint64_t sppPlane = separate ? 1 : t.spp;
        const std::uint64_t rowBytes = (t.W * sppPlane * t.bps + 7) / 8;
        std::vector<std::vector<std::uint8_t>> raw(static_cast<std::size_t>(planes));
        for (auto& r : raw) r.resize(static_cast<std::size_t>(rowBytes * t.H));
        ReadRawRows(tif, t, error_, MaxDecodedBytes(inputSize_), [&](int p, std::uint32_t y) {
            return raw[static_cast<std::size_t>(p)].data() + rowBytes * y;
        });
        // sample(x, y, s) reads sample s of pixel (x, y) from its own plane or from the
        // interleaved row.
        auto sample = [&](std::uint32_t x, std::uint32_t y, std::uint32_t s) -> std::uint32_t {
            const std::uint8_t* row = separate ? raw[s].data() + rowBytes * y : raw[0].data() + rowBytes * y;
            const std::uint64_t i = separate ? x : static_cast<std::uint64_t>(x) * t.spp + s;
            switch (t.bps) {
            case 8: return row[i];
            case 16: {
                std::uint16_t v;
                std::memcpy(&v, row + 2 * i, 2);
                return v;
            }
            default: {  // 1, 2 or 4 bits, most significant first
                const std::uint64_t bit = i * t.bps;
                // Example: bps = 2, i = 5 gives bit 10, hence byte 1, a shift of 8 - 2 - 2 = 4 and
                // mask 3.
                return (row[bit >> 3] >> (8 - t.bps - (bit & 7))) & ((1u << t.bps) - 1);
            }
            }
        };
        // Largest sample value: bps 4 gives 15 and bps 1 gives 1. The min keeps the shift in range
        // for 32-bit samples.
        const std::uint32_t maxv = (1u << std::min<int>(t.bps, 16)) - 1;
        for (int y = 0; y < H; ++y) {
            std::uint8_t* d = bmp.Row(y);
            for (int x = 0; x < W; ++x) {
                const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
                switch (k) {
                case Kind::Indexed: d[x] = static_cast<std::uint8_t>(sample(ux, uy, 0)); break;
                // Scales to 0..255: a 4-bit 7 becomes 7 * 255 / 15 = 119, and a 1-bit 1 becomes
                // 255.
                case Kind::Grey8: d[x] = static_cast<std::uint8_t>(sample(ux, uy, 0) * 255u / maxv); break;
                case Kind::Rgb8:
                    // Rgb24 keeps RGB order.
                    for (int c = 0; c < 3; ++c) d[3 * x + c] = static_cast<std::uint8_t>(sample(ux, uy, c));
                    break;
                // Reordered to BGRA with the fourth sample as alpha; any further samples are
                // dropped.
                case Kind::Rgba8:
                    d[4 * x + 0] = static_cast<std::uint8_t>(sample(ux, uy, 2));
                    d[4 * x + 1] = static_cast<std::uint8_t>(sample(ux, uy, 1));
                    d[4 * x + 2] = static_cast<std::uint8_t>(sample(ux, uy, 0));
                    d[4 * x + 3] = static_cast<std::uint8_t>(sample(ux, uy, 3));
                    break;
                case Kind::Rgb16: {
                    std::uint16_t v[4];
                    for (std::uint32_t c = 0; c < 3; ++c) v[c] = static_cast<std::uint16_t>(sample(ux, uy, c));
                    // Three-sample pages get opaque alpha, 65535.
                    v[3] = t.spp >= 4 ? static_cast<std::uint16_t>(sample(ux, uy, 3)) : 65535;
                    std::memcpy(d + 8 * x, v, 8);
                    break;
                }
                case Kind::Grey16: {
                    const auto v = static_cast<std::uint16_t>(sample(ux, uy, 0));
                    std::memcpy(d + 2 * x, &v, 2);
                    break;
                }
                default: break;  // Float is always read directly
                }
            }
        }
    }
    // Palette entries take the top byte of each 16-bit colormap value and are packed as opaque
    // ARGB; there are 2^bps of them, so 16 for 4-bit pages.
    if (k == Kind::Indexed) {
        std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) && r && g && b) {
            const std::size_t n = std::size_t(1) << t.bps;
            bmp.Palette.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                bmp.Palette[i] = 0xFF000000u | (std::uint32_t(r[i] >> 8) << 16) | (std::uint32_t(g[i] >> 8) << 8) |
                                 std::uint32_t(b[i] >> 8);
        } else {
            // A palette page without a colormap falls back to a grey palette.
            bmp.Palette = GrayPalette256();
        }
    }
    // Inversion comes after conversion, so a 1-bit min-is-white 1 scales to 255 and then becomes
    // 0.
    if (t.photometric == PHOTOMETRIC_MINISWHITE && (k == Kind::Grey8 || k == Kind::Grey16))
        for (int y = 0; y < H; ++y) InvertGrey(bmp.Row(y), t.W, k == Kind::Grey16);
    return bmp;
}

// Reports tags of the current page without decoding pixels or checking sizes.
TiffReader::PageFacts TiffReader::Facts()
{
    if (!tif_) throw TiffDecodeError("TIFF file without pages");
    TIFF* tif = T(tif_);
    PageTags t = GetTags(tif);
    PageFacts f;
    f.BitsPerSample = t.bps;
    f.SamplesPerPixel = t.spp;
    // TIFF sample format codes: 2 for signed, 3 for floating point, 1 for everything else.
    f.SampleFormat = t.sampleFormat == SAMPLEFORMAT_INT ? 2 : t.sampleFormat == SAMPLEFORMAT_IEEEFP ? 3 : 1;
    f.Palette = t.photometric == PHOTOMETRIC_PALETTE;
    std::uint16_t nExtra = 0;
    std::uint16_t* extra = nullptr;
    // Alpha is reported for any extra sample, whatever its kind.
    f.Alpha = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &nExtra, &extra) && nExtra > 0;
    float rx = 0, ry = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Inches scale by 1 and centimetres by 2.54, so 118.11 per cm gives 300 dpi. Any other unit
    // gives 0, and no DPI is reported.
    const double scale = unit == RESUNIT_INCH ? 1.0 : unit == RESUNIT_CENTIMETER ? 2.54 : 0.0;
    // Resolution is reported only when both values are present, positive and finite.
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &rx) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &ry) && rx > 0 &&
        ry > 0 && std::isfinite(rx) && std::isfinite(ry)) {
        f.ResolutionUnit = unit;
        f.XResolution = rx;
        f.YResolution = ry;
        if (scale > 0) {
            f.XDpi = rx * scale;
            f.YDpi = ry * scale;
        }
    }
    const char* desc = nullptr;
    // The description is capped at 65536 bytes by strnlen.
    if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &desc) && desc) f.Description.assign(desc, ::strnlen(desc, 1 << 16));
    return f;
}

void TiffReader::CheckDecodedSize(std::uint64_t bytes) const
{
    // Lets callers check a total across several pages against the same file-derived bound.
    if (bytes > MaxDecodedBytes(inputSize_)) throw TiffDecodeError("TIFF pages larger than their file could hold");
}

std::optional<Bitmap> ReadPageThroughPng(TiffReader& r)
{
    // Returns nullopt for an unsupported page; otherwise the bitmap is converted with ToPngLayout.
    std::optional<Bitmap> page = r.ReadPage();
    if (!page) return std::nullopt;
    return ToPngLayout(*page);
}

// ------------------------------------------------------------------ writer

TiffWriter::~TiffWriter()
{
    if (tif_) TIFFClose(T(tif_));
}

std::unique_ptr<TiffWriter> TiffWriter::Create(const std::string& fn, bool bigTiff)
{
    std::unique_ptr<TiffWriter> w(new TiffWriter);
    TIFFOpenOptions* o = MakeOptions(&w->error_, 0);
    // errno is cleared so the value read after the open reflects this call; EIO stands in when
    // libtiff fails without setting it.
    errno = 0;
    // "w8" creates BigTIFF and "w" classic TIFF. A maxAlloc of 0 leaves libtiff's allocation limit
    // in place.
    w->tif_ = TIFFOpenExt(fn.c_str(), bigTiff ? "w8" : "w", o);
    const int err = errno;
    TIFFOpenOptionsFree(o);
    if (!w->tif_)
        throw std::system_error(err ? err : EIO, std::generic_category(), "cannot create TIFF file " + fn);
    return w;
}

namespace {

// Any value not listed maps to no compression.
std::uint16_t CompressionCode(TiffCompression c)
{
    switch (c) {
    case TiffCompression::Lzw: return COMPRESSION_LZW;
    case TiffCompression::Deflate: return COMPRESSION_ADOBE_DEFLATE;
    case TiffCompression::Zstd: return COMPRESSION_ZSTD;
    default: return COMPRESSION_NONE;
    }
}

// Writes the common tags of one page: always chunky, top-left origin. When meta is given, its
// resolution, unit and description replace dpi. Pages of a multi-page file are marked as pages and
// numbered as 16-bit values.
void SetPageTags(TIFF* tif, int W, int H, std::uint16_t spp, std::uint16_t bps, std::uint16_t sf,
                 std::uint16_t photometric, std::uint16_t extra, double dpi, TiffCompression c, int pageNumber,
                 int pageCount, const TiffPageMeta* meta = nullptr)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(W));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(H));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, sf);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, CompressionCode(c));
    if (meta) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(meta->xResolution));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(meta->yResolution));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, static_cast<std::uint16_t>(meta->resolutionUnit));
        if (!meta->description.empty()) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, meta->description.c_str());
    } else {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    // Exactly one extra sample is declared, of the given kind.
    if (extra) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    if (pageCount > 1) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(pageNumber),
                     static_cast<std::uint16_t>(pageCount));
    }
}

} // namespace

// No compression is always available; the others depend on the codecs libtiff was built with.
bool TiffCompressionAvailable(TiffCompression c)
{
    return c == TiffCompression::None || TIFFIsCODECConfigured(CompressionCode(c));
}

void TiffWriter::WriteSamples(int W, int H, int channels, int bits, const void* samples, int pageNumber,
                              int pageCount, double dpi, TiffCompression c)
{
    // Pixel density in dots per inch, no metadata.
    WriteSamplesWith(W, H, channels, bits, samples, pageNumber, pageCount, dpi, nullptr, c);
}

void TiffWriter::WriteSamples(int W, int H, int channels, int bits, const void* samples, int pageNumber,
                              int pageCount, const TiffPageMeta& meta, TiffCompression c)
{
    // dpi is ignored when meta is given.
    WriteSamplesWith(W, H, channels, bits, samples, pageNumber, pageCount, 0, &meta, c);
}

// samples holds H packed rows of W * channels * bits / 8 bytes, with no padding between them. A
// non-positive dpi becomes 96. Samples of 32 bits are written as floating point.
void TiffWriter::WriteSamplesWith(int W, int H, int channels, int bits, const void* samples, int pageNumber,
                                  int pageCount, double dpi, const TiffPageMeta* meta, TiffCompression c)
{
    TIFF* tif = T(tif_);
    if (W <= 0 || H <= 0) throw std::invalid_argument("empty TIFF page");
    if (channels != 1 && channels != 3 && channels != 4) throw std::invalid_argument("TIFF pages have 1, 3 or 4 channels");
    if (bits != 8 && bits != 16 && bits != 32) throw std::invalid_argument("TIFF samples have 8, 16 or 32 bits");
    const auto spp = static_cast<std::uint16_t>(channels);
    const std::uint16_t photometric = channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    const std::uint16_t sf = bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT;
    SetPageTags(tif, W, H, spp, static_cast<std::uint16_t>(bits), sf, photometric,
                channels == 4 ? EXTRASAMPLE_UNASSALPHA : 0, dpi > 0 ? dpi : 96.0, c, pageNumber, pageCount, meta);
    // TIFFDefaultStripSize with 0 lets libtiff pick rows per strip.
    const std::uint32_t rps = TIFFDefaultStripSize(tif, 0);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rps);
    const std::size_t rowBytes = static_cast<std::size_t>(W) * spp * static_cast<std::size_t>(bits / 8);
    std::vector<std::uint8_t> row(rowBytes);  // libtiff may encode in place
    for (int y = 0; y < H; ++y) {
        // Each row is copied before writing, so the caller's samples stay untouched.
        std::memcpy(row.data(), static_cast<const std::uint8_t*>(samples) + rowBytes * static_cast<std::size_t>(y),
                    rowBytes);
        if (TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
            throw std::runtime_error("cannot write TIFF page: " + error_);
    }
    // Finishing the directory ends this page; the next call starts a new one.
    if (!TIFFWriteDirectory(tif)) throw std::runtime_error("cannot write TIFF page: " + error_);
}

// Writes Z uncompressed pages of one strip each. All directories are written first with their
// strip arrays deferred, then page(z) is called in order 0..Z-1 and each page's samples are
// appended.
void TiffWriter::WriteContiguousPages(int W, int H, int channels, int bits, int Z, const TiffPageMeta& meta,
                                      const std::function<std::vector<std::uint8_t>(int z)>& page)
{
    TIFF* tif = T(tif_);
    if (W <= 0 || H <= 0 || Z <= 0) throw std::invalid_argument("empty TIFF page");
    if (channels != 1 && channels != 3 && channels != 4) throw std::invalid_argument("TIFF pages have 1, 3 or 4 channels");
    if (bits != 8 && bits != 16 && bits != 32) throw std::invalid_argument("TIFF samples have 8, 16 or 32 bits");
    const auto spp = static_cast<std::uint16_t>(channels);
    const std::uint16_t photometric = channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    const std::uint16_t sf = bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT;
    // Exact byte count of one page: W = 4, H = 2, 3 channels of 16 bits gives 48.
    const std::size_t bytes = static_cast<std::size_t>(W) * H * spp * static_cast<std::size_t>(bits / 8);
    // The directories, with their strip arrays left to fill...
    for (int z = 0; z < Z; ++z) {
        SetPageTags(tif, W, H, spp, static_cast<std::uint16_t>(bits), sf, photometric,
                    channels == 4 ? EXTRASAMPLE_UNASSALPHA : 0, 0, TiffCompression::None, z, Z, &meta);
        // One strip per page, so each page's data is a single contiguous block.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(H));
        // Deferring leaves the strip offset and count arrays to be filled later. TIFFWriteCheck
        // prepares the handle for writing before the directory goes out.
        if (!TIFFDeferStrileArrayWriting(tif) || !TIFFWriteCheck(tif, 0, "WriteContiguousPages") ||
            !TIFFWriteDirectory(tif))
            throw std::runtime_error("cannot write TIFF page: " + error_);
    }
    // ...then the samples, appended page after page.
    for (int z = 0; z < Z; ++z) {
        std::vector<std::uint8_t> samples = page(z);
        // A page of any other size is refused before anything is written for it.
        if (samples.size() != bytes) throw std::invalid_argument("TIFF page of the wrong size");
        // Returns to directory z, appends its one strip, then forces the strip arrays into the
        // directory already in the file.
        if (!TIFFSetDirectory(tif, static_cast<tdir_t>(z)) ||
            TIFFWriteEncodedStrip(tif, 0, samples.data(), static_cast<tmsize_t>(bytes)) < 0 ||
            !TIFFForceStrileArrayWriting(tif))
            throw std::runtime_error("cannot write TIFF page: " + error_);
    }
}

// Maps the bitmap format to TIFF tags, reorders BGR pixels to RGB, and writes rows as scanlines
// with 96 dpi.
void TiffWriter::WritePage(const Bitmap& page, int pageNumber, int pageCount, TiffCompression c)
{
    TIFF* tif = T(tif_);
    const int W = page.Width, H = page.Height;
    if (W <= 0 || H <= 0) throw std::invalid_argument("empty TIFF page");
    std::uint16_t spp = 1, bps = 8, photometric = PHOTOMETRIC_MINISBLACK, sf = SAMPLEFORMAT_UINT;
    std::uint16_t extra = 0;
    bool swapBgr = false, drop4th = false;
    switch (page.Format) {
    case PixelFormat::Gray8: break;
    case PixelFormat::Indexed8: photometric = PHOTOMETRIC_PALETTE; break;
    case PixelFormat::Gray16: bps = 16; break;
    case PixelFormat::Gray32Float:
        bps = 32;
        sf = SAMPLEFORMAT_IEEEFP;
        break;
    case PixelFormat::Rgb24:
        spp = 3;
        photometric = PHOTOMETRIC_RGB;
        break;
    case PixelFormat::Bgr24:
        spp = 3;
        photometric = PHOTOMETRIC_RGB;
        swapBgr = true;
        break;
    case PixelFormat::Bgr32:
        spp = 3;
        photometric = PHOTOMETRIC_RGB;
        // Bgr32 has 4-byte source pixels; the fourth byte is dropped.
        swapBgr = drop4th = true;
        break;
    case PixelFormat::Bgra32:
    case PixelFormat::Pbgra32:
        spp = 4;
        photometric = PHOTOMETRIC_RGB;
        swapBgr = true;
        extra = page.Format == PixelFormat::Pbgra32 ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        break;
    case PixelFormat::Rgba64:
        spp = 4;
        bps = 16;
        photometric = PHOTOMETRIC_RGB;
        extra = EXTRASAMPLE_UNASSALPHA;
        break;
    // One-bit indexed bitmaps are refused.
    case PixelFormat::Indexed1: throw std::invalid_argument("1-bit pages are not written");
    }
    SetPageTags(tif, W, H, spp, bps, sf, photometric, extra, 96.0, c, pageNumber, pageCount);
    std::vector<std::uint16_t> map;
    // The colormap always has 256 entries per channel; 8-bit values scale by 257, so 0xFF becomes
    // 65535.
    if (photometric == PHOTOMETRIC_PALETTE) {
        map.assign(3 * 256, 0);
        for (std::size_t i = 0; i < 256; ++i) {
            // Entries past the bitmap's palette are filled with a grey ramp (i, i, i).
            const std::uint32_t col = i < page.Palette.size() ? page.Palette[i] : 0xFF000000u | (i << 16) | (i << 8) | i;
            map[i] = static_cast<std::uint16_t>(((col >> 16) & 0xFF) * 257);
            map[256 + i] = static_cast<std::uint16_t>(((col >> 8) & 0xFF) * 257);
            map[512 + i] = static_cast<std::uint16_t>((col & 0xFF) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    const std::uint32_t rps = TIFFDefaultStripSize(tif, 0);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rps);

    // Bytes of one output row; e.g. W = 10 at 3 samples of 8 bits gives 30.
    const std::size_t rowBytes = static_cast<std::size_t>(W) * spp * bps / 8;
    std::vector<std::uint8_t> row(rowBytes);
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* s = page.Row(y);
        if (swapBgr) {
            // Source pixels are 4 bytes for Bgr32 and the BGRA formats, and 3 for Bgr24.
            const int step = drop4th || spp == 4 ? 4 : 3;
            for (int x = 0; x < W; ++x) {
                std::uint8_t* d = row.data() + static_cast<std::size_t>(x) * spp;
                const std::uint8_t* p = s + static_cast<std::size_t>(x) * step;
                d[0] = p[2];
                d[1] = p[1];
                d[2] = p[0];
                if (spp == 4) d[3] = p[3];
            }
        } else {
            // Other formats are already in TIFF sample order and are copied unchanged.
            std::memcpy(row.data(), s, rowBytes);
        }
        if (TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
            throw std::runtime_error("cannot write TIFF page: " + error_);
    }
    if (!TIFFWriteDirectory(tif)) throw std::runtime_error("cannot write TIFF page: " + error_);
}

void TiffWriter::Close()
{
    if (!tif_) return;
    TIFF* tif = T(tif_);
    // tif_ is cleared before flushing, so the destructor never closes the handle a second time,
    // even when this throws.
    tif_ = nullptr;
    const int ok = TIFFFlush(tif);
    // The handle is closed even when the flush failed; the error is raised afterwards.
    TIFFClose(tif);
    if (!ok) throw std::runtime_error("cannot write TIFF file: " + error_);
}

} // namespace lumen::detail
