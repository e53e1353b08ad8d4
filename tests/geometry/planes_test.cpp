/*
 * Tests that cut axis-aligned planes out of a volume, mirror images across their diagonals and
 * warp images with parallax bands, comparing each result with direct pixel or voxel reads. The
 * helpers build a volume with a known value pattern, an image pre-filled so unwritten pixels stay
 * visible, and a flat copy of the pixel values for comparison. A typed suite runs the placement
 * checks over five pixel types, including the complex type. The other tests use one type each and
 * cover clamping, stretching, zero sizes, empty volumes and in-place calls. The parallax image
 * form is checked against the point form on random bands.
 */
#include <gtest/gtest.h>

#include <random>
#include <type_traits>
#include <vector>

#include "lumen/lumen.hpp"

using namespace lumen;

namespace {

template <class T>
T Val(int v)
{
    // CompX gets an imaginary part different from its real part, so a swapped or dropped component
    // would fail the equality checks.
    if constexpr (std::is_same_v<T, CompX>)
        return CompX(v, -v);
    else
        return static_cast<T>(v);
}

template <class T>
F3DTModel<T> Volume(int W, int H, int D)
{
    F3DTModel<T> V;
    Resize(V, W, H, D);
    for (int z = 0; z < D; ++z)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) V(z, y, x) = Val<T>((z * 7 + y * 3 + x) % 250 + 1);
    return V;
}

template <class T>
F2DTModel<T> Blank(int W, int H, int v = 99)
{
    F2DTModel<T> I(W, H);
    for (int i = 0; i < W * H; ++i) I(i) = Val<T>(v);
    return I;
}

template <class T>
std::vector<T> Values(const F2DTModel<T>& I)
{
    // Reads W*H consecutive values from data, so the comparison covers whole images whose rows are
    // packed at width W.
    return std::vector<T>(I.data, I.data + static_cast<size_t>(I.W) * I.H);
}

template <class T>
class Planes : public testing::Test {};
using PlaneTypes = testing::Types<uchar, int, float, double, CompX>;
TYPED_TEST_SUITE(Planes, PlaneTypes);

} // namespace

TYPED_TEST(Planes, NaturalSizePlacementCopiesEachAxis)
{
    using T = TypeParam;
    const int W = 6, H = 4, D = 3;
    const F3DTModel<T> V = Volume<T>(W, H, D);
    F2DTModel<T> Z = Blank<T>(W, H), Y = Blank<T>(D, W), X = Blank<T>(H, D);
    // Sizes of -1 with offsets 0,0 map each plane onto the whole output, and every output here
    // already has that plane's natural size.
    EXPECT_TRUE(GetZPlane<T>(V, Z, 1, -1, -1, 0, 0));
    EXPECT_TRUE(GetYPlane<T>(V, Y, 2, -1, -1, 0, 0));
    EXPECT_TRUE(GetXPlane<T>(V, X, 5, -1, -1, 0, 0));
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) EXPECT_EQ(Z(j, i), V(1, j, i));
    for (int j = 0; j < W; ++j)  // rows: x, columns: z
        for (int i = 0; i < D; ++i) EXPECT_EQ(Y(j, i), V(i, 2, j));
    for (int j = 0; j < D; ++j)  // rows: z, columns: y
        for (int i = 0; i < H; ++i) EXPECT_EQ(X(j, i), V(j, i, 5));

    // Index clamping.
    F2DTModel<T> A = Blank<T>(W, H), B = Blank<T>(W, H);
    // An index of -3 must clamp to 0, and D+5 must clamp to D-1.
    GetZPlane<T>(V, A, -3, -1, -1, 0, 0);
    GetZPlane<T>(V, B, 0, -1, -1, 0, 0);
    EXPECT_EQ(Values(A), Values(B));
    GetZPlane<T>(V, A, D + 5, -1, -1, 0, 0);
    GetZPlane<T>(V, B, D - 1, -1, -1, 0, 0);
    EXPECT_EQ(Values(A), Values(B));
    F2DTModel<T> C = Blank<T>(H, D), E = Blank<T>(H, D);
    GetXPlane<T>(V, C, -1, -1, -1, 0, 0);
    GetXPlane<T>(V, E, 0, -1, -1, 0, 0);
    EXPECT_EQ(Values(C), Values(E));

    // Uncovered pixels are the zero of T.
    F2DTModel<T> S = Blank<T>(W + 2, H);
    // The 6x4 plane goes in at x offset 2 of an 8-wide output, so columns 0 and 1 stay zero and
    // column 2 begins with V(0,0,0).
    GetZPlane<T>(V, S, 0, W, H, 2, 0);
    EXPECT_EQ(S(0, 0), T{});
    EXPECT_EQ(S(3, 1), T{});
    EXPECT_EQ(S(0, 2), V(0, 0, 0));
}

