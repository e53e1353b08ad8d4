// Randomised comparisons of the scalers, plane extractors and warps with
// plain per-pixel statements of their formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <type_traits>
#include <vector>

#include "lumen/lumen.hpp"

using namespace lumen;

namespace {

// Fixed seed, so every run draws the same sizes and placements and a failing trial can be
// repeated.
std::mt19937 rng(20240611);

// Draws from the inclusive range [lo, hi] by taking the draw modulo the range width; R(-2, 5)
// takes it modulo 8 and returns -2 to 5. hi must not be below lo.
int R(int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); }

template <class T>
std::vector<T> Values(const F2DTModel<T>& I)
{
    // Copies the W*H pixels from data in row order; the count is formed in size_t before the
    // multiply.
    return std::vector<T>(I.data, I.data + static_cast<size_t>(I.W) * I.H);
}

// Floating images get half steps 0, 0.5, ..., (levels - 1) / 2, so levels = 9 gives 0 to 4;
// integer images get 0 to levels - 1.
template <class T>
F2DTModel<T> RandomImage(int W, int H, int levels)
{
    F2DTModel<T> I(W, H);
    for (int i = 0; i < W * H; ++i) {
        if constexpr (std::is_floating_point_v<T>)
            I(i) = static_cast<T>(R(0, levels - 1)) * static_cast<T>(0.5);
        else
            I(i) = static_cast<T>(R(0, levels - 1));
    }
    return I;
}

F3DTModel<uchar> RandomVolume(int W, int H, int D)
{
    F3DTModel<uchar> V;
    Resize(V, W, H, D);
    // Fills through the flat 64-bit index with values 0 to 255.
    for (int i = 0; i < W * H * D; ++i) V(static_cast<std::int64_t>(i)) = static_cast<uchar>(R(0, 255));
    return V;
}

// Placement normalisation followed by nearest-neighbour sampling of Src.
template <class T>
void PlaceReference(const F2DTModel<T>& Src, F2DTModel<T>& Out, int X, int Y, int Wn, int Hn, int w0, int w1, int h0,
                    int h1, T val0)
{
    const int W = Src.W, H = Src.H;
    // A zero size means the whole output extent.
    if (Wn == 0) Wn = Out.W;
    if (Hn == 0) Hn = Out.H;
    // A negative size divides the source size: W = 10 with Wn = -3 gives 3 columns.
    if (Wn < 0) Wn = W / -Wn;
    if (Hn < 0) Hn = H / -Hn;
    // The written window is [w0, w1) x [h0, h1). A start below zero becomes 0, and an end at or
    // below zero, or past the output, becomes the output edge.
    w0 = std::max(w0, 0);
    h0 = std::max(h0, 0);
    if (w1 <= 0 || w1 > Out.W) w1 = Out.W;
    if (h1 <= 0 || h1 > Out.H) h1 = Out.H;
    for (int y = h0; y < h1; ++y)
        for (int x = w0; x < w1; ++x) {
            // Each window pixel is first set to val0, so a window pixel that the placed picture
            // does not cover keeps val0.
            Out(y, x) = val0;
            // Product before quotient, in double: y = 23, Y = 0, H = 26 and Hn = 46 give 598 / 46
            // = 13.
            const double sy = ((double(y) - double(Y)) * double(H)) / double(Hn);
            const double sx = ((double(x) - double(X)) * double(W)) / double(Wn);
            if (sy >= 0 && sy < H && sx >= 0 && sx < W) {
                const T v = Src(int(sy), int(sx));
                // A sample equal to val0 is raised by one, so inside the window val0 marks only
                // uncovered pixels.
                Out(y, x) = v == val0 ? static_cast<T>(v + 1) : v;
            }
        }
}

template <class T>
class Reduction : public testing::Test {};
using ReductionTypes = testing::Types<uchar, int, float, double>;
// Runs each reduction test for uchar, int, float and double.
TYPED_TEST_SUITE(Reduction, ReductionTypes);

} // namespace

