/*
 * Converts between Bitmap rows and 8-bit planes. The readers first resize their planes to the
 * bitmap's size and check that Bits holds Stride * Height bytes. They then copy each pixel's three
 * bytes, or an Indexed8 pixel's index, into the planes and derive a grey plane. The writers check
 * that the planes agree in size and fall back to a black 1 x 1 Bgr24 bitmap otherwise. The
 * three-plane F2DTModel forms return Pbgra32 through ToPbgra32, the one-plane form returns
 * Indexed8 with the grey palette, and the nested-vector forms return Bgr24.
 */
#include "lumen/arrays/bitmap_planes.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "lumen/arrays/detail/bitmap_pixels.hpp"

namespace lumen {

namespace {

using detail::ColourStep;
using detail::Mean3;
using detail::SameSize;
using detail::WellFormed;

// Clears exactly W * H elements, so the plane must have been resized first.
void FillZero(F2DTModel<uchar>& A)
{
    std::fill_n(A.data, static_cast<std::size_t>(A.W) * static_cast<std::size_t>(A.H), uchar(0));
}

// The writers' fallback; the constructor zeroes the three bytes, so the pixel is black.
Bitmap Black1x1() { return Bitmap(1, 1, PixelFormat::Bgr24); }

// Copy of a 24-bit bitmap in 32-bit premultiplied form, alpha 255.
Bitmap ToPbgra32(const Bitmap& src)
{
    // The source is read at 3 bytes per pixel; with alpha 255, premultiplying leaves the colour
    // bytes unchanged.
    Bitmap out(src.Width, src.Height, PixelFormat::Pbgra32);
    for (int y = 0; y < src.Height; ++y) {
        const std::uint8_t* s = src.Row(y);
        std::uint8_t* d = out.Row(y);
        for (int x = 0; x < src.Width; ++x) {
            d[4 * x] = s[3 * x];
            d[4 * x + 1] = s[3 * x + 1];
            d[4 * x + 2] = s[3 * x + 2];
            d[4 * x + 3] = 255;
        }
    }
    return out;
}

} // namespace

// ------------------------------------------------------------------ planes of a bitmap

bool BmpToF2UC(const Bitmap& bmp, F2DTModel<uchar>& IM, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG,
               F2DTModel<uchar>& IB)
{
    // All four planes are resized before any check, so even the failure path returns W x H planes,
    // which are zeroed below.
    const int W = bmp.Width, H = bmp.Height;
    Resize(IR, W, H);
    Resize(IG, W, H);
    Resize(IB, W, H);
    Resize(IM, W, H);
    // The bytes the rows need, taken in 64 bits; a zero width or height makes it 0, which counts
    // as empty.
    const std::int64_t n = static_cast<std::int64_t>(bmp.Stride) * H;
    const int step = ColourStep(bmp.Format);
    // Fails for an empty bitmap, for Bits shorter than the rows need, or for a layout with no
    // ColourStep step. Indexed8 is the exception and is read one byte per pixel below.
    if (n <= 0 || static_cast<std::int64_t>(bmp.Bits.size()) < n ||
        (step == 0 && bmp.Format != PixelFormat::Indexed8)) {
        FillZero(IR);
        FillZero(IG);
        FillZero(IB);
        FillZero(IM);
        return false;
    }
    // The index itself becomes the grey level in every plane; the palette is never read.
    if (bmp.Format == PixelFormat::Indexed8) {
        for (int y = 0; y < H; ++y) {
            const std::uint8_t* s = bmp.Row(y);
            for (int x = 0; x < W; ++x) IR(y, x) = IG(y, x) = IB(y, x) = IM(y, x) = s[x];
        }
        return true;
    }
    bool colour = false;
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* s = bmp.Row(y);
        for (int x = 0; x < W; ++x, s += step) {
            IR(y, x) = s[0];
            IG(y, x) = s[1];
            IB(y, x) = s[2];
            colour |= s[0] != s[1] || s[0] != s[2];
        }
    }
    const std::size_t count = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    // When no pixel's bytes differ, IR already holds each pixel's common byte, so it is copied
    // instead of averaged.
    if (colour) {
        for (std::size_t i = 0; i < count; ++i) IM.data[i] = Mean3(IR.data[i], IG.data[i], IB.data[i]);
    } else {
        std::copy_n(IR.data, count, IM.data);
    }
    return colour;
}

bool BmpToF2UC(const Bitmap& bmp, F2DTModel<uchar>& IM)
{
    // Scratch colour planes, dropped on return.
    F2DTModel<uchar> IR, IG, IB;
    return BmpToF2UC(bmp, IM, IR, IG, IB);
}