TEST(PlacedPlanes, EnlargementMakesBlocks)
{
    const F3DTModel<float> V = Volume<float>(3, 2, 2);
    F2DTModel<float> Out = Blank<float>(6, 4);
    // A 3x2 plane stretched to 6x4 doubles each voxel: Out(3,5) = V(1,1,2).
    GetZPlane<float>(V, Out, 1, 6, 4, 0, 0);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 6; ++i) EXPECT_EQ(Out(j, i), V(1, j / 2, i / 2));
}

TEST(PlacedPlanes, RowsJustAboveTheOffsetFilledByTruncation)
{
    F3DTModel<uchar> V;
    Resize(V, 1, 10, 1);
    for (int y = 0; y < 10; ++y) V(0, y, 0) = static_cast<uchar>(y + 1);
    F2DTModel<uchar> Out = Blank<uchar>(1, 12);
    // Source row is (j-5)*10/20 with truncation toward zero: j=3 gives -1 (uncovered), j=4 gives
    // -0.5 → 0, j=7 and j=8 give 1.
    GetZPlane<uchar>(V, Out, 0, 1, 20, 0, 5);
    EXPECT_EQ(Out(3), 0);
    EXPECT_EQ(Out(4), 1);  // -10 / 20 truncates to 0
    EXPECT_EQ(Out(5), 1);
    EXPECT_EQ(Out(6), 1);
    EXPECT_EQ(Out(7), 2);
    EXPECT_EQ(Out(8), 2);
    // (0-5)*10/20 = -2.5 truncates to -2, so the pixel is uncovered.
    EXPECT_EQ(Out(0), 0);
}

TEST(PlacedPlanes, YPlaneOfALargerVolume)
{
    const F3DTModel<uchar> V = Volume<uchar>(64, 32, 10);
    F2DTModel<uchar> Out = Blank<uchar>(10, 64);
    GetYPlane<uchar>(V, Out, 7, -1, -1, 0, 0);
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 10; ++i) ASSERT_EQ(Out(j, i), V(i, 7, j));
}

TEST(PlacedPlanes, ZeroSizesAreSafe)
{
    const F3DTModel<int> V = Volume<int>(4, 3, 2);
    // Wn = Hn = 0 behave as the output's size, like -1.
    F2DTModel<int> A = Blank<int>(8, 6), B = Blank<int>(8, 6);
    // In an 8x6 output, sizes of 0 stretch the 4x3 plane over the output, so A(5,7) reads
    // V(1,5/2,7/2) = V(1,2,3).
    GetZPlane<int>(V, A, 1, 0, 0, 0, 0);
    GetZPlane<int>(V, B, 1, -1, -1, 0, 0);
    EXPECT_EQ(Values(A), Values(B));
    EXPECT_EQ(A(5, 7), V(1, 2, 3));
    // An output of zero width or height: nothing to compute.
    F2DTModel<int> E;
    Resize(E, 0, 5);
    EXPECT_TRUE(GetYPlane<int>(V, E, 0, 0, 0, 0, 0));
    Resize(E, 5, 0);
    EXPECT_TRUE(GetXPlane<int>(V, E, 0, 0, 3, 0, 0));
    // A volume without voxels: every output pixel is zero.
    F3DTModel<int> Empty;
    // Depth 0 leaves no plane to read, yet the call still succeeds and zeroes the output.
    Resize(Empty, 4, 3, 0);
    F2DTModel<int> O = Blank<int>(4, 3);
    EXPECT_TRUE(GetZPlane<int>(Empty, O, 2, -1, -1, 0, 0));
    EXPECT_EQ(Values(O), std::vector<int>(12, 0));
    O = Blank<int>(4, 3);
    GetXPlane<int>(Empty, O, 2, -1, -1, 0, 0);
    EXPECT_EQ(Values(O), std::vector<int>(12, 0));
}

