/*
 * Builds 8-bit images out of several inputs (side by side, a 2 x 2 mosaic, a percentage blend),
 * overlays two double images, and draws a rectangle outline. Duo and Quatro draw each part through
 * PlaceAtOwnSize, which clips it to its own rectangle of the result, while CoteACote copies rows
 * directly. Each function checks sizes or ranges before writing anything.
 */
#include "lumen/geometry/composition.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "lumen/arrays/display_mapping.hpp"
#include "lumen/geometry/scaling.hpp"

namespace lumen {

namespace {

using i64 = std::int64_t;

// Draws part at its own size at (X, Y) into the window w0 <= x < w1,
// h0 <= y < h1 of R (a bound of -1 is R's edge), background 64. An empty part
// covers nothing and writes nothing (the placement would otherwise widen an
// end bound of 0 to the whole of R and fill it with background).
void PlaceAtOwnSize(const F2DTModel<uchar>& part, F2DTModel<uchar>& R, int X, int Y, int w0, int w1, int h0, int h1)
{
    if (part.W <= 0 || part.H <= 0) return;
    MiseAEchelle<uchar>(part, R, X, Y, -1, -1, w0, w1, h0, h1, 64);
}

bool SideBySideFits(const F2DTModel<uchar>& PI0, const F2DTModel<uchar>& PI1, const F2DTModel<uchar>& R)
{
    // The widths are summed in 64 bits, so two large widths cannot overflow int before the
    // comparison.
    return PI0.H == PI1.H && PI0.H == R.H && static_cast<i64>(PI0.W) + PI1.W == R.W;
}

} // namespace

bool Duo(const F2DTModel<uchar>& PI0, const F2DTModel<uchar>& PI1, F2DTModel<uchar>& R)
{
    if (!SideBySideFits(PI0, PI1, R)) return false;
    const int W0 = PI0.W;
    // The window limits PI0 to columns 0 ... W0 - 1, so its placement cannot spill into PI1's
    // half.
    PlaceAtOwnSize(PI0, R, 0, 0, 0, W0, 0, -1);
    PlaceAtOwnSize(PI1, R, W0, 0, W0, -1, 0, -1);
    return true;
}

bool CoteACote(const F2DTModel<uchar>& PI0, const F2DTModel<uchar>& PI1, F2DTModel<uchar>& R)
{
    if (!SideBySideFits(PI0, PI1, R)) return false;
    const int W0 = PI0.W, W1 = PI1.W;
    for (int y = 0; y < R.H; ++y) {
        // Because R.W equals W0 + W1, each row of R is PI0's row followed immediately by PI1's.
        uchar* r = R.data + static_cast<i64>(y) * R.W;
        std::copy_n(PI0.data + static_cast<i64>(y) * W0, W0, r);
        std::copy_n(PI1.data + static_cast<i64>(y) * W1, W1, r + W0);
    }
    return true;
}

bool Quatro(const F2DTModel<uchar>& PI0, const F2DTModel<uchar>& PI1, const F2DTModel<uchar>& PI2,
            const F2DTModel<uchar>& PI3, F2DTModel<uchar>& R)
{
    const i64 top = static_cast<i64>(PI0.W) + PI1.W, bottom = static_cast<i64>(PI2.W) + PI3.W;
    const i64 left = static_cast<i64>(PI0.H) + PI2.H, right = static_cast<i64>(PI1.H) + PI3.H;
    // Example: PI0 3x2, PI1 5x4, PI2 4x3 and PI3 4x1 give top = bottom = 8 and left = right = 5,
    // so R must be 8x5.
    if (top != bottom || left != right || R.W != top || R.H != left) return false;
    PlaceAtOwnSize(PI0, R, 0, 0, 0, PI0.W, 0, PI0.H);
    PlaceAtOwnSize(PI1, R, PI0.W, 0, PI0.W, -1, 0, PI1.H);
    PlaceAtOwnSize(PI2, R, 0, PI0.H, 0, PI2.W, PI0.H, -1);
    // PI3 starts right of PI2 and below PI1, which may differ from PI0's width and height.
    PlaceAtOwnSize(PI3, R, PI2.W, PI1.H, PI2.W, -1, PI1.H, -1);
    return true;
}

bool Mix(const F2DTModel<uchar>& IM0, const F2DTModel<uchar>& IM1, F2DTModel<uchar>& IMR, int opa)
{
    if (opa < 0 || opa > 100) return false;
    // The result is resized before the inputs are read: read from copies when
    // it is one of them.
    F2DTModel<uchar> copy0, copy1;
    const F2DTModel<uchar>* a = &IM0;
    const F2DTModel<uchar>* b = &IM1;
    // Resize below may replace IMR's storage, so an input that is IMR itself is read from a copy
    // taken first.
    if (&IMR == &IM0) {
        copy0 = IM0;
        a = &copy0;
    }
    if (&IMR == &IM1) {
        copy1 = IM1;
        b = &copy1;
    }
    const int W0 = a->W, H0 = a->H, W1 = b->W, H1 = b->H;
    const int W = std::max(W0, W1), H = std::max(H0, H1);
    Resize(IMR, W, H);
    // w0 is IM0's weight. With opa 30, w0 is 70, and pixels 100 and 200 give (7000 + 6000) / 100 =
    // 130.
    const int w0 = 100 - opa;
    for (int y = 0; y < H; ++y) {
        uchar* r = IMR.data + static_cast<i64>(y) * W;
        // A row beyond an image's height gets a null pointer, which makes that image absent for
        // the whole row.
        const uchar* r0 = y < H0 ? a->data + static_cast<i64>(y) * W0 : nullptr;
        const uchar* r1 = y < H1 ? b->data + static_cast<i64>(y) * W1 : nullptr;
        for (int x = 0; x < W; ++x) {
            const bool in0 = r0 && x < W0, in1 = r1 && x < W1;
            if (in0 && in1)
                r[x] = static_cast<uchar>((r0[x] * w0 + r1[x] * opa) / 100);
            else if (in0)
                r[x] = r0[x];
            else if (in1)
                r[x] = r1[x];
            else
                r[x] = 0;
        }
    }
    return true;
}

bool Incrustation(const F2DTModel<double>& I, const F2DTModel<double>& I2, F2DTModel<double>& R)
{
    if (I.W != I2.W || I.H != I2.H) return false;
    // Both images are converted with the same window bounds, so each is mapped over its own range.
    constexpr double autoMin = std::numeric_limits<double>::max();
    constexpr double autoMax = std::numeric_limits<double>::min();
    F2DTModel<uchar> A, B;
    F2DtoF2UC(I, A, autoMin, autoMax, false, 0.0);
    F2DtoF2UC(I2, B, autoMin, autoMax, false, 0.0);
    detail::ResizeOutput(R, A.W, A.H);
    const std::size_t n = static_cast<std::size_t>(A.W) * static_cast<std::size_t>(A.H);
    for (std::size_t i = 0; i < n; ++i) {
        const double a = A.data[i], b = B.data[i];
        // Example: a = 255 gives 255 for any b; a = 0 and b = 0 give 255 - 255 * 255 = -64770.
        R.data[i] = 255.0 - (255.0 - 0.5 * b) * (255.0 - a);
    }
    return true;
}

bool DrawFrame(F2DTModel<uchar>& I, int dx, int dy, int dw, int dh, bool correct)
{
    const i64 W = I.W, H = I.H;
    i64 x0 = dx, y0 = dy, w = dw, h = dh;
    if (x0 < 0) {
        if (!correct) return false;
        x0 = 0;
    }
    if (y0 < 0) {
        if (!correct) return false;
        y0 = 0;
    }
    // This test uses x0 after any move of the start. With W = 100, dx = 90 and dw = 20, 110 >=
    // 100, so w becomes 9 and the right column is 99.
    if (x0 + w >= W) {
        if (!correct) return false;
        w = W - x0 - 1;
    }
    if (y0 + h >= H) {
        if (!correct) return false;
        h = H - y0 - 1;
    }
    const i64 x1 = x0 + w, y1 = y0 + h;
    // Every pixel is bounds-checked here, so a start past the far edge or a negative size still
    // writes only inside the image.
    auto put = [&](i64 y, i64 x) {
        if (x >= 0 && x < W && y >= 0 && y < H) I.data[y * W + x] = 255;
    };
    // Top and bottom edges, then left and right, each over the part of its
    // span inside the image.
    for (i64 x = std::max<i64>(x0, 0); x <= std::min(x1, W - 1); ++x) {
        put(y0, x);
        put(y1, x);
    }
    // The loop bounds are clamped to the image, so an edge whose span lies outside draws nothing.
    for (i64 y = std::max<i64>(y0, 0); y <= std::min(y1, H - 1); ++y) {
        put(y, x0);
        put(y, x1);
    }
    return true;
}

} // namespace lumen
