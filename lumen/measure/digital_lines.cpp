/*
 * Rasterizes segments with integer error terms and writes every point, both ends included, into
 * arrays resized to the exact count. LineFP3D steps along the axis of largest extent, and the
 * first plotLine steps in 2-D. The second plotLine reuses the first one's points and adds one
 * interpolated value per point, so its three outputs share one length.
 */
#include "lumen/measure/digital_lines.hpp"

#include <algorithm>
#include <cstdint>

#include "lumen/measure/detail/list_sizes.hpp"

namespace lumen {

namespace {
using i64 = std::int64_t;
using detail::CheckedCount;
} // namespace

// ---------------------------------------------------------------- digital lines

bool LineFP3D(const Pt<int>& A, const Pt<int>& B, FDTModel<Pt<int>>& LineF)
{
    if (A == B) return false;
    i64 p[3] = {A.x, A.y, A.z};
    const i64 b[3] = {B.x, B.y, B.z};
    i64 a[3], s[3];
    for (int k = 0; k < 3; ++k) {
        const i64 d = b[k] - p[k];
        a[k] = 2 * (d < 0 ? -d : d);
        s[k] = (d > 0) - (d < 0);
    }
    // Driving axis: the longest, ties to x, then y.
    int m, u, v;
    if (a[0] >= a[1] && a[0] >= a[2]) {
        m = 0, u = 1, v = 2;
    } else if (a[1] >= a[0] && a[1] >= a[2]) {
        m = 1, u = 0, v = 2;
    } else {
        m = 2, u = 0, v = 1;
    }
    // Error terms start half a driving step off, and doubling a keeps a[m] / 2 exact. Example: A =
    // (0,0,0) and B = (4,2,1) give a = (8,4,2), x drives, eu = 0 and ev = -2, and the points are
    // (0,0,0), (1,1,0), (2,1,1), (3,2,1), (4,2,1).
    i64 eu = a[u] - a[m] / 2;
    i64 ev = a[v] - a[m] / 2;
    const int n = CheckedCount(a[m] / 2 + 1);
    Resize(LineF, n);
    for (int k = 0; k < n; ++k) {
        LineF[k] = Pt<int>(static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2]));
        if (p[m] == b[m]) break;
        if (eu >= 0) {
            p[u] += s[u];
            eu -= a[m];
        }
        if (ev >= 0) {
            p[v] += s[v];
            ev -= a[m];
        }
        p[m] += s[m];
        eu += a[u];
        ev += a[v];
    }
    return true;
}

void plotLine(int x0, int y0, int x1, int y1, FDTModel<int>& X, FDTModel<int>& Y)
{
    i64 x = x0, y = y0;
    const i64 dx = x1 > x0 ? i64(x1) - x0 : i64(x0) - x1;
    const i64 dy = y1 > y0 ? i64(y1) - y0 : i64(y0) - y1;
    const i64 sx = x0 < x1 ? 1 : -1;
    const i64 sy = y0 < y1 ? 1 : -1;
    // Example: (0,0) to (3,1) gives dx = 3, dy = 1 and err = 1, and the points (0,0), (1,0),
    // (2,1), (3,1).
    i64 err = (dx > dy ? dx : -dy) / 2;
    const int n = CheckedCount(std::max(dx, dy) + 1);
    Resize(X, n);
    Resize(Y, n);
    for (int i = 0; i < n; ++i) {
        X[i] = static_cast<int>(x);
        Y[i] = static_cast<int>(y);
        if (x == x1 && y == y1) break;
        const i64 e2 = err;
        if (e2 > -dx) {
            err -= dy;
            x += sx;
        }
        if (e2 < dy) {
            err += dx;
            y += sy;
        }
    }
}

void plotLine(int x0, int y0, double val0, int x1, int y1, double val1, FDTModel<int>& X, FDTModel<int>& Y,
              FDTModel<double>& val)
{
    plotLine(x0, y0, x1, y1, X, Y);
    const int n = X.W;
    Resize(val, n);
    const int m = n - 1;
    if (m == 0) {
        val[0] = val0;  // a single point: the ramp has no length
        return;
    }
    // The end points come out as exactly val0 and val1; with m = 4, val0 = 0 and val1 = 8, point 1
    // gets 2.
    for (int i = 0; i < n; ++i)
        val[i] = (static_cast<double>(m - i) * val0 + static_cast<double>(i) * val1) / static_cast<double>(m);
}

} // namespace lumen