TEST(NaturalPlanes, SizesOrientationAndClamping)
{
    const F3DTModel<uchar> V = Volume<uchar>(5, 4, 3);
    // The natural-size form allocates an output of the plane's own size with packed rows; index 9
    // clamps to 2.
    F2DTModel<uchar> Z = GetZPlane(V, 9);
    ASSERT_EQ(Z.W, 5);
    ASSERT_EQ(Z.H, 4);
    EXPECT_EQ(Z.Wstride, 5);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Z(y, x), V(2, y, x));
    F2DTModel<uchar> Y = GetYPlane(V, -4);
    ASSERT_EQ(Y.W, 5);
    ASSERT_EQ(Y.H, 3);
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Y(z, x), V(z, 0, x));
    // This X plane is D wide and H high, the transpose of the placed form's H by D.
    F2DTModel<uchar> X = GetXPlane(V, 4);
    ASSERT_EQ(X.W, 3);
    ASSERT_EQ(X.H, 4);
    for (int y = 0; y < 4; ++y)
        for (int z = 0; z < 3; ++z) EXPECT_EQ(X(y, z), V(z, y, 4));
}

TEST(NaturalPlanes, ReducedZPlane)
{
    const F3DTModel<uchar> V = Volume<uchar>(10, 10, 2);
    // Step 3 samples every third voxel: 10/3 truncates to 3 samples per side, at 0, 3 and 6.
    F2DTModel<uchar> R = GetZPlane(V, 1, 3);
    ASSERT_EQ(R.W, 3);
    ASSERT_EQ(R.H, 3);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(R(j, i), V(1, 3 * j, 3 * i));
    // Steps 0 and 1 both give the full 10x10 plane.
    F2DTModel<uchar> R0 = GetZPlane(V, 0, 0), R1 = GetZPlane(V, 0, 1);
    ASSERT_EQ(R0.W, 10);
    EXPECT_EQ(Values(R0), Values(R1));
    // A step larger than the side gives one sample at the origin; index 5 clamps to 1.
    F2DTModel<uchar> R20 = GetZPlane(V, 5, 20);
    ASSERT_EQ(R20.W, 1);
    ASSERT_EQ(R20.H, 1);
    EXPECT_EQ(R20(0), V(1, 0, 0));
}

TEST(NaturalPlanes, EmptyVolumes)
{
    F3DTModel<uchar> V;
    Resize(V, 4, 3, 0);
    F2DTModel<uchar> Z = GetZPlane(V, 0);
    EXPECT_EQ(Z.W, 4);
    EXPECT_EQ(Z.H, 3);
    EXPECT_EQ(Values(Z), std::vector<uchar>(12, 0));
    // Step 2 over a 4x3 plane gives 2x1 samples, all zero because depth is 0.
    F2DTModel<uchar> R = GetZPlane(V, 0, 2);
    EXPECT_EQ(R.W, 2);
    EXPECT_EQ(Values(R), std::vector<uchar>(2, 0));
    Resize(V, 0, 3, 2);
    F2DTModel<uchar> X = GetXPlane(V, 1);
    EXPECT_EQ(X.W, 2);
    EXPECT_EQ(X.H, 3);
    EXPECT_EQ(Values(X), std::vector<uchar>(6, 0));
    // Only the values are checked here, not the size of the reduced plane.
    F2DTModel<uchar> R2 = GetZPlane(V, 0, 1);
    EXPECT_EQ(Values(R2), std::vector<uchar>(R2.W * R2.H, 0));
}

TEST(Mirrors, BothDiagonals)
{
    F2DTModel<uchar> I(3, 2);
    for (int i = 0; i < 6; ++i) I(i) = static_cast<uchar>(i + 1);
    F2DTModel<uchar> R, M;
    // Flip90 transposes [1 2 3; 4 5 6] into [1 4; 2 5; 3 6]. Flipm90 mirrors across the other
    // diagonal, M(j,i) = I(1-i, 2-j).
    Flip90(I, R);
    ASSERT_EQ(R.W, 2);
    ASSERT_EQ(R.H, 3);
    EXPECT_EQ(R.Wstride, 2);
    EXPECT_EQ(Values(R), (std::vector<uchar>{1, 4, 2, 5, 3, 6}));
    Flipm90(I, M);
    ASSERT_EQ(M.W, 2);
    EXPECT_EQ(Values(M), (std::vector<uchar>{6, 3, 5, 2, 4, 1}));
    // Flipm90 after Flip90 turns the image by 180 degrees.
    F2DTModel<uchar> T;
    Flipm90(R, T);
    EXPECT_EQ(Values(T), (std::vector<uchar>{6, 5, 4, 3, 2, 1}));
    // In place.
    F2DTModel<uchar> J = I;
    // Input and output are the same object, so the result must match the separate-buffer result.
    Flip90(J, J);
    EXPECT_EQ(Values(J), Values(R));
    J = I;
    Flipm90(J, J);
    EXPECT_EQ(Values(J), Values(M));
}

