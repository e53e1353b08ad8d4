// BMP files, read and written by hand.
//
// Read: 1-, 4- and 8-bit indexed, 16-, 24- and 32-bit, bottom-up and
// top-down rows, BI_RGB and BI_BITFIELDS (also the alpha form), with the
// OS/2 core header and the Windows headers up to version 5. 1-bit files stay
// Indexed1, 4-bit files are widened to Indexed8, 16-bit files become Bgr24
// (Bgra32 with an alpha mask), 24-bit Bgr24, 32-bit BI_RGB Bgr32 and 32-bit
// bitfields Bgra32 when they carry an alpha mask, else Bgr32.
// Written: Indexed1, Indexed8 and Gray8 (with a palette), Bgr24, and the
// 32-bit layouts as 32-bit BI_RGB.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "lumen/io/codecs/detail/image_codecs.hpp"

namespace lumen::detail {
namespace {

// These read little-endian fields byte by byte, so host order does not matter. The caller must
// have 2 or 4 bytes available at p.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// The bits are reinterpreted as signed, so a negative height in the header comes through as
// negative.
std::int32_t I32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

bool BmpMatches(const std::uint8_t* data, std::size_t size)
{
    return size >= 2 && data[0] == 'B' && data[1] == 'M';
}

// One colour channel described by a bit mask, scaled to 8 bits.
struct MaskChannel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;  // largest value after shifting

    // Example: mask 0x7C00 gives shift 10 and max 31.
    explicit MaskChannel(std::uint32_t m) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    std::uint8_t Get(std::uint32_t v) const
    {
        // An all-zero mask yields 0 for that channel.
        if (!max) return 0;
        const std::uint64_t c = (v & mask) >> shift;
        // The field is scaled so its largest value maps to 255; with max 31, a field of 16 gives
        // 16*255/31 = 131. The 64-bit product cannot overflow even for a 32-bit-wide mask.
        return static_cast<std::uint8_t>(c * 255u / max);
    }
};

enum : std::uint32_t { kBiRgb = 0, kBiBitfields = 3, kBiAlphaBitfields = 6 };

std::optional<Bitmap> BmpDecode(const std::uint8_t* data, std::size_t size)
{
    // 14 bytes of file header plus the smallest, 12-byte core header.
    if (size < 14 + 12 || !BmpMatches(data, size)) return std::nullopt;
    const std::uint32_t offBits = U32(data + 10);
    const std::uint32_t hdrSize = U32(data + 14);
    // Since size is at least 26 here, size - 14 cannot wrap.
    if (hdrSize < 12 || hdrSize > size - 14) return std::nullopt;
    const std::uint8_t* h = data + 14;

    std::int64_t W = 0, H = 0;
    int bpp = 0;
    std::uint32_t compression = kBiRgb, clrUsed = 0;
    // Any header shorter than 40 bytes is taken as the OS/2 core header, and only its exact size
    // of 12 is accepted.
    const bool core = hdrSize < 40;
    if (core) {
        if (hdrSize != 12) return std::nullopt;
        // The core header holds 16-bit unsigned sizes. The longer headers hold signed 32-bit width
        // and height at offsets 4 and 8, the bit count at 14, the compression at 16 and the
        // palette count at 32.
        W = U16(h + 4);
        H = U16(h + 6);
        bpp = U16(h + 10);
    } else {
        W = I32(h + 4);
        H = I32(h + 8);
        bpp = U16(h + 14);
        compression = U32(h + 16);
        clrUsed = U32(h + 32);
    }
    bool topDown = false;
    // A negative height marks top-down rows.
    if (H < 0) {
        topDown = true;
        H = -H;
    }
    // The 2^24 cap keeps W and H within int and keeps the 64-bit row and size products far from
    // overflow.
    if (W <= 0 || H <= 0 || W > 1 << 24 || H > 1 << 24) return std::nullopt;

    // Channel masks.
    std::uint32_t masks[4] = {0, 0, 0, 0};
    std::size_t afterHeader = 14 + hdrSize;
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
        if (bpp != 16 && bpp != 32) return std::nullopt;
        const int n = compression == kBiAlphaBitfields ? 4 : 3;
        // Headers long enough carry the masks themselves from offset 40. Shorter ones are followed
        // by 12 or 16 bytes of masks, and afterHeader then moves past those bytes.
        if (hdrSize >= 40 + 4u * n) {
            for (int i = 0; i < n; ++i) masks[i] = U32(h + 40 + 4 * i);
            // A header of at least 56 bytes supplies an alpha mask at offset 52, even under plain
            // BI_BITFIELDS.
            if (hdrSize >= 56) masks[3] = U32(h + 52);
        } else {
            if (size - afterHeader < 4u * n) return std::nullopt;
            for (int i = 0; i < n; ++i) masks[i] = U32(data + afterHeader + 4 * i);
            afterHeader += 4u * n;
        }
    } else if (compression != kBiRgb) {
        return std::nullopt;  // run-length and embedded JPEG/PNG are not read
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return std::nullopt;

    // Palette.
    std::vector<std::uint32_t> palette;
    if (bpp <= 8) {
        const std::uint32_t full = 1u << bpp;
        // A count of 0 or one above 2^bpp means a full palette.
        std::uint32_t n = (clrUsed == 0 || clrUsed > full) ? full : clrUsed;
        const std::size_t entry = core ? 3 : 4;
        // Files that stop their palette early at the pixel offset keep the entries present.
        std::size_t avail = offBits > afterHeader ? (std::min<std::size_t>(offBits, size) - afterHeader) / entry : 0;
        n = static_cast<std::uint32_t>(std::min<std::size_t>(n, avail));
        palette.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* e = data + afterHeader + entry * i;
            // Entries are stored blue, green, red. They become opaque 0xFFRRGGBB values, and the
            // fourth byte of a 4-byte entry is ignored.
            palette[i] = 0xFF000000u | (std::uint32_t(e[2]) << 16) | (std::uint32_t(e[1]) << 8) | e[0];
        }
    }

