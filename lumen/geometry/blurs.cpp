/*
 * Blends an 8-bit image in place with shifted or magnified copies of itself, each step placing the
 * current image into one working image T with MiseAEchelle and then averaging T back into it.
 * Every step reads the image as already blended by the steps before it.
 */
#include "lumen/geometry/blurs.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "lumen/geometry/scaling.hpp"

namespace lumen {

namespace {

using i64 = std::int64_t;

// Converts a double to int: NaN gives 0, values at or beyond the int limits give those limits, and
// anything else truncates toward zero (3.9 gives 3, -3.9 gives -3).
int SaturateToInt(double v)
{
    // Only NaN compares unequal to itself.
    if (v != v) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// In = (In + T) / 2, truncated.
void BlendHalf(F2DTModel<uchar>& In, const F2DTModel<uchar>& T)
{
    const std::size_t n = static_cast<std::size_t>(In.W) * static_cast<std::size_t>(In.H);
    uchar* a = In.data;
    const uchar* b = T.data;
    // The sum is formed as unsigned, so values up to 510 do not wrap before the halving; for
    // example 200 and 101 give 150.
    for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<uchar>((static_cast<unsigned>(a[i]) + b[i]) >> 1);
}

} // namespace

bool MotionBlur(F2DTModel<uchar>& In, int vX, int vY, int nbite)
{
    if (nbite < 1) return true;
    const int W = In.W, H = In.H;
    F2DTModel<uchar> T(W, H);
    for (int k = 1; k <= nbite; ++k) {
        // |dx| <= |vX|; a shift of the whole width or more leaves only fill,
        // so the shift is bounded there (which also keeps -dx representable).
        const i64 dx = std::clamp<i64>(static_cast<i64>(k) * vX / nbite, -static_cast<i64>(W), W);
        const i64 dy = std::clamp<i64>(static_cast<i64>(k) * vY / nbite, -static_cast<i64>(H), H);
        // The shift is passed negated as the copy's origin, so T at (x, y) holds In at (x + dx, y
        // + dy).
        MiseAEchelle<uchar>(In, T, static_cast<int>(-dx), static_cast<int>(-dy), -1, -1, 0, -1, 0, -1, 64);
        BlendHalf(In, T);
    }
    return true;
}

bool ZoomBlur(F2DTModel<uchar>& In, int X, int Y, double vscale, int nbite)
{
    if (nbite < 1) return true;
    const int W = In.W, H = In.H;
    F2DTModel<uchar> T(W, H);
    double s = 1.0;
    for (int k = 0; k < nbite; ++k) {
        // The scale is a running product: with vscale 1.1, step 1 uses 1.1 and step 2 uses 1.21.
        s = s * vscale;
        const int Wn = SaturateToInt(static_cast<double>(W) * s);
        const int Hn = SaturateToInt(static_cast<double>(H) * s);
        // This origin keeps (X, Y) fixed. With X = 100 and s = 1.5, Xo = -50, and column 100 lands
        // at -50 + 100 * 1.5 = 100.
        const int Xo = SaturateToInt(-(static_cast<double>(X) * (s - 1.0)));
        const int Yo = SaturateToInt(-(static_cast<double>(Y) * (s - 1.0)));
        MiseAEchelle<uchar>(In, T, Xo, Yo, Wn, Hn, 0, -1, 0, -1, 64);
        BlendHalf(In, T);
    }
    return true;
}

} // namespace lumen