bool BmpToV2UC(const Bitmap& bmp, V2UC& IM, V2UC& IR, V2UC& IG, V2UC& IB)
{
    const int W = bmp.Width, H = bmp.Height;
    Resize(IM, W, H);
    Resize(IR, W, H);
    Resize(IG, W, H);
    Resize(IB, W, H);
    // Unlike the F2DTModel form, short Bits is not an error here: the colour planes stay as
    // resized and only the grey plane is recomputed.
    const bool enough = static_cast<std::int64_t>(bmp.Bits.size()) >= static_cast<std::int64_t>(bmp.Stride) * H;
    // Pbgra32 is forced to step 0, so premultiplied pixels are never read as colour.
    const int step = bmp.Format == PixelFormat::Pbgra32 ? 0 : ColourStep(bmp.Format);
    if (enough && bmp.Format == PixelFormat::Indexed8) {
        for (int y = 0; y < H; ++y) {
            const std::uint8_t* s = bmp.Row(y);
            for (int x = 0; x < W; ++x) IR[y][x] = IG[y][x] = IB[y][x] = IM[y][x] = s[x];
        }
        return true;
    }
    if (enough && step) {
        for (int y = 0; y < H; ++y) {
            const std::uint8_t* s = bmp.Row(y);
            for (int x = 0; x < W; ++x, s += step) {
                IR[y][x] = s[0];
                IG[y][x] = s[1];
                IB[y][x] = s[2];
            }
        }
    }
    // Runs in every case except Indexed8 and averages whatever the colour planes hold, including
    // contents kept by the resize.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) IM[y][x] = Mean3(IR[y][x], IG[y][x], IB[y][x]);
    return true;
}

namespace {

// Grey value of every pixel, row by row: the colour mean or the index; 0 for
// other layouts.
template <class T>
std::unique_ptr<T[]> GreyArray(const Bitmap& bmp, int& W, int& H)
{
    // W and H are set before any check, so callers get the size even when every value is 0.
    W = bmp.Width;
    H = bmp.Height;
    const std::size_t n = static_cast<std::size_t>(std::max(W, 0)) * static_cast<std::size_t>(std::max(H, 0));
    // The trailing () value-initialises the array, so pixels that are not read stay 0.
    std::unique_ptr<T[]> out(new T[n]());
    const bool enough = static_cast<std::int64_t>(bmp.Bits.size()) >= static_cast<std::int64_t>(bmp.Stride) * H;
    if (!enough) return out;
    const int step = bmp.Format == PixelFormat::Pbgra32 ? 0 : ColourStep(bmp.Format);
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* s = bmp.Row(y);
        T* d = out.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(W);
        if (step) {
            // The sum is taken in int, so it cannot overflow: bytes 10, 20 and 31 give 61 / 3 =
            // 20.
            for (int x = 0; x < W; ++x, s += step) d[x] = static_cast<T>((s[0] + s[1] + s[2]) / 3);
        } else if (bmp.Format == PixelFormat::Indexed8) {
            // Indexed8 rows give their indices; any other layout leaves the row at 0.
            for (int x = 0; x < W; ++x) d[x] = static_cast<T>(s[x]);
        }
    }
    return out;
}

} // namespace

std::unique_ptr<int[]> BmpToI(const Bitmap& bmp, int& W, int& H) { return GreyArray<int>(bmp, W, H); }

std::unique_ptr<uchar[]> BmpToUC(const Bitmap& bmp, int& W, int& H) { return GreyArray<uchar>(bmp, W, H); }

// ------------------------------------------------------------------ bitmaps of planes

Bitmap F2UCToBmp(const F2DTModel<uchar>& TR, const F2DTModel<uchar>& TG, const F2DTModel<uchar>& TB)
{
    if (!SameSize(TR, TG) || !SameSize(TR, TB) || TR.W <= 0 || TR.H <= 0) return Black1x1();
    Bitmap b(TR.W, TR.H, PixelFormat::Bgr24);
    for (int y = 0; y < TR.H; ++y) {
        std::uint8_t* d = b.Row(y);
        for (int x = 0; x < TR.W; ++x, d += 3) {
            d[0] = TR(y, x);
            d[1] = TG(y, x);
            d[2] = TB(y, x);
        }
    }
    // Built as Bgr24 and then widened, so the caller gets an opaque Pbgra32 bitmap.
    return ToPbgra32(b);
}

