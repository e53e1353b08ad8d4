/*
 * Marks outlines in 8-bit masks and label images, and inverts 8-bit images. Each operation builds
 * a fresh output with FreshLike and fills it with one neighbourhood pass. LinearPass walks flat
 * indices with a fixed offset list. CoordinatePass walks clamped 3 x 3 x 3 boxes. Two predicates
 * steer either pass: centre decides which pixels may be marked, and hit tests a neighbour j
 * against the centre i, so the first neighbour that hits makes the pixel 255. The result is then
 * moved into R.
 */
#include "lumen/filters/contours.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace lumen {

namespace {

using i64 = std::int64_t;

// Fresh output planes of the input's size. The result is built in a separate
// record and moved into R at the end, so that R may even be the input.
F2DTModel<uchar> FreshLike(const F2DTModel<uchar>& I)
{
    F2DTModel<uchar> r;
    Resize(r, I.W, I.H);
    return r;
}
F2DTModel<uchar> FreshLike(const F2DTModel<int>& I)
{
    F2DTModel<uchar> r;
    Resize(r, I.W, I.H);
    return r;
}
template <class T>
F3DTModel<uchar> FreshLike(const F3DTModel<T>& I)
{
    F3DTModel<uchar> r;
    Resize(r, I.W, I.H, I.Z);
    return r;
}

// W is widened before the multiply, so the 2-D counts form W*H in 64 bits.
i64 Count(const F2DTModel<uchar>& I) { return static_cast<i64>(I.W) * I.H; }
i64 Count(const F2DTModel<int>& I) { return static_cast<i64>(I.W) * I.H; }
template <class T>
i64 Count(const F3DTModel<T>& I) { return I.W * I.H * I.Z; }

// Linear-index neighbourhood. r[i] = 255 when centre(i) holds and hit(i, j)
// holds for at least one j = i + o with 0 <= j < N, else 0. Between `lo` and
// `hi` every neighbour index is inside the array, so the bounds tests are
// skipped there.
template <std::size_t K, class Centre, class Hit>
void LinearPass(i64 first, i64 last, i64 N, const std::array<i64, K>& off, uchar* r, Centre centre, Hit hit)
{
    const i64 minOff = *std::min_element(off.begin(), off.end());
    const i64 maxOff = *std::max_element(off.begin(), off.end());
    // Indices in [lo, hi) have every neighbour inside [0, N). For example, with W = 10, N = 100
    // and the 8 offsets (min -11, max 11), lo = 11 and hi = 89, so i = 88 reaches at most index
    // 99.
    const i64 lo = -minOff;
    const i64 hi = N - maxOff;
    for (i64 i = first; i < last; ++i) {
        uchar v = 0;
        if (centre(i)) {
            if (i >= lo && i < hi) {
                for (const i64 o : off)
                    if (hit(i, i + o)) {
                        v = 255;
                        break;
                    }
            } else {
                // Near the two ends each neighbour is bounds-tested on its linear index alone, so
                // a neighbourhood may wrap onto the previous or next row but never leaves the
                // array.
                for (const i64 o : off) {
                    const i64 j = i + o;
                    if (j >= 0 && j < N && hit(i, j)) {
                        v = 255;
                        break;
                    }
                }
            }
        }
        // Every index in [first, last) is written, with 0 when centre fails, so callers need not
        // clear that range.
        r[i] = v;
    }
}

std::array<i64, 8> Offsets8(i64 W) { return {-W - 1, -W, -W + 1, -1, 1, W - 1, W, W + 1}; }

std::array<i64, 26> Offsets26(i64 W, i64 H)
{
    std::array<i64, 26> off{};
    std::size_t k = 0;
    // The offsets are listed plane by plane and row by row, skipping the centre, which fills
    // exactly the 26 slots. The order only decides which hit is found first, not the result.
    for (i64 dz = -1; dz <= 1; ++dz)
        for (i64 dy = -1; dy <= 1; ++dy)
            for (i64 dx = -1; dx <= 1; ++dx)
                if (dz != 0 || dy != 0 || dx != 0) off[k++] = dz * W * H + dy * W + dx;
    return off;
}

// Coordinate neighbourhood of a W x H x Z block (Z = 1 for an image): the
// neighbours of (z, y, x) are the positions of the surrounding 3 x 3 x 3 box
// that lie inside the block, the centre excluded.
template <class Centre, class Hit>
void CoordinatePass(i64 W, i64 H, i64 Z, uchar* r, Centre centre, Hit hit)
{
    for (i64 z = 0; z < Z; ++z) {
        // Neighbour ranges are clamped to the block, so edge pixels have fewer neighbours (a
        // corner of a 2-D image has 3) and the edge never acts as background.
        const i64 z0 = std::max<i64>(z - 1, 0), z1 = std::min<i64>(z + 1, Z - 1);
        for (i64 y = 0; y < H; ++y) {
            const i64 y0 = std::max<i64>(y - 1, 0), y1 = std::min<i64>(y + 1, H - 1);
            for (i64 x = 0; x < W; ++x) {
                const i64 x0 = std::max<i64>(x - 1, 0), x1 = std::min<i64>(x + 1, W - 1);
                const i64 i = (z * H + y) * W + x;
                uchar v = 0;
                if (centre(i)) {
                    // The v == 0 tests end the outer loops once the innermost loop has found a
                    // hit.
                    for (i64 zz = z0; zz <= z1 && v == 0; ++zz)
                        for (i64 yy = y0; yy <= y1 && v == 0; ++yy) {
                            const i64 row = (zz * H + yy) * W;
                            for (i64 xx = x0; xx <= x1; ++xx) {
                                const i64 j = row + xx;
                                // The clamped box contains the centre itself, so it is excluded
                                // here.
                                if (j != i && hit(i, j)) {
                                    v = 255;
                                    break;
                                }
                            }
                        }
                }
                r[i] = v;
            }
        }
    }
}

} // namespace