// The quality-preserving reduction of In into a Wo x Ho picture against the
// pre-filter computed on the full image, then sampled.
template <class T>
void CheckReduction(const F2DTModel<T>& In, int Wo, int Ho, int X, int Y, int Wn, int Hn, int w0, int w1, int h0, int h1,
                    T val0)
{
    const int W = In.W, H = In.H;
    // Same size rules as PlaceReference: zero means the output extent, and a negative value
    // divides the source size.
    int wn = Wn == 0 ? Wo : Wn, hn = Hn == 0 ? Ho : Hn;
    if (wn < 0) wn = W / -wn;
    if (hn < 0) hn = H / -hn;
    const double fx = double(W) / wn, fy = double(H) / hn;
    F2DTModel<T> A = In;
    // The pre-filter applies only when some factor exceeds 1 and both sizes are positive. With W =
    // 5 and Wn = -9, wn is 0, so that image is sampled unfiltered.
    if (!(fx <= 1 && fy <= 1) && wn > 0 && hn > 0) {
        // W = 40 into wn = 7 gives fx of about 5.71; that truncates to 5, halves to 2.5 and
        // truncates to 2. Any factor below 4 gives 1 through the max.
        const int rx = std::max(1, int(double(int(fx)) * 0.5)), ry = std::max(1, int(double(int(fy)) * 0.5));
        F2DTModel<T> M, D, E;
        BoxFilter<T>(In, M, rx, ry);
        DilationBox<T>(In, D, rx, ry);
        ErosionBox<T>(In, E, rx, ry);
        for (int i = 0; i < W * H; ++i) {
            bool takeD;
            // The dilation is taken only when its distance above the box mean is strictly greater
            // than the erosion's distance below it; a tie takes the erosion.
            if constexpr (std::is_integral_v<T>)
                takeD = int(D(i)) - int(M(i)) > int(M(i)) - int(E(i));
            else
                takeD = double(D(i)) - double(M(i)) > double(M(i)) - double(E(i));
            A(i) = takeD ? D(i) : E(i);
        }
    }
    F2DTModel<T> want(Wo, Ho), got(Wo, Ho);
    // Both outputs start at 7, so pixels outside the window must keep that value in both.
    for (int i = 0; i < Wo * Ho; ++i) want(i) = got(i) = static_cast<T>(7);
    PlaceReference<T>(A, want, X, Y, Wn, Hn, w0, w1, h0, h1, val0);
    // The placement must also report success.
    EXPECT_TRUE(MiseAEchelleSuperQualityReduction<T>(In, got, X, Y, Wn, Hn, w0, w1, h0, h1, val0));
    ASSERT_EQ(Values(got), Values(want)) << W << "x" << H << " -> " << Wo << "x" << Ho << " at " << X << "," << Y
                                         << " size " << Wn << "," << Hn;
}

// The pre-filter picks, per pixel, the tile extreme farther from the box mean,
// with half-sizes rx = max(1, trunc(trunc(W / Wn) * 0.5)) and likewise ry.
TYPED_TEST(Reduction, RandomPlacementsMatchPrefilteredSampling)
{
    using T = TypeParam;
    for (int trial = 0; trial < 60; ++trial) {
        const int W = R(1, 40), H = R(1, 40);
        const F2DTModel<T> In = RandomImage<T>(W, H, 9);
        const int Wo = R(1, 16), Ho = R(1, 16);
        // Sizes from -9 to 20 cover divisors, zero (the whole extent), enlargements and
        // reductions; window bounds go below zero and past the output.
        const int X = R(-4, 6), Y = R(-4, 6), Wn = R(-9, 20), Hn = R(-9, 20);
        const int w0 = R(-2, 5), w1 = R(-1, 18), h0 = R(-2, 5), h1 = R(-1, 18);
        // val0 = 2 lies inside the drawn value range, so lifting a sampled value to 3 is
        // exercised.
        CheckReduction<T>(In, Wo, Ho, X, Y, Wn, Hn, w0, w1, h0, h1, static_cast<T>(2));
    }
}