    // Pixel rows.
    const std::int64_t rowBytes = (W * bpp + 31) / 32 * 4;
    // Rows are padded to 4 bytes: W = 5 at 24 bits gives (120+31)/32*4 = 16 bytes, and all H of
    // them must fit after offBits.
    if (offBits > size) return std::nullopt;
    if (rowBytes * H > static_cast<std::int64_t>(size - offBits)) return std::nullopt;
    const std::uint8_t* pix = data + offBits;
    // Bottom-up files store the last image row first.
    auto srcRow = [&](std::int64_t y) { return pix + rowBytes * (topDown ? y : H - 1 - y); };

    const int w = static_cast<int>(W), hgt = static_cast<int>(H);
    if (bpp == 1 || bpp == 8) {
        Bitmap b(w, hgt, bpp == 1 ? PixelFormat::Indexed1 : PixelFormat::Indexed8);
        b.Palette = std::move(palette);
        // Unpadded bytes per row: W = 10 at 1 bit gives 2.
        const std::size_t n = static_cast<std::size_t>((W * bpp + 7) / 8);
        for (int y = 0; y < hgt; ++y) std::memcpy(b.Row(y), srcRow(y), n);
        if (bpp == 1 && (W & 7)) {  // clear the bits past the last pixel
            // With W & 7 = 2, keep is 0xC0, which keeps the two bits of the last two pixels.
            const std::uint8_t keep = static_cast<std::uint8_t>(0xFF << (8 - (W & 7)));
            for (int y = 0; y < hgt; ++y) b.Row(y)[n - 1] &= keep;
        }
        return b;
    }
    if (bpp == 4) {
        Bitmap b(w, hgt, PixelFormat::Indexed8);
        b.Palette = std::move(palette);
        for (int y = 0; y < hgt; ++y) {
            const std::uint8_t* s = srcRow(y);
            std::uint8_t* d = b.Row(y);
            // The high nibble holds the even-numbered pixel.
            for (int x = 0; x < w; ++x) d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
        }
        return b;
    }
    if (bpp == 24) {
        Bitmap b(w, hgt, PixelFormat::Bgr24);
        for (int y = 0; y < hgt; ++y) std::memcpy(b.Row(y), srcRow(y), static_cast<std::size_t>(w) * 3);
        return b;
    }
    if (bpp == 32 && compression == kBiRgb) {
        Bitmap b(w, hgt, PixelFormat::Bgr32);
        for (int y = 0; y < hgt; ++y) std::memcpy(b.Row(y), srcRow(y), static_cast<std::size_t>(w) * 4);
        return b;
    }
    // A 16-bit BI_RGB file uses five bits per channel, with the top bit unused.
    if (compression == kBiRgb) {  // 16-bit 5-5-5
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
        masks[3] = 0;
    }
    const MaskChannel r(masks[0]), g(masks[1]), bl(masks[2]), a(masks[3]);
    const bool alpha = masks[3] != 0;
    Bitmap b(w, hgt, alpha ? PixelFormat::Bgra32 : (bpp == 32 ? PixelFormat::Bgr32 : PixelFormat::Bgr24));
    // Bgr24 output advances 3 bytes per pixel; the 4-byte layouts advance 4.
    const int step = alpha || bpp == 32 ? 4 : 3;
    for (int y = 0; y < hgt; ++y) {
        const std::uint8_t* s = srcRow(y);
        std::uint8_t* d = b.Row(y);
        for (int x = 0; x < w; ++x, d += step) {
            const std::uint32_t v = bpp == 16 ? U16(s + 2 * x) : U32(s + 4 * x);
            d[0] = bl.Get(v);
            d[1] = g.Get(v);
            d[2] = r.Get(v);
            // Without an alpha mask, the fourth byte of a 32-bit result is set to 0.
            if (step == 4) d[3] = alpha ? a.Get(v) : 0;
        }
    }
    return b;
}