bool Inv(const F2DTModel<uchar>& I, F2DTModel<uchar>& R)
{
    F2DTModel<uchar> r = FreshLike(I);
    const i64 N = Count(I);
    // The result stays in 0..255; for example, 200 becomes 55.
    for (i64 i = 0; i < N; ++i) r.data[i] = static_cast<uchar>(255 - I.data[i]);
    R = std::move(r);
    return true;
}

bool Contour(const F2DTModel<uchar>& I, F2DTModel<uchar>& R)
{
    F2DTModel<uchar> r = FreshLike(I);
    const uchar* d = I.data;
    const i64 N = Count(I);
    LinearPass(0, N, N, Offsets8(I.W), r.data, [d](i64 i) { return d[i] != 0; },
               [d](i64, i64 j) { return d[j] == 0; });
    R = std::move(r);
    return true;
}

bool Contour(const F3DTModel<uchar>& I, F3DTModel<uchar>& R)
{
    F3DTModel<uchar> r = FreshLike(I);
    const uchar* d = I.data;
    CoordinatePass(I.W, I.H, I.Z, r.data, [d](i64 i) { return d[i] != 0; },
                   [d](i64, i64 j) { return d[j] == 0; });
    R = std::move(r);
    return true;
}

bool ContourPerioXY(const F3DTModel<uchar>& I, F3DTModel<uchar>& R)
{
    F3DTModel<uchar> r = FreshLike(I);
    const uchar* d = I.data;
    const i64 N = Count(I);
    // Because each offset carries dz*W*H, neighbours reach across row and plane ends, and only
    // indices outside [0, N) are dropped.
    LinearPass(0, N, N, Offsets26(I.W, I.H), r.data, [d](i64 i) { return d[i] != 0; },
               [d](i64, i64 j) { return d[j] == 0; });
    R = std::move(r);
    return true;
}

