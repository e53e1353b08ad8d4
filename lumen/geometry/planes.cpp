/*
 * Extracts two-dimensional planes from volumes stored slice by slice, with voxel (z, y, x) at (z *
 * H + y) * W + x, and warps 8-bit images. The three placed extractors turn a plane into an extent
 * and an element stride per output axis plus a starting offset, and hand them to PlacedPlane,
 * which scales and places the plane in blocks on several threads. The natural-size extractors copy
 * or gather 8-bit planes directly. The mirrors and parallax warps read a copy of the input when
 * the output is the same object, since the output is resized and written while the source is still
 * read.
 */
#include "lumen/geometry/planes.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lumen/core/detail/parallel.hpp"

namespace lumen {

namespace {

using i64 = std::int64_t;

// One placed plane: output (j, i) reads In.data[base + row[j] + col[i]] where
// row and col are the element offsets of the truncated positions sy, sx along
// the vertical and horizontal axes, or -1 when outside. The output is written
// in square blocks so that planes across the volume's storage order (the Y
// and X planes) still read whole cache lines.
template <class T>
void PlacedPlane(const F3DTModel<T>& In, F2DTModel<T>& Out, bool empty, int Wn, int Hn, int X, int Y, int Eh, int Ev,
                 i64 base, i64 strideH, i64 strideV)
{
    const int Wo = Out.W, Ho = Out.H;
    // A scaled size of 0 or less becomes the output's size; when that is also 0 or less, the
    // return below comes before any division.
    if (Wn <= 0) Wn = Wo;
    if (Hn <= 0) Hn = Ho;
    if (Wo <= 0 || Ho <= 0) return;
    T* out = Out.data;
    // A volume with a zero dimension gives an all-zero output, and no offsets are computed.
    if (empty) {
        std::fill(out, out + static_cast<i64>(Wo) * Ho, T{});
        return;
    }
    std::vector<i64> col(static_cast<std::size_t>(Wo)), row(static_cast<std::size_t>(Ho));
    for (int i = 0; i < Wo; ++i) {
        // Example: Eh = 100, Wn = 200, X = 10 gives sx = 0 for i = 9, 10 and 11, and sx = 1 for i
        // = 12. At i = 9 the product -100 truncates to 0, so that column is covered; at i = 8 the
        // product -200 gives -1, so it is not.
        const i64 sx = (static_cast<i64>(Eh) * (static_cast<i64>(i) - X)) / Wn;
        // Offsets are stored rather than indices, so the inner loop indexes with a single addition
        // whatever the axis stride.
        col[i] = (sx >= 0 && sx < Eh) ? sx * strideH : -1;
    }
    for (int j = 0; j < Ho; ++j) {
        const i64 sy = (static_cast<i64>(Ev) * (static_cast<i64>(j) - Y)) / Hn;
        row[j] = (sy >= 0 && sy < Ev) ? sy * strideV : -1;
    }
    // base is the element offset of the chosen plane's first voxel.
    const T* src = In.data + base;
    constexpr int B = 64;
    // Bands of block rows run on several threads.
    const i64 blockRows = (Ho + B - 1) / B;
    // The grain is 2^16 divided by the pixels in one row of blocks, with a minimum of 1. For
    // example, Wo = 512 gives 65536 / (512 * 64) = 2 rows of blocks.
    detail::ParallelFor(blockRows, std::max<i64>(1, (i64{1} << 16) / (static_cast<i64>(Wo) * B)), [&](i64 kb, i64 ke) {
    // kb and ke count rows of blocks; the end is clamped to Ho so the last partial block stops at
    // the image edge.
    for (int jb = static_cast<int>(kb) * B; jb < std::min<i64>(Ho, ke * B); jb += B) {
        const int je = std::min(Ho, jb + B);
        for (int ib = 0; ib < Wo; ib += B) {
            const int ie = std::min(Wo, ib + B);
            for (int j = jb; j < je; ++j) {
                T* o = out + static_cast<i64>(j) * Wo;
                const i64 r = row[j];
                // An uncovered source row zeroes only this block's span, because the other blocks
                // of the row write their own spans.
                if (r < 0) {
                    std::fill(o + ib, o + ie, T{});
                    continue;
                }
                const T* s = src + r;
                for (int i = ib; i < ie; ++i) o[i] = col[i] >= 0 ? s[col[i]] : T{};
            }
        }
    }
    });
}

// Callers reach this only after the empty check, so n is at least 1 and the result lies in 0..n-1.
int ClampIndex(int v, int n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }

struct Dims {
    int W, H, D;
    bool empty() const { return W <= 0 || H <= 0 || D <= 0; }
};

template <class T>
Dims DimsOf(const F3DTModel<T>& V)
{
    return {V.GetW(), V.GetH(), V.GetZ()};
}

F2DTModel<uchar> NewImage(int W, int H)
{
    F2DTModel<uchar> R;
    Resize(R, W, H);
    return R;
}

// The band end (k * (e - s)) / n + s of the parallax warps.
inline i64 BandEnd(i64 k, int s, int e, int n) { return (k * (static_cast<i64>(e) - s)) / n + s; }

// A plane of an empty volume is all zeros: true when R was filled so.
bool ZeroIfEmpty(const Dims& d, F2DTModel<uchar>& R)
{
    // The fill covers R's own size, which the callers have set from the volume's dimensions
    // clamped at 0.
    if (!d.empty()) return false;
    std::fill(R.data, R.data + static_cast<i64>(R.W) * R.H, uchar(0));
    return true;
}

// The image to read when the result may be the image itself: then a copy of it.
const F2DTModel<uchar>* Unaliased(const F2DTModel<uchar>& I, const F2DTModel<uchar>& R, F2DTModel<uchar>& copy)
{
    if (&I != &R) return &I;
    copy = I;
    return &copy;
}

} // namespace

template <PlaneElement T>
bool GetZPlane(const F3DTModel<T>& In, F2DTModel<T>& Out, int Z, int Wn, int Hn, int X, int Y)
{
    const Dims d = DimsOf(In);
    const int z = d.empty() ? 0 : ClampIndex(Z, d.D);
    // In a Z plane, x runs along rows (stride 1) and y runs down (stride W); base skips z whole
    // slices.
    PlacedPlane(In, Out, d.empty(), Wn, Hn, X, Y, d.W, d.H, static_cast<i64>(z) * d.H * d.W, 1, d.W);
    return true;
}

template <PlaneElement T>
bool GetYPlane(const F3DTModel<T>& In, F2DTModel<T>& Out, int Z, int Wn, int Hn, int X, int Y)
{
    const Dims d = DimsOf(In);
    const int y = d.empty() ? 0 : ClampIndex(Z, d.H);
    // The plane index Z selects y. Columns step through slices (stride H * W) and rows step
    // through x (stride 1), so the output is transposed relative to GetYPlane(V, Ypos).
    PlacedPlane(In, Out, d.empty(), Wn, Hn, X, Y, d.D, d.W, static_cast<i64>(y) * d.W, static_cast<i64>(d.H) * d.W, 1);
    return true;
}

template <PlaneElement T>
bool GetXPlane(const F3DTModel<T>& In, F2DTModel<T>& Out, int Z, int Wn, int Hn, int X, int Y)
{
    const Dims d = DimsOf(In);
    const int x = d.empty() ? 0 : ClampIndex(Z, d.W);
    // The plane index Z selects x. Columns step through y (stride W) and rows step through slices
    // (stride H * W); base is x itself.
    PlacedPlane(In, Out, d.empty(), Wn, Hn, X, Y, d.H, d.D, x, d.W, static_cast<i64>(d.H) * d.W);
    return true;
}

F2DTModel<uchar> GetZPlane(const F3DTModel<uchar>& V, int Zpos)
{
    const Dims d = DimsOf(V);
    F2DTModel<uchar> R = NewImage(std::max(d.W, 0), std::max(d.H, 0));
    const i64 n = static_cast<i64>(R.W) * R.H;
    if (ZeroIfEmpty(d, R)) return R;
    const int z = ClampIndex(Zpos, d.D);
    // A Z slice is contiguous in storage, so a single copy of W * H bytes fills R.
    std::memcpy(R.data, V.data + static_cast<i64>(d.W) * d.H * z, static_cast<std::size_t>(n));
    return R;
}

F2DTModel<uchar> GetZPlane(const F3DTModel<uchar>& V, int Zpos, int fact)
{
    const Dims d = DimsOf(V);
    if (fact < 1) fact = 1;
    // Example: W = 10 and fact = 3 give Wr = 3, sampling columns 0, 3 and 6. W = 2 and fact = 4
    // give Wr = 1, sampling column 0 only.
    const int Wr = std::max(1, d.W / fact), Hr = std::max(1, d.H / fact);
    F2DTModel<uchar> R = NewImage(Wr, Hr);
    if (ZeroIfEmpty(d, R)) return R;
    const int z = ClampIndex(Zpos, d.D);
    for (int j = 0; j < Hr; ++j) {
        // This points at source row j * fact of slice z; rows and columns skipped by the reduction
        // are never read.
        const uchar* s = V.data + (static_cast<i64>(z) * d.H + static_cast<i64>(j) * fact) * d.W;
        uchar* o = R.data + static_cast<i64>(j) * Wr;
        for (int i = 0; i < Wr; ++i) o[i] = s[static_cast<i64>(i) * fact];
    }
    return R;
}

F2DTModel<uchar> GetYPlane(const F3DTModel<uchar>& V, int Ypos)
{
    const Dims d = DimsOf(V);
    F2DTModel<uchar> R = NewImage(std::max(d.W, 0), std::max(d.D, 0));
    if (ZeroIfEmpty(d, R)) return R;
    const int y = ClampIndex(Ypos, d.H);
    // Output row z is row y of slice z, which is W contiguous bytes.
    for (int z = 0; z < d.D; ++z)
        std::memcpy(R.data + static_cast<i64>(z) * d.W, V.data + (static_cast<i64>(z) * d.H + y) * d.W,
                    static_cast<std::size_t>(d.W));
    return R;
}

F2DTModel<uchar> GetXPlane(const F3DTModel<uchar>& V, int Xpos)
{
    const Dims d = DimsOf(V);
    F2DTModel<uchar> R = NewImage(std::max(d.D, 0), std::max(d.H, 0));
    if (ZeroIfEmpty(d, R)) return R;
    const int x = ClampIndex(Xpos, d.W);
    for (int y = 0; y < d.H; ++y) {
        uchar* o = R.data + static_cast<i64>(y) * d.D;
        // This gathers one byte from each slice with a stride of H * W.
        for (int z = 0; z < d.D; ++z) o[z] = V.data[(static_cast<i64>(z) * d.H + y) * d.W + x];
    }
    return R;
}

void Flip90(const F2DTModel<uchar>& I, F2DTModel<uchar>& R)
{
    F2DTModel<uchar> copy;
    const F2DTModel<uchar>* src = Unaliased(I, R, copy);
    const int W = src->W, H = src->H;
    // The result is H wide and W high; its rows come from the source's columns.
    Resize(R, H, W);
    for (int r = 0; r < W; ++r)
        for (int c = 0; c < H; ++c) R.data[static_cast<i64>(r) * H + c] = src->data[static_cast<i64>(c) * W + r];
}

void Flipm90(const F2DTModel<uchar>& I, F2DTModel<uchar>& R)
{
    F2DTModel<uchar> copy;
    const F2DTModel<uchar>* src = Unaliased(I, R, copy);
    const int W = src->W, H = src->H;
    Resize(R, H, W);
    for (int r = 0; r < W; ++r)
        for (int c = 0; c < H; ++c)
            R.data[static_cast<i64>(r) * H + c] = src->data[static_cast<i64>(H - 1 - c) * W + (W - 1 - r)];
}

namespace {

// Shared body of the three image warps: bands along x per row (when useX)
// and along y per column (when useY).
bool Paralaxe(const F2DTModel<uchar>& I, F2DTModel<uchar>& Out, bool useX, int x0, int x1, int x2, int x3, bool useY,
              int y0, int y1, int y2, int y3)
{
    F2DTModel<uchar> copy;
    const F2DTModel<uchar>* src = &I;
    if (&I == &Out) {
        copy = I;
        src = &copy;
    }
    const int W = src->W, H = src->H;
    Resize(Out, W, H);
    // An empty image is only resized, and no band is computed.
    if (W <= 0 || H <= 0) return true;
    std::vector<i64> ay(static_cast<std::size_t>(W)), by(static_cast<std::size_t>(W));
    if (useY)
        for (int i = 0; i < W; ++i) {
            // The column bands depend only on i, so they are computed once here rather than per
            // pixel.
            ay[i] = BandEnd(i, y0, y2, W);
            by[i] = BandEnd(i, y1, y3, W);
        }
    const uchar* in = src->data;
    for (int j = 0; j < H; ++j) {
        // Example: W = H = 100, x0 = 0, x1 = 100, x2 = 20, x3 = 80, j = 50 gives ax = 10 and bx =
        // 90. Column i = 50 then samples sx = 100 * 40 / 80 = 50; column i = 9 gives -100 / 80 =
        // -1, which is outside the source.
        const i64 ax = useX ? BandEnd(j, x0, x2, H) : 0, bx = useX ? BandEnd(j, x1, x3, H) : 0;
        uchar* o = Out.data + static_cast<i64>(j) * W;
        for (int i = 0; i < W; ++i) {
            i64 sx = i, sy = j;
            // A band of zero width maps every column of the row to the single source column ax.
            if (useX) sx = bx != ax ? (static_cast<i64>(W) * (i - ax)) / (bx - ax) : ax;
            if (useY) {
                if (useX)
                    sy = by[i] != ay[i] ? ((j - ay[i]) * static_cast<i64>(H)) / (by[i] - ay[i]) : ay[i];
                else
                    sy = by[i] != ay[i] ? (static_cast<i64>(H) * (j - ay[i])) / (by[i] - ay[i]) : ay[i];
            }
            // Source points outside the image give 0, so every pixel of Out is written.
            o[i] = (sx >= 0 && sx < W && sy >= 0 && sy < H) ? in[sy * W + sx] : uchar(0);
        }
    }
    return true;
}

} // namespace

bool ParalaxeX(const F2DTModel<uchar>& I, F2DTModel<uchar>& Out, int x0, int x1, int x2, int x3)
{
    return Paralaxe(I, Out, true, x0, x1, x2, x3, false, 0, 0, 0, 0);
}

bool ParalaxeY(const F2DTModel<uchar>& I, F2DTModel<uchar>& Out, int y0, int y1, int y2, int y3)
{
    return Paralaxe(I, Out, false, 0, 0, 0, 0, true, y0, y1, y2, y3);
}

bool ParalaxeXY(const F2DTModel<uchar>& I, F2DTModel<uchar>& Out, int x0, int x1, int x2, int x3, int y0, int y1,
                int y2, int y3)
{
    return Paralaxe(I, Out, true, x0, x1, x2, x3, true, y0, y1, y2, y3);
}

bool ParalaxeXY(int x, int y, int& xf, int& yf, int W, int H, int x0, int x1, int x2, int x3, int y0, int y1, int y2,
                int y3)
{
    // Any int arguments are accepted: products are formed in 128 bits and the
    // results reduced to int, so nothing overflows.
    using i128 = __int128;
    // This uses the image form's band formulas, with the roles of x and y as in Paralaxe: the row
    // band comes from y over H, and the column band from x over W.
    const i128 ax = H != 0 ? ((i128(x2) - x0) * y) / H + x0 : i128(x0);
    const i128 bx = H != 0 ? ((i128(x3) - x1) * y) / H + x1 : i128(x1);
    const i128 ay = W != 0 ? ((i128(y2) - y0) * x) / W + y0 : i128(y0);
    const i128 by = W != 0 ? ((i128(y3) - y1) * x) / W + y1 : i128(y1);
    xf = static_cast<int>(bx != ax ? ((x - ax) * W) / (bx - ax) : ax);
    yf = static_cast<int>(by != ay ? ((y - ay) * H) / (by - ay) : ay);
    return true;
}

// These explicit instantiations pair with the header's extern declarations, so other translation
// units use these definitions instead of instantiating their own.
template bool GetZPlane<uchar>(const F3DTModel<uchar>&, F2DTModel<uchar>&, int, int, int, int, int);
template bool GetZPlane<int>(const F3DTModel<int>&, F2DTModel<int>&, int, int, int, int, int);
template bool GetZPlane<float>(const F3DTModel<float>&, F2DTModel<float>&, int, int, int, int, int);
template bool GetZPlane<double>(const F3DTModel<double>&, F2DTModel<double>&, int, int, int, int, int);
template bool GetZPlane<CompX>(const F3DTModel<CompX>&, F2DTModel<CompX>&, int, int, int, int, int);
template bool GetYPlane<uchar>(const F3DTModel<uchar>&, F2DTModel<uchar>&, int, int, int, int, int);
template bool GetYPlane<int>(const F3DTModel<int>&, F2DTModel<int>&, int, int, int, int, int);
template bool GetYPlane<float>(const F3DTModel<float>&, F2DTModel<float>&, int, int, int, int, int);
template bool GetYPlane<double>(const F3DTModel<double>&, F2DTModel<double>&, int, int, int, int, int);
template bool GetYPlane<CompX>(const F3DTModel<CompX>&, F2DTModel<CompX>&, int, int, int, int, int);
template bool GetXPlane<uchar>(const F3DTModel<uchar>&, F2DTModel<uchar>&, int, int, int, int, int);
template bool GetXPlane<int>(const F3DTModel<int>&, F2DTModel<int>&, int, int, int, int, int);
template bool GetXPlane<float>(const F3DTModel<float>&, F2DTModel<float>&, int, int, int, int, int);
template bool GetXPlane<double>(const F3DTModel<double>&, F2DTModel<double>&, int, int, int, int, int);
template bool GetXPlane<CompX>(const F3DTModel<CompX>&, F2DTModel<CompX>&, int, int, int, int, int);

} // namespace lumen