void Put16(std::vector<std::uint8_t>& o, std::uint32_t v)
{
    o.push_back(static_cast<std::uint8_t>(v));
    o.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& o, std::uint32_t v)
{
    Put16(o, v & 0xFFFF);
    Put16(o, v >> 16);
}

bool BmpEncode(const Bitmap& bmp, std::vector<std::uint8_t>& out)
{
    int bpp = 0;
    std::vector<std::uint32_t> palette;
    switch (bmp.Format) {
    case PixelFormat::Indexed1:
        bpp = 1;
        // The palette is padded to two entries with opaque black; when the bitmap has no palette
        // at all, index 1 becomes white.
        palette = bmp.Palette;
        palette.resize(2, 0xFF000000u);
        if (bmp.Palette.empty()) palette[1] = 0xFFFFFFFFu;
        break;
    case PixelFormat::Indexed8:
        bpp = 8;
        palette = bmp.Palette.empty() ? GrayPalette256() : bmp.Palette;
        // 8-bit indices reach only 256 entries, so any beyond that are dropped.
        if (palette.size() > 256) palette.resize(256);
        break;
    case PixelFormat::Gray8:
        bpp = 8;
        palette = GrayPalette256();
        break;
    case PixelFormat::Bgr24: bpp = 24; break;
    case PixelFormat::Bgr32:
    case PixelFormat::Bgra32:
    // All three 32-bit layouts are written as BI_RGB with their bytes copied as they are.
    case PixelFormat::Pbgra32: bpp = 32; break;
    default: return false;
    }
    if (bmp.Width <= 0 || bmp.Height <= 0) return false;
    // Example: 10 pixels at 24 bits give srcBytes 30 and rowBytes 32; the 2 padding bytes are
    // written as zeros.
    const std::int64_t rowBytes = (static_cast<std::int64_t>(bmp.Width) * bpp + 31) / 32 * 4;
    const std::int64_t srcBytes = (static_cast<std::int64_t>(bmp.Width) * bpp + 7) / 8;
    // The source must hold Height full strides, each covering at least one unpadded row.
    if (bmp.Stride < srcBytes || static_cast<std::int64_t>(bmp.Bits.size()) < std::int64_t(bmp.Stride) * bmp.Height)
        return false;
    const std::int64_t offBits = 14 + 40 + 4 * static_cast<std::int64_t>(palette.size());
    const std::int64_t fileSize = offBits + rowBytes * bmp.Height;
    // The file size field is 32 bits wide.
    if (fileSize > 0xFFFFFFFFll) return false;

    out.reserve(out.size() + static_cast<std::size_t>(fileSize));
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<std::uint32_t>(fileSize));
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(offBits));
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(bmp.Width));
    // A positive height declares bottom-up rows, which is why the loop below starts at the last
    // row.
    Put32(out, static_cast<std::uint32_t>(bmp.Height));  // bottom-up
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bpp));
    Put32(out, kBiRgb);
    Put32(out, static_cast<std::uint32_t>(rowBytes * bmp.Height));
    Put32(out, 3780);  // 96 dots per inch
    Put32(out, 3780);
    // The palette count, followed by a "colours important" count of 0.
    Put32(out, static_cast<std::uint32_t>(palette.size()));
    Put32(out, 0);
    for (std::uint32_t c : palette) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c >> 16));
        // Each entry is written blue, green, red, and a zero byte.
        out.push_back(0);
    }
    for (int y = bmp.Height - 1; y >= 0; --y) {
        const std::uint8_t* s = bmp.Row(y);
        const std::size_t start = out.size();
        out.insert(out.end(), s, s + srcBytes);
        if (bpp == 1 && (bmp.Width & 7))
            out[start + static_cast<std::size_t>(srcBytes) - 1] &= static_cast<std::uint8_t>(0xFF << (8 - (bmp.Width & 7)));
        // Zero bytes pad the row out to its 4-byte boundary.
        out.resize(start + static_cast<std::size_t>(rowBytes), 0);
    }
    return true;
}

} // namespace

const ImageCodec& BmpCodec()
{
    // A function-local static, built once on the first call and shared by every later call.
    static const ImageCodec codec{"BMP", BmpMatches, BmpDecode, BmpEncode};
    return codec;
}

} // namespace lumen::detail