bool Contour(const F2DTModel<int>& I, F2DTModel<uchar>& R, bool fat)
{
    F2DTModel<uchar> r = FreshLike(I);
    const int* d = I.data;
    const i64 N = Count(I);
    // Every pixel is a candidate, label 0 included, unlike the 3-D label version below.
    const auto all = [](i64) { return true; };
    // In the thin mode, where labels 2 and 5 touch, the pixel of 2 is marked through its neighbour
    // 5, while the pixel of 5 gets nothing from that 2.
    if (fat)
        LinearPass(0, N, N, Offsets8(I.W), r.data, all, [d](i64 i, i64 j) { return d[j] != d[i]; });
    else
        LinearPass(0, N, N, Offsets8(I.W), r.data, all, [d](i64 i, i64 j) { return d[j] > d[i]; });
    R = std::move(r);
    return true;
}

bool Contour(const F3DTModel<int>& I, F3DTModel<uchar>& R, bool fat)
{
    F3DTModel<uchar> r = FreshLike(I);
    const int* d = I.data;
    // Voxels of label 0 are never marked, but they still take part as neighbours in the hit test.
    const auto labelled = [d](i64 i) { return d[i] != 0; };
    if (fat)
        CoordinatePass(I.W, I.H, I.Z, r.data, labelled, [d](i64 i, i64 j) { return d[j] != d[i]; });
    else
        CoordinatePass(I.W, I.H, I.Z, r.data, labelled, [d](i64 i, i64 j) { return d[j] > d[i]; });
    R = std::move(r);
    return true;
}

bool GetContour(const F2DTModel<uchar>& I, F2DTModel<uchar>& R)
{
    F2DTModel<uchar> r = FreshLike(I);
    const uchar* d = I.data;
    const i64 W = I.W;
    const i64 N = Count(I);
    // The output is cleared first because LinearPass below writes only indices W .. N-W-1, so rows
    // 0 and H-1 keep this 0.
    std::fill(r.data, r.data + N, uchar(0));
    if (I.H > 2) {
        // Here first = W and last = N - W equal lo and hi for these offsets, so every index takes
        // the unchecked branch. For example, W = 5 and H = 4 cover i = 5..14.
        const std::array<i64, 4> off = {-W, -1, 1, W};
        LinearPass(W, N - W, N, off, r.data, [d](i64 i) { return d[i] != 0; },
                   [d](i64, i64 j) { return d[j] == 0; });
    }
    R = std::move(r);
    return true;
}

bool GetFrontier(const F2DTModel<uchar>& I, F2DTModel<uchar>& R)
{
    F2DTModel<uchar> r = FreshLike(I);
    const uchar* d = I.data;
    // Only an exact 255 may be marked, and only an exact 0 neighbour counts, so a pixel of 128 is
    // neither object nor background.
    CoordinatePass(I.W, I.H, 1, r.data, [d](i64 i) { return d[i] == 255; },
                   [d](i64, i64 j) { return d[j] == 0; });
    R = std::move(r);
    return true;
}

bool GetFrontier(const F3DTModel<uchar>& I, F3DTModel<uchar>& R)
{
    F3DTModel<uchar> r = FreshLike(I);
    const uchar* d = I.data;
    CoordinatePass(I.W, I.H, I.Z, r.data, [d](i64 i) { return d[i] == 255; },
                   [d](i64, i64 j) { return d[j] == 0; });
    R = std::move(r);
    return true;
}

bool GetFrontierOut(const F2DTModel<uchar>& I, F2DTModel<uchar>& R)
{
    F2DTModel<uchar> r = FreshLike(I);
    const uchar* d = I.data;
    // The roles are reversed: background pixels next to a 255 pixel are marked, which is the band
    // just outside the inner frontier of GetFrontier.
    CoordinatePass(I.W, I.H, 1, r.data, [d](i64 i) { return d[i] == 0; },
                   [d](i64, i64 j) { return d[j] == 255; });
    R = std::move(r);
    return true;
}

bool GetFrontierOut(const F3DTModel<uchar>& I, F3DTModel<uchar>& R)
{
    F3DTModel<uchar> r = FreshLike(I);
    const uchar* d = I.data;
    CoordinatePass(I.W, I.H, I.Z, r.data, [d](i64 i) { return d[i] == 0; },
                   [d](i64, i64 j) { return d[j] == 255; });
    R = std::move(r);
    return true;
}

} // namespace lumen