TEST(Parallax, IdentitySqueezeAndCollapsedBand)
{
    const int W = 8, H = 5;
    F2DTModel<uchar> I(W, H);
    for (int i = 0; i < W * H; ++i) I(i) = static_cast<uchar>(i + 1);
    F2DTModel<uchar> Out;
    // A band that spans 0..W at both top and bottom maps every pixel to itself.
    EXPECT_TRUE(ParalaxeX(I, Out, 0, W, 0, W));
    EXPECT_EQ(Values(Out), Values(I));
    EXPECT_TRUE(ParalaxeY(I, Out, 0, H, 0, H));
    EXPECT_EQ(Values(Out), Values(I));
    EXPECT_TRUE(ParalaxeXY(I, Out, 0, W, 0, W, 0, H, 0, H));
    EXPECT_EQ(Values(Out), Values(I));

    // The band 0..W/2 squeezes each row into the left half, so Out(j,i) = I(j,2i) and the right
    // half is zero.
    ParalaxeX(I, Out, 0, W / 2, 0, W / 2);
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) EXPECT_EQ(Out(j, i), i < W / 2 ? I(j, 2 * i) : 0) << j << "," << i;

    // A band of zero width at column 3 makes every output pixel read column 3.
    ParalaxeX(I, Out, 3, 3, 3, 3);
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) EXPECT_EQ(Out(j, i), I(j, 3));
    ParalaxeX(I, Out, 20, 20, 20, 20);  // collapsed outside the image
    EXPECT_EQ(Values(Out), std::vector<uchar>(W * H, 0));

    // Columns: squeezed into the top rows.
    ParalaxeY(I, Out, 0, 2, 0, 2);
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) EXPECT_EQ(Out(j, i), j < 2 ? I((H * j) / 2, i) : 0);

    // The band moves from the top row to the bottom: row j uses a = (j * 4) / H.
    ParalaxeX(I, Out, 0, W, 4, W);
    for (int j = 0; j < H; ++j) {
        // For example, j=4 gives a=3, so sx = 8*(i-3)/5: i=7 reads column 6, and i=2 gives -1.6 →
        // -1, which is zero.
        const int a = (j * 4) / H;
        for (int i = 0; i < W; ++i) {
            const int sx = (W * (i - a)) / (W - a);
            EXPECT_EQ(Out(j, i), (sx >= 0 && sx < W) ? I(j, sx) : 0);
        }
    }
    // In place.
    F2DTModel<uchar> J = I;
    ParalaxeX(J, J, 0, W / 2, 0, W / 2);
    ParalaxeX(I, Out, 0, W / 2, 0, W / 2);
    EXPECT_EQ(Values(J), Values(Out));
}

TEST(Parallax, PointFormMatchesImageForm)
{
    const int W = 13, H = 11;
    F2DTModel<uchar> I(W, H);
    for (int i = 0; i < W * H; ++i) I(i) = static_cast<uchar>(i + 1);  // unique, non-zero
    // A fixed seed makes the trials repeatable; the ranges produce band edges outside the image
    // and reversed bands.
    std::mt19937 rng(3);
    auto r = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    for (int trial = 0; trial < 40; ++trial) {
        const int x0 = r(-5, 8), x1 = r(0, 20), x2 = r(-5, 8), x3 = r(0, 20);
        const int y0 = r(-5, 8), y1 = r(0, 20), y2 = r(-5, 8), y3 = r(0, 20);
        F2DTModel<uchar> Out;
        ParalaxeXY(I, Out, x0, x1, x2, x3, y0, y1, y2, y3);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The -99 sentinels fail the comparison unless the point form writes both
                // coordinates.
                int xf = -99, yf = -99;
                EXPECT_TRUE(ParalaxeXY(x, y, xf, yf, W, H, x0, x1, x2, x3, y0, y1, y2, y3));
                // Pixel values are unique and non-zero, so an expected zero matches only an
                // uncovered sample and a wrong source pixel always differs.
                const uchar want = (xf >= 0 && xf < W && yf >= 0 && yf < H) ? I(yf, xf) : 0;
                ASSERT_EQ(Out(y, x), want) << trial << " " << y << "," << x;
            }
    }
    // Zero sizes do not divide by zero: the bands stay at their first position.
    int xf = 0, yf = 0;
    // With W=H=0, the band stays at x0..x1 = 1..5 and (x-x0)*W/(x1-x0) = 2*0/4 = 0; the y axis
    // works the same way.
    ParalaxeXY(3, 2, xf, yf, 0, 0, 1, 5, 9, 9, 0, 4, 7, 7);
    EXPECT_EQ(xf, (3 - 1) * 0 / 4);
    EXPECT_EQ(yf, (2 - 0) * 0 / 4);
}