// Images large enough that the 8-bit form works in pieces on several threads,
// computing only the sampled columns of the sampled rows: strong and mild
// reductions, unequal in x and y, with the picture partly outside the window.
TEST(Reduction, LargeEightBitImagesMatchPrefilteredSampling)
{
    struct Case {
        int W, H, Wo, Ho, X, Y, Wn, Hn;
    };
    // The first case fills the output; the second shifts the picture left past the window edge;
    // the third has Hn = 0, so 300 rows go to the 100 output rows while 2048 columns shrink to 70.
    const Case cases[] = {{1500, 1100, 190, 140, 0, 0, 0, 0},
                          {1500, 1100, 600, 500, -20, 7, 520, 310},
                          {2048, 300, 64, 100, 3, -5, 70, 0}};
    for (int threads : {1, 2}) {
        // Each case runs once with one thread and once with two.
        SetNumThreads(threads);
        for (const Case& c : cases) {
            const F2DTModel<uchar> In = RandomImage<uchar>(c.W, c.H, 256);
            CheckReduction<uchar>(In, c.Wo, c.Ho, c.X, c.Y, c.Wn, c.Hn, 0, -1, 0, -1, uchar(2));
        }
    }
    // Sets the count back to 0 so that later tests do not run with the count chosen here.
    SetNumThreads(0);
}

TEST(ExtractReference, RandomQuadrilaterals)
{
    for (int trial = 0; trial < 200; ++trial) {
        const int W = R(1, 30), H = R(1, 30);
        const F2DTModel<uchar> In = RandomImage<uchar>(W, H, 256);
        const int Wo = R(1, 30), Ho = R(1, 30);
        int c[8];
        for (int& v : c) v = R(-8, 35);
        F2DTModel<uchar> Out(Wo, Ho);
        // The left edge runs from (c[0], c[1]) down to (c[4], c[5]) and the right edge from (c[2],
        // c[3]) to (c[6], c[7]).
        EXPECT_TRUE(Extract(In, Out, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]));
        for (int j = 0; j < Ho; ++j) {
            // t = j / Ho stays below 1, so the last row never reaches the bottom corners.
            const double t = double(j) / double(Ho);
            const double Lx = (double(c[4]) - double(c[0])) * t + double(c[0]);
            const double Ly = (double(c[5]) - double(c[1])) * t + double(c[1]);
            const double Rx = (double(c[6]) - double(c[2])) * t + double(c[2]);
            const double Ry = (double(c[7]) - double(c[3])) * t + double(c[3]);
            for (int i = 0; i < Wo; ++i) {
                const double s = double(i) / double(Wo);
                const double px = (Rx - Lx) * s + Lx, py = (Ry - Ly) * s + Ly;
                // Positions outside the source give 0. The px >= 0 test comes before the
                // truncation, so -0.5 counts as outside and is not read as column 0.
                const uchar want = (px >= 0 && px < W && py >= 0 && py < H) ? In(int(py), int(px)) : 0;
                ASSERT_EQ(Out(j, i), want) << trial << ": " << j << "," << i;
            }
        }
    }
}

TEST(CropReference, RandomOffsets)
{
    for (int trial = 0; trial < 200; ++trial) {
        const int W = R(1, 12), H = R(1, 12), Wo = R(1, 12), Ho = R(1, 12);
        // Values 0 to 254 and a prefill of 255 mean any pixel left unwritten fails the check.
        const F2DTModel<uchar> In = RandomImage<uchar>(W, H, 255);
        const int px = R(-14, 14), py = R(-14, 14);
        F2DTModel<uchar> Out(Wo, Ho);
        for (int i = 0; i < Wo * Ho; ++i) Out(i) = 255;
        EXPECT_TRUE(Crop(In, Out, px, py));
        for (int y = 0; y < Ho; ++y)
            for (int x = 0; x < Wo; ++x) {
                // Output (y, x) reads the source at (y + py, x + px).
                const int sx = x + px, sy = y + py;
                const uchar want = (sx >= 0 && sx < W && sy >= 0 && sy < H) ? In(sy, sx) : 0;
                ASSERT_EQ(Out(y, x), want);
            }
    }
}

