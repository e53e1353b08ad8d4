/*
 * Reads TIFF files, single-page or multi-page, into 2D and 3D pixel models and nested vectors, and
 * writes such data back as 8-bit grey, 24-bit colour or 16-bit grey TIFF pages. Each file reader
 * first checks that the name is a regular file, then opens a TiffReader, and calls SetPage before
 * asking for a page's layout, size or pixels. Multi-page reads take page 0's size and layout for
 * the whole stack and stop at the first page that differs. TiffToFDA and TiffMPToF3F decode bands
 * of pages in parallel, and each band after the first opens its own reader. Writers build every
 * page as a Bitmap in memory first; WritePages then puts them into a temporary file that replaces
 * the target only after all pages are written.
 */
#include "lumen/io/images/tiff_io.hpp"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "lumen/arrays/conversions.hpp"
#include "lumen/arrays/display_mapping.hpp"
#include "lumen/io/images/bitmap_io.hpp"
#include "lumen/core/detail/parallel.hpp"
#include "lumen/core/detail/simd.hpp"
#include "lumen/io/detail/regular_file.hpp"
#include "lumen/io/detail/safe_save.hpp"
#include "lumen/io/codecs/detail/tiff_pages.hpp"

namespace lumen {

using detail::TiffDecodeError;
using detail::TiffReader;

namespace {

// A regular file, checked without blocking: a FIFO or a device counts as
// no file.
bool Exists(const std::string& fn) { return detail::IsRegularFile(fn); }

// Opens a file known to exist; one that is not a readable TIFF is a decoding
// error. The name is opened once, as a regular file, and libtiff reads that
// very file: nothing put in its place meanwhile can make the open wait.
std::unique_ptr<TiffReader> OpenExisting(const std::string& fn)
{
    detail::RegularFile file;
    std::unique_ptr<TiffReader> r;
    // The reader is given the path of the file already held open by `file`, not fn itself. A
    // failed open and a null reader both end in the same TiffDecodeError.
    if (file.Open(fn) == detail::FileOpen::Ok) r = TiffReader::OpenFile(file.ReopenPath());
    if (!r) throw TiffDecodeError("cannot open " + fn + " as a TIFF file");
    return r;
}

bool IsColour(PixelFormat f)
{
    return f == PixelFormat::Bgr24 || f == PixelFormat::Rgb24 || f == PixelFormat::Bgr32 ||
           f == PixelFormat::Bgra32 || f == PixelFormat::Pbgra32;
}
bool IsByteGrey(PixelFormat f) { return f == PixelFormat::Indexed8 || f == PixelFormat::Gray8; }
// Bytes per pixel of a colour layout: 3 for the two 24-bit formats and 4 otherwise. The result
// means something only for formats that IsColour accepts.
int ColourStep(PixelFormat f) { return f == PixelFormat::Bgr24 || f == PixelFormat::Rgb24 ? 3 : 4; }

// Reads sample x through memcpy, so the row need not be aligned, and takes the bytes in the
// machine's own order. x counts samples, not pixels: for four-sample pixels the caller passes 4 *
// x + c.
std::uint16_t Sample16(const std::uint8_t* row, int x)
{
    std::uint16_t v;
    std::memcpy(&v, row + 2 * x, 2);
    return v;
}
// The same for 32-bit floats: sample x starts at byte 4 * x.
float SampleF(const std::uint8_t* row, int x)
{
    float v;
    std::memcpy(&v, row + 4 * x, 4);
    return v;
}

// Bytes of an 8-bit page, row by row, into dst.
void CopyBytes(const Bitmap& b, uchar* dst)
{
    // Each destination row is exactly Width bytes, so any stride padding in the bitmap is dropped.
    // dst must hold Width * Height bytes.
    for (int y = 0; y < b.Height; ++y)
        std::memcpy(dst + static_cast<std::size_t>(y) * b.Width, b.Row(y), static_cast<std::size_t>(b.Width));
}

// Colour page into three planes and their mean.
void SplitColour(const Bitmap& b, uchar* R, uchar* G, uchar* B, uchar* M)
{
    // The first three bytes of each pixel fill the three planes, and the step skips any fourth
    // byte. The mean is truncated: 10, 20 and 31 give 61 / 3 = 20.
    const int step = ColourStep(b.Format);
    for (int y = 0; y < b.Height; ++y) {
        const std::uint8_t* s = b.Row(y);
        const std::size_t o = static_cast<std::size_t>(y) * b.Width;
        for (int x = 0; x < b.Width; ++x, s += step) {
            R[o + x] = s[0];
            G[o + x] = s[1];
            B[o + x] = s[2];
            M[o + x] = static_cast<uchar>((s[0] + s[1] + s[2]) / 3);
        }
    }
}

// II mapped to 8 bits over its own range into IR, copied to IG, IB and IM.
void MapIntToPlanes(const F2DTModel<int>& II, F2DTModel<uchar>& IM, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG,
                    F2DTModel<uchar>& IB)
{
    F2ItoF2UC(II, IR, 2147483647.0, -2147483648.0, false, -2147483648.0);
    // All four planes end up as identical copies of IR, so callers can read the grey result from
    // any of them.
    IG = IR;
    IB = IR;
    IM = IR;
}

void ResizePlanes(int W, int H, F2DTModel<uchar>& IM, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG,
                  F2DTModel<uchar>& IB)
{
    // IM and the three colour planes are all sized W x H before callers write through their data
    // pointers.
    Resize(IM, W, H);
    Resize(IR, W, H);
    Resize(IG, W, H);
    Resize(IB, W, H);
}

// Reads pages 0 ... Z-1 of a stack whose page 0 (current in `first`) is
// W x H in layout f. Bands of pages run on several threads, each with its own
// reader of the file; read(reader, z) decodes page z once it is current and
// checked, and returns false when it cannot be presented. The result is the
// page-by-page loop's: false at the first page (in page order) of another
// size or layout or that cannot be presented, the exception of the first
// damaged page rethrown.
template <class Read>
bool ReadStackPages(const std::string& fn, TiffReader& first, int Z, int W, int H, PixelFormat f, Read read)
{
    // The count is kept at 1 or more, so a 0 x 0 page cannot cause a division by zero on the next
    // line.
    const std::int64_t pagePixels = std::max<std::int64_t>(1, static_cast<std::int64_t>(W) * H);
    // The second argument is (1 << 17) / pagePixels, never below 1. For example, 256 x 256 pages
    // give 131072 / 65536 = 2, and pages of 131072 pixels or more give 1.
    const int bands = detail::BandCount(Z, std::max<std::int64_t>(1, (std::int64_t{1} << 17) / pagePixels));
    // There is one slot per band, written only by that band's thread, so no locking is needed. A
    // page of INT_MAX means the band read all of its pages.
    struct Outcome {
        int page = INT_MAX;  // first page not read
        std::exception_ptr error;
    };
    std::vector<Outcome> outcome(static_cast<std::size_t>(bands));
    detail::ParallelBands(Z, bands, [&](int band, std::int64_t z0, std::int64_t z1) {
        Outcome& o = outcome[static_cast<std::size_t>(band)];
        // z is declared outside the try so that the catch can record the page that threw.
        int z = static_cast<int>(z0);
        try {
            std::unique_ptr<TiffReader> own;
            TiffReader* r = &first;
            // Band 0 reuses the caller's reader, which is already on page 0. Later bands open the
            // file afresh, so no two threads share a reader.
            if (band > 0) {
                own = OpenExisting(fn);
                r = own.get();
            }
            for (; z < z1; ++z) {
                // SetPage must come before PageSize, PageLayout and read, because all of them act
                // on the current page.
                r->SetPage(z);
                int w = 0, h = 0;
                r->PageSize(w, h);
                // A mismatch stops only this band. The other bands run their ranges to the end,
                // and the result is decided after all of them return.
                if (w != W || h != H || r->PageLayout() != f || !read(*r, z)) {
                    o.page = z;
                    return;
                }
            }
        } catch (...) {
            o.page = z;
            o.error = std::current_exception();
        }
    });
    // Bands are checked in index order, so the earliest band that stopped decides the result: a
    // stored exception is rethrown, and a plain stop returns false. A later band's exception is
    // then never seen.
    for (const Outcome& o : outcome) {
        if (o.error) std::rethrow_exception(o.error);
        if (o.page != INT_MAX) return false;
    }
    return true;
}

// Widens n 16-bit samples at `samples` into ints at `out`, from the front, a
// vector at a time. The samples may lie in the upper half of the ints' own
// storage (samples == out + n, in bytes out + 2n): each vector of samples is
// loaded before its ints are stored, and those ints end before the next
// samples begin, so no sample is overwritten before it is read.
LUMEN_SIMD_KERNELS_BEGIN
struct Widen16Kernel {
    template <int B>
    LUMEN_SIMD_INLINE static void Run(const std::uint8_t* samples, std::uint8_t* out, std::size_t n)
    {
        using S = simd::Vec<std::uint16_t, B / 2>;
        using I = simd::Vec<std::int32_t, B>;
        constexpr std::size_t L = simd::Lanes<std::int32_t, B>;
        std::size_t i = 0;
        // Worked case with L = 4 and n = 8: the samples occupy bytes 16..31. The first pass loads
        // bytes 16..23 and stores ints at 0..15. The second loads 24..31 and stores at 16..31.
        // Each store lands only on samples that were already loaded.
        for (; i + L <= n; i += L) {
            const S v = simd::Load<S>(samples + 2 * i);
            simd::Store(out + 4 * i, __builtin_convertvector(v, I));
        }
        // The tail goes one sample at a time in the same front-to-back order. Int i ends at byte
        // 4i + 4, which is no later than where sample i + 1 starts (2n + 2i + 2), because i + 1 <=
        // n.
        for (; i < n; ++i) {
            std::uint16_t v;
            std::memcpy(&v, samples + 2 * i, 2);
            // The sample is zero-extended: 65535 becomes the int 65535, never a negative value.
            const int w = v;
            std::memcpy(out + 4 * i, &w, 4);
        }
    }
};
LUMEN_SIMD_KERNELS_END

// 16-bit page z decoded into the upper half of its int plane, then widened in
// place from the front, so that no page buffer is needed.
bool ReadGrey16Into(TiffReader& r, int* plane, int W, int H)
{
    const std::size_t n = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    auto* bytes = reinterpret_cast<std::uint8_t*>(plane);
    // The plane holds 4n bytes. The page's 2n bytes of samples are decoded into its top half, with
    // rows 2 * W bytes apart.
    std::uint8_t* samples = bytes + 2 * n;
    // On a false return the widening is skipped; TiffToFDA then falls back to a full ReadPage of
    // the same page.
    if (!r.ReadPageInto(samples, 2 * static_cast<std::size_t>(W), PixelFormat::Gray16)) return false;
    simd::Dispatch<Widen16Kernel>(static_cast<const std::uint8_t*>(samples), bytes, n);
    return true;
}

} // namespace

// ------------------------------------------------------------------ reading

bool BitmapSourceToFDA(const BitmapSource& bs, F2DTModel<uchar>& IM, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG,
                       F2DTModel<uchar>& IB, F2DTModel<int>& II, F2DTModel<float>& IF, int& Type)
{
    // Negative sizes, and a pixel buffer shorter than Stride * Height bytes, are rejected before
    // any row is read. For example, Stride 12 and Height 5 need at least 60 bytes.
    const int W = bs.Width, H = bs.Height;
    if (W < 0 || H < 0 || bs.Bits.size() < static_cast<std::size_t>(bs.Stride) * static_cast<std::size_t>(H))
        return false;
    // Type tells the caller which planes were filled: 200 for 8-bit grey and 210 for colour. It is
    // 201 for 16-bit and 202 for float, where II or IF also keeps the full-range samples.
    if (IsByteGrey(bs.Format)) {
        ResizePlanes(W, H, IM, IR, IG, IB);
        // Grey bytes are copied once into IR, and the other three planes are copies of it.
        CopyBytes(bs, IR.data);
        IG = IR;
        IB = IR;
        IM = IR;
        Type = 200;
        return true;
    }
    if (IsColour(bs.Format)) {
        ResizePlanes(W, H, IM, IR, IG, IB);
        // Colour pages fill the three channel planes separately, and IM takes the truncated mean
        // of the three.
        SplitColour(bs, IR.data, IG.data, IB.data, IM.data);
        Type = 210;
        return true;
    }
    if (bs.Format == PixelFormat::Gray16) {
        Resize(II, W, H);
        // II keeps the raw samples, from 0 to 65535, and the 8-bit planes are then mapped from it.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) II(y, x) = Sample16(bs.Row(y), x);
        ResizePlanes(W, H, IM, IR, IG, IB);
        MapIntToPlanes(II, IM, IR, IG, IB);
        Type = 201;
        return true;
    }
    if (bs.Format == PixelFormat::Gray32Float) {
        Resize(IF, W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) IF(y, x) = std::trunc(SampleF(bs.Row(y), x));
        ResizePlanes(W, H, IM, IR, IG, IB);
        F2FtoF2UC(IF, IR, 3.4028234663852886e+38, 1.1754943508222875e-38, false, 2.2250738585072014e-308);
        IG = IR;
        IB = IR;
        IM = IR;
        Type = 202;
        return true;
    }
    // Any other pixel format fills nothing, leaves Type unchanged and returns false.
    return false;
}

bool TiffToFDA(const std::string& fn, F2DTModel<uchar>& IM, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG,
               F2DTModel<uchar>& IB, F2DTModel<int>& II, F2DTModel<float>& IF, F3DTModel<uchar>& VolUC,
               F3DTModel<int>& VolI, F3DTModel<float>& VolF, F3DTModel<uchar>& VolUCR, F3DTModel<uchar>& VolUCG,
               F3DTModel<uchar>& VolUCB, int& Type)
{
    // Every std::exception below, whether from opening, page checks or a stack band, becomes a
    // false return.
    try {
        if (!Exists(fn)) return false;
        // A null reader gives a plain false here, not an exception.
        std::unique_ptr<TiffReader> r = TiffReader::OpenFile(fn);
        if (!r) return false;
        const int Z = r->PageCount();
        if (Z < 1) return false;
        r->SetPage(0);
        if (Z == 1) {
            std::optional<Bitmap> page = r->ReadPage();
            if (!page) return false;
            // A single-page 64-bit RGBA page matches none of BitmapSourceToFDA's branches, so its
            // grey level is built here. It is the mean of the first three 16-bit samples of each
            // pixel, with the fourth ignored: 300, 600 and 900 give 600. The sum stays below
            // 196608, so it cannot overflow an int.
            if (page->Format == PixelFormat::Rgba64) {
                const int W = page->Width, H = page->Height;
                Resize(II, W, H);
                for (int y = 0; y < H; ++y) {
                    const std::uint8_t* s = page->Row(y);
                    for (int x = 0; x < W; ++x)
                        II(y, x) = (Sample16(s, 4 * x) + Sample16(s, 4 * x + 1) + Sample16(s, 4 * x + 2)) / 3;
                }
                ResizePlanes(W, H, IM, IR, IG, IB);
                MapIntToPlanes(II, IM, IR, IG, IB);
                Type = 201;
                return true;
            }
            return BitmapSourceToFDA(*page, IM, IR, IG, IB, II, IF, Type);
        }

        // Several pages: page 0 decides layout and size for the whole file.
        const std::optional<PixelFormat> layout = r->PageLayout();
        // If the reader cannot name page 0's layout, the stack read ends with false.
        if (!layout) return false;
        const PixelFormat f = *layout;
        int W = 0, H = 0;
        r->PageSize(W, H);
        const std::size_t plane = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
        // The size check is given four bytes per pixel of every page before any volume is
        // allocated. For example, 512 x 512 pixels over 100 pages give 104857600 bytes.
        r->CheckDecodedSize(static_cast<std::uint64_t>(plane) * static_cast<std::uint64_t>(Z) * 4);
        // Only the volumes for page 0's layout are sized; the others are left as the caller passed
        // them. For colour, VolUC holds the per-pixel mean beside the three channel volumes.
        if (IsByteGrey(f)) {
            Resize(VolUC, W, H, Z);
        } else if (IsColour(f)) {
            Resize(VolUCR, W, H, Z);
            Resize(VolUCG, W, H, Z);
            Resize(VolUCB, W, H, Z);
            Resize(VolUC, W, H, Z);
        } else if (f == PixelFormat::Gray16) {
            Resize(VolI, W, H, Z);
        } else if (f == PixelFormat::Gray32Float) {
            Resize(VolF, W, H, Z);
        } else {
            return false;
        }
        // Each call writes only its own page's slice at plane * z, so bands on different threads
        // never touch the same bytes.
        const bool read = ReadStackPages(fn, *r, Z, W, H, f, [&](TiffReader& pr, int z) {
            const std::size_t o = plane * static_cast<std::size_t>(z);
            // One-sample pages go straight into the volume.
            if (IsByteGrey(f) && pr.ReadPageInto(VolUC.data + o, static_cast<std::size_t>(W), f)) return true;
            if (f == PixelFormat::Gray16 && ReadGrey16Into(pr, VolI.data + o, W, H)) return true;
            if (f == PixelFormat::Gray32Float &&
                pr.ReadPageInto(reinterpret_cast<std::uint8_t*>(VolF.data + o), sizeof(float) * W, f))
                return true;
            // The page is decoded into a Bitmap and copied when the direct read fails, and always
            // for colour. A decoded format other than f stops the stack.
            std::optional<Bitmap> page = pr.ReadPage();
            if (!page || page->Format != f) return false;
            if (IsByteGrey(f)) {
                CopyBytes(*page, VolUC.data + o);
            } else if (IsColour(f)) {
                SplitColour(*page, VolUCR.data + o, VolUCG.data + o, VolUCB.data + o, VolUC.data + o);
            } else if (f == PixelFormat::Gray16) {
                // The 16-bit samples are widened one by one, giving the same values as
                // ReadGrey16Into.
                for (int y = 0; y < H; ++y) {
                    int* d = VolI.data + o + static_cast<std::size_t>(y) * W;
                    const std::uint8_t* s = page->Row(y);
                    for (int x = 0; x < W; ++x) d[x] = Sample16(s, x);
                }
            } else {
                for (int y = 0; y < H; ++y)
                    std::memcpy(VolF.data + o + static_cast<std::size_t>(y) * W, page->Row(y),
                                static_cast<std::size_t>(W) * sizeof(float));
            }
            return true;
        });
        if (!read) return false;
        // Type follows the single-page scheme with 300 in place of 200. The 16-bit and float
        // volumes also get an 8-bit copy in VolUC.
        if (IsByteGrey(f)) {
            Type = 300;
        } else if (IsColour(f)) {
            Type = 310;
        } else if (f == PixelFormat::Gray16) {
            F3ItoF3UC(VolI, VolUC);
            Type = 301;
        } else {
            F3FtoF3UC(VolF, VolUC);
            Type = 302;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Nothing is caught here: an unreadable file or a damaged page throws out of this function. A
// single page, a layout other than 32-bit float, or a mismatched page returns false.
bool TiffMPToF3F(const std::string& fn, F3DTModel<float>& I)
{
    if (!Exists(fn)) return false;
    std::unique_ptr<TiffReader> r = OpenExisting(fn);
    const int Z = r->PageCount();
    if (Z < 2) return false;
    r->SetPage(0);
    if (r->PageLayout() != PixelFormat::Gray32Float) return false;
    int W = 0, H = 0;
    r->PageSize(W, H);
    r->CheckDecodedSize(static_cast<std::uint64_t>(W) * static_cast<std::uint64_t>(H) * static_cast<std::uint64_t>(Z) * 4);
    Resize(I, W, H, Z);
    const std::size_t plane = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    return ReadStackPages(fn, *r, Z, W, H, PixelFormat::Gray32Float, [&](TiffReader& pr, int z) {
        float* d = I.data + plane * static_cast<std::size_t>(z);
        if (pr.ReadPageInto(reinterpret_cast<std::uint8_t*>(d), sizeof(float) * W, PixelFormat::Gray32Float))
            return true;
        // When the direct read fails, the rows are copied from the decoded page instead.
        std::optional<Bitmap> page = pr.ReadPage();
        if (!page) return false;
        for (int y = 0; y < H; ++y)
            std::memcpy(d + static_cast<std::size_t>(y) * W, page->Row(y), static_cast<std::size_t>(W) * sizeof(float));
        return true;
    });
}

// Returns 0 when fn is not a regular file. A file that exists but cannot be opened as TIFF throws
// instead.
int TiffMPGetZ(const std::string& fn)
{
    if (!Exists(fn)) return 0;
    return OpenExisting(fn)->PageCount();
}

// W and H come from page 0 only, and later pages may differ. Returns false when fn is missing; a
// page-less or unreadable file throws.
bool TiffMPGetWHZ(const std::string& fn, int& W, int& H, int& Z)
{
    if (!Exists(fn)) return false;
    std::unique_ptr<TiffReader> r = OpenExisting(fn);
    Z = r->PageCount();
    if (Z < 1) throw TiffDecodeError("TIFF file without pages: " + fn);
    r->SetPage(0);
    r->PageSize(W, H);
    return true;
}

namespace {

// Page k through the PNG re-encoding, as a bitmap loader gives it; throws
// when the page cannot be presented.
Bitmap PageAsBitmap(TiffReader& r, int k)
{
    r.SetPage(k);
    std::optional<Bitmap> b = detail::ReadPageThroughPng(r);
    if (!b) throw TiffDecodeError("TIFF page in a layout that cannot be read");
    return std::move(*b);
}

// The 16-bit samples of the current page when it is 16-bit grey; none for
// another layout.
std::optional<Bitmap> Gray16Page(TiffReader& r, int k)
{
    r.SetPage(k);
    // A layout that is not 16-bit gives a normal nullopt. A page that claims 16-bit but decodes to
    // something else throws.
    if (r.PageLayout() != PixelFormat::Gray16) return std::nullopt;
    std::optional<Bitmap> page = r.ReadPage();
    if (!page || page->Format != PixelFormat::Gray16) throw TiffDecodeError("16-bit TIFF page that cannot be read");
    return page;
}

// Grey values of pages start .. start + count - 1: the samples of a 16-bit
// grey page, the grey level a bitmap loader gives for the others; null when a
// page differs in size from the first.
std::unique_ptr<int[]> GreyPages(TiffReader& r, int start, int count, int& W, int& H)
{
    // The buffer is allocated only after page 0 fixes W and H, and holds count planes of W * H
    // ints back to back.
    std::unique_ptr<int[]> out;
    std::size_t plane = 0;
    for (int k = 0; k < count; ++k) {
        int w = 0, h = 0;
        std::unique_ptr<int[]> grey;
        // 16-bit pages keep their raw samples. Every other layout goes through the PNG path and
        // then BmpToI, which fills in w and h.
        std::optional<Bitmap> sixteen = Gray16Page(r, start + k);
        if (sixteen) {
            w = sixteen->Width;
            h = sixteen->Height;
        } else {
            grey = BmpToI(PageAsBitmap(r, start + k), w, h);
        }
        if (k == 0) {
            W = w;
            H = h;
            plane = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
            // The size check allows one int per pixel per page. For example, 1000 x 1000 pixels
            // over 50 pages give 200000000 bytes.
            r.CheckDecodedSize(static_cast<std::uint64_t>(plane) * static_cast<std::uint64_t>(count) * sizeof(int));
            out.reset(new int[plane * static_cast<std::size_t>(count)]);
        } else if (w != W || h != H) {
            // On a size mismatch the partly filled buffer is freed and null is returned; W and H
            // keep page 0's size.
            return nullptr;
        }
        int* dst = out.get() + plane * static_cast<std::size_t>(k);
        if (sixteen) {
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) dst[static_cast<std::size_t>(y) * W + x] = Sample16(sixteen->Row(y), x);
        } else {
            std::copy_n(grey.get(), plane, dst);
        }
    }
    return out;
}

// A stack of 16-bit grey pages mapped to 8 bits over the range of the whole
// stack, as TiffToFDA maps its volume; empty when a page differs in size or
// layout from page 0.
V3UC Gray16StackTo8Bits(TiffReader& r, int N)
{
    F3DTModel<int> VolI;
    std::size_t plane = 0;
    int W = 0, H = 0;
    for (int k = 0; k < N; ++k) {
        std::optional<Bitmap> page = Gray16Page(r, k);
        // Any page that is not 16-bit grey, including pages after page 0, gives an empty volume.
        if (!page) return V3UC();
        if (k == 0) {
            W = page->Width;
            H = page->Height;
            plane = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
            // The size check counts the int volume plus two more bytes per pixel per page.
            r.CheckDecodedSize(static_cast<std::uint64_t>(plane) * static_cast<std::uint64_t>(N) * (sizeof(int) + 2));
            Resize(VolI, W, H, N);
        } else if (page->Width != W || page->Height != H) {
            return V3UC();
        }
        int* dst = VolI.data + plane * static_cast<std::size_t>(k);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) dst[static_cast<std::size_t>(y) * W + x] = Sample16(page->Row(y), x);
    }
    F3DTModel<uchar> VolUC;
    F3ItoF3UC(VolI, VolUC);
    // The flat 8-bit volume is then copied row by row into N x H x W nested vectors.
    V3UC vol(static_cast<std::size_t>(N), V2UC(static_cast<std::size_t>(H), VUC(static_cast<std::size_t>(W))));
    for (int k = 0; k < N; ++k)
        for (int y = 0; y < H; ++y)
            std::copy_n(VolUC.data + plane * static_cast<std::size_t>(k) + static_cast<std::size_t>(y) * W, W,
                        vol[static_cast<std::size_t>(k)][static_cast<std::size_t>(y)].begin());
    return vol;
}

} // namespace

int TiffMPToV2UC(const std::string& fn, int& number, V2UC& IM, V2UC& IMR, V2UC& IMG, V2UC& IMB)
{
    if (!Exists(fn)) return 0;
    std::unique_ptr<TiffReader> r = OpenExisting(fn);
    const int N = r->PageCount();
    if (N < 1) return 0;
    // number is clamped into 0 .. N - 1 and written back to the caller. With 5 pages, 9 becomes 4
    // and -3 becomes 0.
    if (number >= N) number = N - 1;
    if (number < 0) number = 0;
    r->SetPage(number);
    // The layout is read before PageAsBitmap decodes the page. A 16-bit page makes the result -10
    // instead of the page count, though the planes are still filled.
    const bool sixteen = r->PageLayout() == PixelFormat::Gray16;
    BmpToV2UC(PageAsBitmap(*r, number), IM, IMR, IMG, IMB);
    return sixteen ? -10 : N;
}

// This overload lets a temporary page number be passed; the clamped value is written into the
// temporary and lost.
int TiffMPToV2UC(const std::string& fn, int&& number, V2UC& IM, V2UC& IMR, V2UC& IMG, V2UC& IMB)
{
    return TiffMPToV2UC(fn, number, IM, IMR, IMG, IMB);
}

V3UC TiffMPToV3UC(const std::string& fn)
{
    if (!Exists(fn)) return V3UC();
    std::unique_ptr<TiffReader> r = OpenExisting(fn);
    const int N = r->PageCount();
    // Fewer than two pages gives an empty volume, as does any later size mismatch.
    if (N < 2) return V3UC();
    r->SetPage(0);
    // Only page 0's layout chooses the 16-bit path; that path itself rejects a stack whose later
    // pages are not 16-bit.
    if (r->PageLayout() == PixelFormat::Gray16) return Gray16StackTo8Bits(*r, N);
    V3UC vol;
    vol.reserve(static_cast<std::size_t>(N));
    for (int k = 0; k < N; ++k) {
        V2UC IM, IR, IG, IB;
        // Only the grey plane IM of each page is kept; the colour planes are discarded.
        BmpToV2UC(PageAsBitmap(*r, k), IM, IR, IG, IB);
        // The size check runs once, after page 0 is decoded, at one byte per pixel per page.
        if (k == 0) r->CheckDecodedSize(static_cast<std::uint64_t>(GetW(IM)) * IM.size() * static_cast<std::uint64_t>(N));
        // Each page must match page 0's row count and first-row length.
        if (k > 0 && (IM.size() != vol[0].size() || (!IM.empty() && IM[0].size() != vol[0][0].size())))
            return V3UC();
        vol.push_back(std::move(IM));
    }
    return vol;
}

std::unique_ptr<int[]> TiffMPToI(const std::string& fn, int& W, int& H, int& Z)
{
    if (!Exists(fn)) return nullptr;
    std::unique_ptr<TiffReader> r = OpenExisting(fn);
    const int N = r->PageCount();
    // Z is set only after the two-page check, and it stays N even when GreyPages returns null.
    if (N < 2) return nullptr;
    Z = N;
    return GreyPages(*r, 0, N, W, H);
}

std::unique_ptr<int[]> TiffMPToI(const std::string& fn, int& W, int& H, int& Z, int nbimstart, int nbim)
{
    if (!Exists(fn)) return nullptr;
    std::unique_ptr<TiffReader> r = OpenExisting(fn);
    const int N = r->PageCount();
    Z = N;
    if (N < 2) return nullptr;
    // The sum is widened to long long so that nbimstart + nbim cannot overflow an int. A window
    // that runs past the end slides back: with N = 10, start 8 and count 5, pages 5..9 are read.
    // With start 0 and count 20 the start would become -10, so the whole file is read instead.
    if (static_cast<long long>(nbimstart) + nbim > N) nbimstart = N - nbim;
    if (nbimstart < 0) {
        nbimstart = 0;
        nbim = N;
    }
    if (nbim <= 0) return nullptr;  // an empty window reads nothing
    std::unique_ptr<int[]> out = GreyPages(*r, nbimstart, nbim, W, H);
    // Z reports the window's page count only when the read succeeds; otherwise it stays N.
    if (out) Z = nbim;
    return out;
}

V2I TiffToV2I(const std::string& fn)
{
    if (!Exists(fn)) return V2I();
    std::unique_ptr<TiffReader> r = OpenExisting(fn);
    // Only page 0 is read, and only when it is 16-bit grey. Any other layout, or a page that
    // cannot be decoded, gives an empty result.
    if (r->PageCount() < 1) return V2I();
    r->SetPage(0);
    if (r->PageLayout() != PixelFormat::Gray16) return V2I();
    std::optional<Bitmap> page = r->ReadPage();
    if (!page) return V2I();
    V2I out(static_cast<std::size_t>(page->Height), VI(static_cast<std::size_t>(page->Width)));
    for (int y = 0; y < page->Height; ++y)
        for (int x = 0; x < page->Width; ++x) out[y][x] = Sample16(page->Row(y), x);
    return out;
}

V2D TiffToV2D(const std::string& fn)
{
    if (!Exists(fn)) return V2D();
    std::unique_ptr<TiffReader> r = OpenExisting(fn);
    if (r->PageCount() < 1) return V2D();
    r->SetPage(0);
    if (r->PageLayout() != PixelFormat::Gray32Float) return V2D();
    std::optional<Bitmap> page = r->ReadPage();
    if (!page) return V2D();
    V2D out(static_cast<std::size_t>(page->Height), VD(static_cast<std::size_t>(page->Width)));
    for (int y = 0; y < page->Height; ++y)
        for (int x = 0; x < page->Width; ++x) {
            // Negative samples, including -infinity, become 0. +infinity is the only float above
            // the largest finite float, and it is lowered to that value. NaN fails both tests and
            // passes through unchanged.
            double v = SampleF(page->Row(y), x);
            if (v < 0) v = 0;
            if (v > 3.4028234663852886e+38) v = 3.4028234663852886e+38;
            out[y][x] = v;
        }
    return out;
}

// ------------------------------------------------------------------ writing

namespace {

// Sizes arrive as int64 so that the fields of either model type can be checked. Every extent must
// be positive and fit in an int, because Bitmap and the page loops take ints.
bool ValidSize(std::int64_t W, std::int64_t H, std::int64_t Z = 1)
{
    return W > 0 && H > 0 && Z > 0 && W <= INT_MAX && H <= INT_MAX && Z <= INT_MAX;
}

Bitmap Gray8Page(const uchar* src, int W, int H)
{
    // Rows are copied one at a time through Row(y), so a bitmap whose rows are padded beyond W
    // bytes still gets the right layout.
    Bitmap b(W, H, PixelFormat::Gray8);
    for (int y = 0; y < H; ++y) std::memcpy(b.Row(y), src + static_cast<std::size_t>(y) * W, static_cast<std::size_t>(W));
    return b;
}

// Low 16 bits of each int, read as unsigned.
std::uint16_t Low16(int v) { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu); }

Bitmap Gray16Page(const int* src, int W, int H)
{
    Bitmap b(W, H, PixelFormat::Gray16);
    for (int y = 0; y < H; ++y) {
        std::uint8_t* d = b.Row(y);
        for (int x = 0; x < W; ++x) {
            // Each int keeps only its low 16 bits: 70000 is written as 4464 and -1 as 65535. The
            // samples are stored in the machine's byte order.
            const std::uint16_t v = Low16(src[static_cast<std::size_t>(y) * W + x]);
            std::memcpy(d + 2 * x, &v, 2);
        }
    }
    return b;
}

// Writes the pages, built beforehand, into a temporary file beside fn that
// then replaces it; any failure leaves the old file untouched. BigTIFF when
// the pixel data alone would pass the 4 GiB offsets of classic TIFF.
bool WritePages(const std::string& fn, const std::vector<Bitmap>& pages)
{
    // With no pages, no file is created or touched.
    if (pages.empty()) return false;
    std::uint64_t total = 0;
    // total is the pixel bytes of all pages. 0xF0000000 bytes is 3.75 GiB, so BigTIFF is requested
    // 256 MiB before the 4 GiB mark.
    for (const Bitmap& p : pages) total += p.Bits.size();
    detail::SafeSave save;  // declared first: the writer closes before the temporary goes
    if (!save.Begin(fn, detail::SaveMode::Replace))
        throw std::system_error(errno, std::generic_category(), "cannot create TIFF file " + fn);
    {
        // The writer lives in this block, so it is closed and destroyed before Commit moves the
        // temporary file into place.
        std::unique_ptr<detail::TiffWriter> w = detail::TiffWriter::Create(save.TempPath(), total > 0xF0000000ull);
        const int n = static_cast<int>(pages.size());
        // Each page is passed its index and the total page count.
        for (int k = 0; k < n; ++k) w->WritePage(pages[static_cast<std::size_t>(k)], k, n);
        w->Close();
    }
    // A failed Begin or Commit throws std::system_error carrying errno. Only the colour F2UCToTif
    // turns that into false; the other writers let it escape.
    if (!save.Commit()) throw std::system_error(errno, std::generic_category(), "cannot write TIFF file " + fn);
    return true;
}

} // namespace

bool F2UCToTif(const F2DTModel<uchar>& I, const std::string& fn)
{
    if (!ValidSize(I.W, I.H)) return false;
    std::vector<Bitmap> pages;
    pages.push_back(Gray8Page(I.data, I.W, I.H));
    return WritePages(fn, pages);
}

bool F2UCToTif(const F2DTModel<uchar>& TR, const F2DTModel<uchar>& TG, const F2DTModel<uchar>& TB,
               const std::string& fn)
{
    try {
        std::vector<Bitmap> pages;
        // F2UCToBmp builds the colour page, and any exception from it or from writing becomes
        // false here.
        pages.push_back(F2UCToBmp(TR, TG, TB));
        return WritePages(fn, pages);
    } catch (const std::exception&) {
        return false;
    }
}

bool F2IToTif(const F2DTModel<int>& I, const std::string& fn)
{
    if (!ValidSize(I.W, I.H)) return false;
    std::vector<Bitmap> pages;
    pages.push_back(Gray16Page(I.data, I.W, I.H));
    return WritePages(fn, pages);
}

bool F2FToTif(const F2DTModel<float>& I, const std::string& fn)
{
    if (!ValidSize(I.W, I.H)) return false;
    F2DTModel<int> R;
    // The float image is converted to ints by F2FtoF2I_2 and written as 16-bit grey, so only the
    // low 16 bits of each converted value survive.
    F2FtoF2I_2(I, R);
    return F2IToTif(R, fn);
}

bool F3UCToTif(const F3DTModel<uchar>& I, const std::string& fn)
{
    if (!ValidSize(I.W, I.H, I.Z)) return false;
    const int W = static_cast<int>(I.W), H = static_cast<int>(I.H);
    const std::size_t plane = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    std::vector<Bitmap> pages;
    // Slice z starts plane * z elements into the volume, and each slice becomes one Gray8 page.
    for (std::int64_t z = 0; z < I.Z; ++z) pages.push_back(Gray8Page(I.data + plane * z, W, H));
    return WritePages(fn, pages);
}

bool F3UCToTif(const F3DTModel<uchar>& IR, const F3DTModel<uchar>& IG, const F3DTModel<uchar>& IB,
               const std::string& fn)
{
    if (!ValidSize(IR.W, IR.H, IR.Z)) return false;
    // All three channel volumes must share IR's dimensions, or nothing is written.
    if (IG.W != IR.W || IG.H != IR.H || IG.Z != IR.Z || IB.W != IR.W || IB.H != IR.H || IB.Z != IR.Z) return false;
    const int W = static_cast<int>(IR.W), H = static_cast<int>(IR.H);
    const std::size_t plane = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    std::vector<Bitmap> pages;
    for (std::int64_t z = 0; z < IR.Z; ++z) {
        Bitmap b(W, H, PixelFormat::Rgb24);
        const std::size_t o = plane * static_cast<std::size_t>(z);
        for (int y = 0; y < H; ++y) {
            std::uint8_t* d = b.Row(y);
            // Pixels are interleaved as three bytes each, taken from IR, IG and IB in that order
            // to match Rgb24.
            for (int x = 0; x < W; ++x, d += 3) {
                const std::size_t i = o + static_cast<std::size_t>(y) * W + x;
                d[0] = IR.data[i];
                d[1] = IG.data[i];
                d[2] = IB.data[i];
            }
        }
        pages.push_back(std::move(b));
    }
    return WritePages(fn, pages);
}

bool F3IToTif(const F3DTModel<int>& I, const std::string& fn)
{
    if (!ValidSize(I.W, I.H, I.Z)) return false;
    const int W = static_cast<int>(I.W), H = static_cast<int>(I.H);
    const std::size_t plane = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    std::vector<Bitmap> pages;
    // This uses the same per-slice layout as the 8-bit stack, and Gray16Page cuts each slice's
    // values to 16 bits.
    for (std::int64_t z = 0; z < I.Z; ++z) pages.push_back(Gray16Page(I.data + plane * z, W, H));
    return WritePages(fn, pages);
}

bool F3FToTif(const F3DTModel<float>& I, const std::string& fn)
{
    if (!ValidSize(I.W, I.H, I.Z)) return false;
    F3DTModel<int> R;
    // The float volume is converted to ints by F3FtoF3I and then written as a 16-bit grey stack.
    F3FtoF3I(I, R);
    return F3IToTif(R, fn);
}

bool V3UCToTiffMP(const V3UC& I, const std::string& fn)
{
    // The size comes from GetW and GetH. V2UCToBmp receives the same grey plane as all three of
    // its channel arguments.
    const int W = GetW(I), H = GetH(I);
    if (I.empty() || W <= 0 || H <= 0) return false;
    std::vector<Bitmap> pages;
    for (const V2UC& plane : I) pages.push_back(V2UCToBmp(plane, plane, plane));
    return WritePages(fn, pages);
}

bool V2IToTiff16bits(const V2I& I, const std::string& fn)
{
    const std::size_t H = I.size();
    if (H == 0 || H > INT_MAX) return false;
    // The width is taken from the first row. Longer rows are cut to it, and any shorter row
    // rejects the image.
    const std::size_t W = I[0].size();
    if (W == 0 || W > INT_MAX) return false;
    for (const VI& row : I)
        if (row.size() < W) return false;  // ragged rows cannot be read as an image
    Bitmap b(static_cast<int>(W), static_cast<int>(H), PixelFormat::Gray16);
    for (std::size_t y = 0; y < H; ++y) {
        std::uint8_t* d = b.Row(static_cast<int>(y));
        for (std::size_t x = 0; x < W; ++x) {
            const std::uint16_t v = Low16(I[y][x]);
            std::memcpy(d + 2 * x, &v, 2);
        }
    }
    std::vector<Bitmap> pages;
    pages.push_back(std::move(b));
    return WritePages(fn, pages);
}

} // namespace lumen