Bitmap F2UCToBmp(const F2DTModel<uchar>& TR)
{
    // An empty plane still gives a valid indexed bitmap: its zeroed pixel is index 0, which is
    // black in the grey palette.
    if (TR.W <= 0 || TR.H <= 0) {
        Bitmap one(1, 1, PixelFormat::Indexed8);
        GetBmpGrayScalePalette(one.Palette);
        return one;
    }
    Bitmap b(TR.W, TR.H, PixelFormat::Indexed8);
    // Copies W bytes per row; the stride can be longer (W = 5 gives 8), and the padding stays 0.
    for (int y = 0; y < TR.H; ++y) std::copy_n(TR.data + static_cast<std::size_t>(y) * TR.W, TR.W, b.Row(y));
    GetBmpGrayScalePalette(b.Palette);
    return b;
}

std::vector<std::uint32_t>& GetBmpGrayScalePalette(std::vector<std::uint32_t>& pal)
{
    pal = GrayPalette256();
    return pal;
}

std::vector<std::uint32_t> GetBmpGrayScalePalette(std::vector<std::uint32_t>&& pal)
{
    GetBmpGrayScalePalette(pal);
    // The filled vector is moved out, leaving the argument moved-from.
    return std::move(pal);
}

Bitmap F2UCToBmpWithCompose(Bitmap& bmp, const F2DTModel<uchar>& TR, const F2DTModel<uchar>& TG,
                            const F2DTModel<uchar>& TB, int compose)
{
    // A size mismatch, a non-Bgr24 bitmap or short Bits returns the fallback before bmp is
    // touched.
    if (!SameSize(TR, TG) || !SameSize(TR, TB) || TR.W != bmp.Width || TR.H != bmp.Height ||
        bmp.Format != PixelFormat::Bgr24 ||
        static_cast<std::int64_t>(bmp.Bits.size()) < static_cast<std::int64_t>(bmp.Stride) * bmp.Height)
        return Black1x1();
    compose = std::clamp(compose, 0, 255);
    const int keep = 255 - compose;
    for (int y = 0; y < bmp.Height; ++y) {
        std::uint8_t* d = bmp.Row(y);
        for (int x = 0; x < bmp.Width; ++x, d += 3) {
            // For example, byte 200, plane 100 and compose 64 give (200 * 191 + 100 * 64) / 255 =
            // 44600 / 255 = 174. The sum never exceeds 255 * 255, so the quotient fits a byte.
            d[0] = static_cast<std::uint8_t>((d[0] * keep + TR(y, x) * compose) / 255);
            d[1] = static_cast<std::uint8_t>((d[1] * keep + TG(y, x) * compose) / 255);
            d[2] = static_cast<std::uint8_t>((d[2] * keep + TB(y, x) * compose) / 255);
        }
    }
    // bmp keeps the blended Bgr24 bytes; the returned bitmap is a Pbgra32 copy of it.
    return ToPbgra32(bmp);
}

Bitmap F2UCToBmpWithCompose(Bitmap&& bmp, const F2DTModel<uchar>& TR, const F2DTModel<uchar>& TG,
                            const F2DTModel<uchar>& TB, int compose)
{
    // Inside the function the named rvalue is an lvalue, so this calls the in-place form on the
    // caller's temporary.
    return F2UCToBmpWithCompose(bmp, TR, TG, TB, compose);
}

Bitmap V2UCToBmp(const V2UC& TR, const V2UC& TG, const V2UC& TB)
{
    const std::size_t H = TR.size();
    if (H == 0 || TG.size() != H || TB.size() != H) return Black1x1();
    const std::size_t W = TR[0].size();
    if (W == 0 || TG[0].size() != W || TB[0].size() != W) return Black1x1();
    if (!WellFormed(TR, W) || !WellFormed(TG, W) || !WellFormed(TB, W)) return Black1x1();
    // Keeps the int casts of W and H in range; the constructor can still throw when the resulting
    // stride exceeds INT_MAX.
    if (W > 0x3FFFFFFF || H > 0x7FFFFFFF) return Black1x1();
    Bitmap b(static_cast<int>(W), static_cast<int>(H), PixelFormat::Bgr24);
    for (std::size_t y = 0; y < H; ++y) {
        std::uint8_t* d = b.Row(static_cast<int>(y));
        for (std::size_t x = 0; x < W; ++x, d += 3) {
            d[0] = TR[y][x];
            d[1] = TG[y][x];
            d[2] = TB[y][x];
        }
    }
    return b;
}

// Passing the same plane three times makes each pixel's three bytes equal.
Bitmap V2UCToBmp(const V2UC& TR) { return V2UCToBmp(TR, TR, TR); }

} // namespace lumen