TEST(AspectRatioReference, RandomSizes)
{
    for (int trial = 0; trial < 150; ++trial) {
        const int W = R(1, 20), H = R(1, 20), Wo = R(1, 24), Ho = R(1, 24);
        const F2DTModel<uchar> In = RandomImage<uchar>(W, H, 255);
        int Wn = Wo, Hn = Ho, X = 0, Y = 0;
        // A non-square source fills the output along its longer side; the other side is scaled by
        // the same factor and centred. W = 20, H = 10 into 10 x 10 gives fx = 2, Hn = 5 and Y = 2.
        // A square source uses the whole output.
        if (W != H) {
            const double fx = double(W) / Wo, fy = double(H) / Ho;
            if (W > H) {
                Hn = int(H / fx);
                Y = (Ho - Hn) / 2;
            } else {
                Wn = int(W / fy);
                X = (Wo - Wn) / 2;
            }
        }
        F2DTModel<uchar> Out(Wo, Ho);
        // The prefill of 77 must be replaced by 0 wherever the picture does not reach.
        for (int i = 0; i < Wo * Ho; ++i) Out(i) = 77;
        EXPECT_TRUE(MiseAEchelleAspectRatio(In, Out));
        for (int y = 0; y < Ho; ++y)
            for (int x = 0; x < Wo; ++x) {
                const double sy = ((double(y) - Y) * H) / Hn, sx = ((double(x) - X) * W) / Wn;
                const uchar want = (sy >= 0 && sy < H && sx >= 0 && sx < W) ? In(int(sy), int(sx)) : 0;
                ASSERT_EQ(Out(y, x), want) << W << "x" << H << " into " << Wo << "x" << Ho;
            }
    }
}

TEST(VolumeReference, RandomSizesAndPlacements)
{
    for (int trial = 0; trial < 60; ++trial) {
        const int W = R(1, 9), H = R(1, 9), Z = R(1, 9), Wo = R(1, 12), Ho = R(1, 12), Zo = R(1, 12);
        const F3DTModel<uchar> In = RandomVolume(W, H, Z);
        F3DTModel<uchar> Out;
        Resize(Out, Wo, Ho, Zo);
        EXPECT_TRUE(MiseAEchelle(In, Out));
        // The default volume resize samples each axis with trunc((d * size) / output size).
        for (int z = 0; z < Zo; ++z)
            for (int y = 0; y < Ho; ++y)
                for (int x = 0; x < Wo; ++x)
                    ASSERT_EQ(Out(z, y, x), In(int((double(z) * Z) / Zo), int((double(y) * H) / Ho),
                                               int((double(x) * W) / Wo)));

        // Proportion-keeping placement, step by step.
        int eWn = Wo, eHn = Ho, eZn = Zo, eX = 0, eY = 0, eZZ = 0;
        // Expected placement for a volume that is not a cube. Start by scaling W and H with the
        // depth factor; the W branch replaces this when W is largest, and the H branch runs after
        // it. W = H = 5 with Z = 2 enters both branches, so the H branch decides. When Z alone is
        // largest, eZn stays Zo.
        if (!(W == H && H == Z)) {
            const double fx = double(W) / Wo, fy = double(H) / Ho, fz = double(Z) / Zo;
            eWn = int(W / fz);
            eX = (Wo - eWn) / 2;
            eHn = int(H / fz);
            eY = (Ho - eHn) / 2;
            if (W >= H && W >= Z) {
                eWn = Wo;
                eX = 0;
                eHn = int(H / fx);
                eY = (Ho - eHn) / 2;
                eZn = int(Z / fx);
                eZZ = (Zo - eZn) / 2;
            }
            if (H >= W && H >= Z) {
                eHn = Ho;
                eY = 0;
                eWn = int(W / fy);
                eX = (Wo - eWn) / 2;
                eZn = int(Z / fy);
                eZZ = (Zo - eZn) / 2;
            }
        }
        int Wn = 0, Hn = 0, Zn = 0, X = 0, Y = 0, ZZ = 0;
        FacteurAspectRatio(In, Out, Wn, Hn, Zn, X, Y, ZZ);
        EXPECT_EQ((std::vector<int>{Wn, Hn, Zn, X, Y, ZZ}), (std::vector<int>{eWn, eHn, eZn, eX, eY, eZZ}))
            << W << "x" << H << "x" << Z << " into " << Wo << "x" << Ho << "x" << Zo;
    }
}

// Placed planes: 32-bit products and quotients truncating toward zero, plane
// indices clamped, uncovered pixels zero.
TEST(PlaneReference, RandomPlacementsOnEachAxis)
{
    for (int trial = 0; trial < 150; ++trial) {
        const int W = R(1, 9), H = R(1, 9), D = R(1, 9);
        const F3DTModel<uchar> V = RandomVolume(W, H, D);
        const int Wo = R(1, 20), Ho = R(1, 20);
        const int Zi = R(-3, 12), X = R(-10, 10), Y = R(-10, 10);
        int Wn = R(-2, 25), Hn = R(-2, 25);
        // A zero size becomes 1, so the expected divisor is never zero. A negative size stands for
        // the whole output extent, as wn and hn below show.
        if (Wn == 0) Wn = 1;
        if (Hn == 0) Hn = 1;
        for (int axis = 0; axis < 3; ++axis) {
            F2DTModel<uchar> Out(Wo, Ho);
            for (int i = 0; i < Wo * Ho; ++i) Out(i) = 99;
            int Eh, Ev, n;
            // The Z plane samples V(k, sy, sx) over width by height. The Y plane puts depth across
            // and width down; the X plane puts height across and depth down.
            if (axis == 0) {
                GetZPlane<uchar>(V, Out, Zi, Wn, Hn, X, Y);
                Eh = W, Ev = H, n = D;
            } else if (axis == 1) {
                GetYPlane<uchar>(V, Out, Zi, Wn, Hn, X, Y);
                Eh = D, Ev = W, n = H;
            } else {
                GetXPlane<uchar>(V, Out, Zi, Wn, Hn, X, Y);
                Eh = H, Ev = D, n = W;
            }
            // The plane index is clamped: Zi = 12 with n = 9 reads plane 8.
            const int k = Zi < 0 ? 0 : (Zi >= n ? n - 1 : Zi);
            const int wn = Wn < 0 ? Wo : Wn, hn = Hn < 0 ? Ho : Hn;
            for (int j = 0; j < Ho; ++j)
                for (int i = 0; i < Wo; ++i) {
                    // Integer division truncates toward zero: Ev = 3, hn = 20 and j - Y = -1 give
                    // sy = 0, which counts as inside.
                    const int sy = (Ev * (j - Y)) / hn, sx = (Eh * (i - X)) / wn;
                    uchar want = 0;
                    if (sy >= 0 && sy < Ev && sx >= 0 && sx < Eh)
                        want = axis == 0 ? V(k, sy, sx) : axis == 1 ? V(sx, k, sy) : V(sy, sx, k);
                    ASSERT_EQ(Out(j, i), want) << "axis " << axis << " trial " << trial << " at " << j << "," << i;
                }
        }
    }
}

// Parallax warps with bands moving both ways (negative differences truncate
// toward zero).
TEST(ParallaxReference, RandomBands)
{
    for (int trial = 0; trial < 100; ++trial) {
        const int W = R(1, 14), H = R(1, 14);
        const F2DTModel<uchar> I = RandomImage<uchar>(W, H, 256);
        int x[4], y[4];
        for (int& v : x) v = R(-12, 20);
        for (int& v : y) v = R(-12, 20);
        F2DTModel<uchar> OX, OY, OXY;
        EXPECT_TRUE(ParalaxeX(I, OX, x[0], x[1], x[2], x[3]));
        EXPECT_TRUE(ParalaxeY(I, OY, y[0], y[1], y[2], y[3]));
        EXPECT_TRUE(ParalaxeXY(I, OXY, x[0], x[1], x[2], x[3], y[0], y[1], y[2], y[3]));
        ASSERT_EQ(OX.W, W);
        ASSERT_EQ(OX.H, H);
        ASSERT_EQ(OY.W, W);
        ASSERT_EQ(OXY.H, H);
        for (int j = 0; j < H; ++j)
            for (int i = 0; i < W; ++i) {
                // At row j the left band edge moves from x[0] to x[2] and the right edge from x[1]
                // to x[3]. The y edges move the same way across the columns.
                const int ax = (j * (x[2] - x[0])) / H + x[0], bx = (j * (x[3] - x[1])) / H + x[1];
                const int ay = (i * (y[2] - y[0])) / W + y[0], by = (i * (y[3] - y[1])) / W + y[1];
                // When the two edges coincide, the source position is the edge itself and no
                // division takes place.
                const int sx = bx != ax ? (W * (i - ax)) / (bx - ax) : ax;
                const int sy = by != ay ? (H * (j - ay)) / (by - ay) : ay;
                const bool inX = sx >= 0 && sx < W, inY = sy >= 0 && sy < H;
                ASSERT_EQ(OX(j, i), inX ? I(j, sx) : 0);
                ASSERT_EQ(OY(j, i), inY ? I(sy, i) : 0);
                ASSERT_EQ(OXY(j, i), inX && inY ? I(sy, sx) : 0);
                int xf = 0, yf = 0;
                // The single-point form must give the same source position as the image form at
                // every pixel.
                EXPECT_TRUE(ParalaxeXY(i, j, xf, yf, W, H, x[0], x[1], x[2], x[3], y[0], y[1], y[2], y[3]));
                ASSERT_EQ(xf, sx);
                ASSERT_EQ(yf, sy);
            }
    }
}

// Positions are ((d - origin) * size) / scaled: the product comes before the
// quotient. Reordered, 23 * (26 / 46) gives 12.999... and ((15 / 22) * 22)
// gives 14.999..., each taking the column before.
TEST(PositionOrder, ProductBeforeQuotient)
{
    // Each pixel holds x + y, so a sampled value shows which source column or row was read.
    auto ramp = [](int W, int H) {
        F2DTModel<uchar> I(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) I(y, x) = static_cast<uchar>(x + y);
        return I;
    };
    F2DTModel<uchar> O(46, 1);
    MiseAEchelle<uchar>(ramp(26, 1), O, 0, 0, 46, 1, 0, -1, 0, -1, 255);
    // 23 * 26 / 46 is exactly 13.
    EXPECT_EQ(O(0, 23), 13);
    F2DTModel<uchar> OV(1, 46);
    MiseAEchelle<uchar>(ramp(1, 26), OV, 0, 0, 1, 46, 0, -1, 0, -1, 255);
    EXPECT_EQ(OV(23, 0), 13);
    // Scale 1 copies exactly, unlike Extract over the same rectangle.
    const F2DTModel<uchar> In = ramp(22, 1);
    F2DTModel<uchar> C(22, 1), E(22, 1);
    MiseAEchelle<uchar>(In, C, 0, 0, 22, 1, 0, -1, 0, -1, 255);
    // Corners (0, 0), (22, 0), (0, 1) and (22, 1) span the same 22-pixel row.
    Extract(In, E, 0, 0, 22, 0, 0, 1, 22, 1);
    EXPECT_EQ(C(0, 15), 15);
    EXPECT_EQ(E(0, 15), 14);
    // The same for floating images and the quality-preserving form.
    F2DTModel<double> Dn(26, 1), Do(46, 1);
    for (int x = 0; x < 26; ++x) Dn(0, x) = x;
    MiseAEchelleSuperQualityReduction<double>(Dn, Do, 0, 0, 46, 1, 0, -1, 0, -1, -1.0);
    // Dn holds its column index, so the sampled value is the column read.
    EXPECT_EQ(Do(0, 23), 13.0);

    // Volumes: trunc((d * size) / scaled) on each axis.
    for (int axis = 0; axis < 3; ++axis) {
        F3DTModel<uchar> V, Out;
        Resize(V, axis == 0 ? 26 : 1, axis == 1 ? 26 : 1, axis == 2 ? 26 : 1);
        Resize(Out, axis == 0 ? 46 : 1, axis == 1 ? 46 : 1, axis == 2 ? 46 : 1);
        for (int i = 0; i < 26; ++i) V(static_cast<std::int64_t>(i)) = static_cast<uchar>(i);
        // Only one axis has extent above 1, so flat index 23 is position 23 along that axis.
        MiseAEchelle(V, Out);
        EXPECT_EQ(Out(static_cast<std::int64_t>(23)), 13) << axis;
    }
}

// The former 8-bit reduction: power-mean extremes (power 6) in place of the
// tile maximum and minimum, the same half-sizes and choice.
TEST(OldReduction, RandomPlacementsMatchPrefilteredSampling)
{
    for (int trial = 0; trial < 40; ++trial) {
        const int W = R(1, 40), H = R(1, 40);
        const F2DTModel<uchar> In = RandomImage<uchar>(W, H, 256);
        const int Wo = R(1, 12), Ho = R(1, 12), X = R(-3, 4), Y = R(-3, 4), Wn = R(-9, 15), Hn = R(-9, 15);
        // Same size rules and pre-filter condition as CheckReduction.
        int wn = Wn == 0 ? Wo : Wn, hn = Hn == 0 ? Ho : Hn;
        if (wn < 0) wn = W / -wn;
        if (hn < 0) hn = H / -hn;
        const double fx = double(W) / wn, fy = double(H) / hn;
        F2DTModel<uchar> A = In;
        if (!(fx <= 1 && fy <= 1) && wn > 0 && hn > 0) {
            const int rx = std::max(1, int(double(int(fx)) * 0.5)), ry = std::max(1, int(double(int(fy)) * 0.5));
            F2DTModel<uchar> M, D, E;
            BoxFilter<uchar>(In, M, rx, ry);
            // Power-mean extremes with power 6 stand in for the box maximum and minimum.
            PseudoDilatationBoxFilter(In, D, 6, rx, ry);
            PseudoErosionBoxFilter(In, E, 6, rx, ry);
            for (int i = 0; i < W * H; ++i) A(i) = int(D(i)) - int(M(i)) > int(M(i)) - int(E(i)) ? D(i) : E(i);
        }
        F2DTModel<uchar> want(Wo, Ho), got(Wo, Ho);
        for (int i = 0; i < Wo * Ho; ++i) want(i) = got(i) = 7;
        // val0 = 64 lies inside the 0 to 255 value range, so lifting to 65 can occur.
        PlaceReference<uchar>(A, want, X, Y, Wn, Hn, 0, -1, 0, -1, 64);
        EXPECT_TRUE(oldMiseAEchelleSuperQualityReduction(In, got, X, Y, Wn, Hn, 0, -1, 0, -1, 64));
        ASSERT_EQ(Values(got), Values(want)) << W << "x" << H << " size " << Wn << "," << Hn;
    }
}
