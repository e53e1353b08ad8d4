/*
 * Tests the display composers. Each form places an image, or a plane cut from a volume along an
 * axis, into buffers of the display size divided by fact. The image sits at the pan divided by
 * fact and takes trunc(size * zoom) / fact pixels. Uncovered pixels are filled with 64, and image
 * pixels of 64 are lifted to 65. Some forms then recolour all three planes through a cLUT. The
 * coded forms (200 to 210, and 300 to 310 for volumes) can instead stretch 8-bit, int, float,
 * double or complex images to 8 bits before the table. Expected pictures are built from
 * MiseAEchelle or its reduction variant, F2DTtoF2UC and Application, which fixes the order:
 * placement, stretch, table. A DisplayScratch keeps the buffer-sized intermediate between redraws.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lumen/lumen.hpp"
#include "image_fixtures.hpp"

using namespace lumen;

namespace {

using lumen_test::Filled;
using lumen_test::Values;
using Plane = F2DTModel<uchar>;

// Builds a table from the cLUT's default fields; the tests index the result at 8-bit levels such
// as 64, 65 and 200.
cLUT Ramp(int type)
{
    cLUT L;
    L.DefineLUT(type);
    return L;
}

// A W x H image whose values come from f(y, x).
template <class T>
F2DTModel<T> Pattern(int W, int H, const std::function<double(int, int)>& f)
{
    F2DTModel<T> I(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) I(y, x) = static_cast<T>(f(y, x));
    return I;
}

// Each pixel is a uniform draw in [lo, hi) from a seeded std::mt19937, so a seed gives the same
// image on a given standard library. The cast to T truncates, so the range 0 to 255.9 covers every
// uchar level.
template <class T>
F2DTModel<T> Random(int W, int H, double lo, double hi, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> d(lo, hi);
    return Pattern<T>(W, H, [&](int, int) { return d(g); });
}

// Level shown for an 8-bit image pixel: 64 is lifted to 65.
uchar Shown(uchar v) { return v == 64 ? uchar(65) : v; }

// Recolours each pixel through its own plane's table, as Application does but without its
// refusals. It gives ColourTablePerForm a reference that does not call Application.
void ApplyByHand(const cLUT& L, Plane& R, Plane& G, Plane& B)
{
    for (int i = 0; i < R.W * R.H; ++i) {
        R(i) = L.R[R(i)];
        G(i) = L.G[G(i)];
        B(i) = L.B[B(i)];
    }
}

// The three planes a display form fills; ExpectSame compares two of these.
struct Buffer {
    Plane R, G, B;
};

// Only the first plane's size is asserted; a second or third plane of another size shows up as a
// value mismatch.
void ExpectSame(const Buffer& a, const Buffer& b, const std::string& what)
{
    ASSERT_EQ(a.R.W, b.R.W) << what;
    ASSERT_EQ(a.R.H, b.R.H) << what;
    EXPECT_EQ(Values(a.R), Values(b.R)) << what << " (first plane)";
    EXPECT_EQ(Values(a.G), Values(b.G)) << what << " (second plane)";
    EXPECT_EQ(Values(a.B), Values(b.B)) << what << " (third plane)";
}

// ------------------------------------------------------------------ placement

// 100 x 50 image, display 400 x 300, fact 2, zoom 2, pan (-20, 10).
struct PlacementCase {
    // Label for failure messages and for the gtest parameter name.
    const char* name;
    // Runs one display form on the image with the shared settings and fills the buffer.
    std::function<void(const Plane&, Buffer&)> draw;
};

class PlacementExample : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementExample, ImageLandsAtMinusTenFiveAndBackgroundIs64)
{
    // (x * 2 + y * 5) % 256 reaches 64, for instance at x = 2, y = 12, so the lift from 64 to 65
    // occurs inside the image.
    const Plane I = Pattern<uchar>(100, 50, [](int y, int x) { return (x * 2 + y * 5) % 256; });
    Buffer b;
    GetParam().draw(I, b);
    // A 400 x 300 display with fact 2 gives a 200 x 150 buffer.
    ASSERT_EQ(b.R.W, 200);
    ASSERT_EQ(b.R.H, 150);
    for (const Plane* P : {&b.R, &b.G, &b.B}) {
        ASSERT_EQ(P->W, 200);
        ASSERT_EQ(P->H, 150);
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x) {
                // Zoom 2 with fact 2 keeps the 100 x 50 size, and pan (-20, 10) / 2 = (-10, 5).
                // Buffer (y, x) shows source (y - 5, x + 10), so x runs up to 89 for source column
                // 99, and y from 5 to 54.
                const bool inside = x <= 89 && y >= 5 && y <= 54;
                // The background stays 64, unlifted, and the grey table leaves both cases as they
                // are.
                const uchar want = inside ? Shown(I(y - 5, x + 10)) : uchar(64);
                ASSERT_EQ((*P)(y, x), want) << GetParam().name << " at (" << y << ", " << x << ")";
            }
    }
}

// Grey ramp on default fields; the placement test expects it to leave every value unchanged.
const cLUT kIdentity = Ramp(LUTGrey);

INSTANTIATE_TEST_SUITE_P(
    Forms, PlacementExample,
    ::testing::Values(
        PlacementCase{"A", [](const Plane& I, Buffer& b) {
                          F2UCPourAffichage(I, I, I, b.R, b.G, b.B, 400, 300, kIdentity, -20, 10, 2.0, 2);
                      }},
        PlacementCase{"B", [](const Plane& I, Buffer& b) {
                          // The two-zoom table form with reduction off.
                          F2UCPourAffichage(I, I, I, b.R, b.G, b.B, 400, 300, kIdentity, -20, 10, 2.0, 2.0, 2, false);
                      }},
        PlacementCase{"C", [](const Plane& I, Buffer& b) {
                          // No table argument at all.
                          F2UCPourAffichage(I, I, I, b.R, b.G, b.B, 400, 300, -20, 10, 2.0, 2.0, 2);
                      }},
        PlacementCase{"D", [](const Plane& I, Buffer& b) {
                          F2UCPourAffichage(I, I, I, b.R, b.G, b.B, 400, 300, -20, 10, 2.0, 2.0, 2, true);
                      }},
        PlacementCase{"E", [](const Plane& I, Buffer& b) {
                          F2UCPourAffichage(I, b.R, b.G, b.B, 400, 300, kIdentity, -20, 10, 2.0, 2);
                      }},
        PlacementCase{"F", [](const Plane& I, Buffer& b) {
                          F2UCPourAffichage(I, b.R, b.G, b.B, 400, 300, kIdentity, -20, 10, 2.0, 2.0, 2);
                      }},
        PlacementCase{"G", [](const Plane& I, Buffer& b) {
                          // Code 200 with adaptation off: the typed images are empty and, as
                          // WithoutAdaptationTheTypedArraysAreIgnored shows, go unread.
                          F2UCPourAffichage(200, I, I, I, Plane(), F2DTModel<int>(), F2DTModel<float>(),
                                            F2DTModel<double>(), F2DTModel<CompX>(), b.R, b.G, b.B, 400, 300,
                                            kIdentity, -20, 10, 2.0, 2.0, 2, false, false, 0.0);
                      }},
        PlacementCase{"Bitmap", [](const Plane& I, Buffer& b) {
                          // The bitmap comes out sized like the buffer. Its four bytes per pixel
                          // are copied back into planes; since all three sources are the same
                          // image, the order of the colour bytes is not told apart here.
                          const Bitmap bmp = BitmapPourAffichage(I, I, I, 400, 300, -20, 10, 2.0, 2);
                          ASSERT_EQ(bmp.Format, PixelFormat::Pbgra32);
                          for (Plane* P : {&b.R, &b.G, &b.B}) Resize(*P, bmp.Width, bmp.Height);
                          for (int y = 0; y < bmp.Height; ++y)
                              for (int x = 0; x < bmp.Width; ++x) {
                                  const std::uint8_t* px = bmp.Row(y) + 4 * x;
                                  b.R(y, x) = px[0];
                                  b.G(y, x) = px[1];
                                  b.B(y, x) = px[2];
                                  // The fourth byte of every pixel is 255.
                                  ASSERT_EQ(px[3], 255);
                              }
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayPlacement, NegativeOffsetsTruncateTowardZero)
{
    // Ten one-pixel columns and rows of distinct values; with zoom 2 and
    // fact 2 the image keeps its size and pan -3 becomes -1, not -2.
    const Plane I = Pattern<uchar>(10, 10, [](int y, int x) { return 10 * y + x; });
    Buffer b;
    // 40 / 2 gives a 20 x 20 buffer.
    F2UCPourAffichage(I, I, I, b.R, b.G, b.B, 40, 40, -3, -3, 2.0, 2.0, 2);
    ASSERT_EQ(b.R.W, 20);
    // C++ division truncates toward zero, so -3 / 2 = -1 and buffer (0, 0) shows source (1, 1).
    // Source column 9 lands at buffer column 8, which leaves column 9 uncovered.
    EXPECT_EQ(b.R(0, 0), I(1, 1));
    EXPECT_EQ(b.R(0, 8), I(1, 9));
    EXPECT_EQ(b.R(0, 9), 64);
    EXPECT_EQ(b.R(8, 0), I(9, 1));
    EXPECT_EQ(b.R(9, 0), 64);
}

TEST(DisplayPlacement, SeparateZoomsAndOddOffsets)
{
    // Wn = trunc(7 * 1.5) / 1 = 10, Hn = trunc(3 * 2.9) = 8; X = 5 / 2 = 2.
    const Plane I = Pattern<uchar>(7, 3, [](int y, int x) { return 100 + 10 * y + x; });
    Buffer b;
    // Fact 1: X = 5, Y = 1, Wn = 10 and Hn = 8 on a 30 x 20 buffer.
    F2UCPourAffichage(I, I, I, b.R, b.G, b.B, 30, 20, 5, 1, 1.5, 2.9, 1);
    Plane want = Filled<uchar>(30, 20, 0);
    // The source levels 100 to 122 never equal 64, so the scaler's output needs no lift to match.
    MiseAEchelle<uchar>(I, want, 5, 1, 10, 8, 0, -1, 0, -1, 64);
    EXPECT_EQ(Values(b.R), Values(want));
    Buffer h;
    // Fact 2: the buffer is 61 / 2 = 30 by 41 / 2 = 20, the pan becomes (2, 0) and the footprint 5
    // x 4, so want is rescaled over the same 30 x 20 size.
    F2UCPourAffichage(I, I, I, h.R, h.G, h.B, 61, 41, 5, 1, 1.5, 2.9, 2);
    ASSERT_EQ(h.R.W, 30);
    ASSERT_EQ(h.R.H, 20);
    MiseAEchelle<uchar>(I, want, 2, 0, 5, 4, 0, -1, 0, -1, 64);
    EXPECT_EQ(Values(h.G), Values(want));
}

TEST(DisplayPlacement, TooSmallZoomFillsTheWidthIn2DButOnePixelInVolumes)
{
    // trunc(10 * 0.15) = 1 < fact 2: Wn = 0, which the scaler takes as the
    // buffer's width; the volume forms show one buffer pixel instead.
    const Plane I = Pattern<uchar>(10, 10, [](int y, int x) { return 100 + 10 * (y / 5) + x; });
    Buffer b;
    F2UCPourAffichage(I, I, I, b.R, b.G, b.B, 40, 40, 0, 0, 0.15, 2.0, 2);
    // Wn = 0 stretches the image across all 20 buffer columns, so none is background; Hn =
    // trunc(10 * 2.0) / 2 = 10.
    for (int x = 0; x < 20; ++x) EXPECT_NE(b.R(0, x), 64) << x;
    EXPECT_EQ(b.R(0, 0), I(0, 0));
    EXPECT_EQ(b.R(0, 19), I(0, 9));

    F3DTModel<uchar> V;
    Resize(V, 10, 10, 1);
    for (int i = 0; i < 100; ++i) V(i) = I(i);
    Plane P;
    // Same zoom on a one-plane volume: only buffer (0, 0) shows the image, and the rest of row 0
    // is background 64.
    F3UCPourAffichage(V, P, 40, 40, 0, 0, 0, 0, 0.15, 2.0, 2, false);
    EXPECT_EQ(P(0, 0), I(0, 0));
    for (int x = 1; x < 20; ++x) EXPECT_EQ(P(0, x), 64) << x;
}

// ------------------------------------------------------------------ background and colour tables

TEST(DisplayBackground, Level64IsLiftedAndTheBackgroundShowsGreyEntry64)
{
    // A checkerboard of 64 and 200 fills the left 4 x 4 of an 8 x 4 buffer at zoom 1 and fact 1.
    const Plane I = Pattern<uchar>(4, 4, [](int y, int x) { return (x + y) % 2 ? 64 : 200; });
    const cLUT jet = Ramp(LUTJet);
    Buffer b;
    F2UCPourAffichage(I, I, I, b.R, b.G, b.B, 8, 4, jet, 0, 0, 1.0, 1);
    // Image pixel 64 shows table entry 65, the uncovered right half entry 64.
    EXPECT_EQ(b.R(0, 1), jet.R[65]);
    EXPECT_EQ(b.G(0, 1), jet.G[65]);
    EXPECT_EQ(b.B(0, 1), jet.B[65]);
    EXPECT_EQ(b.R(0, 0), jet.R[200]);
    // Columns 4 to 7 lie past the image and show jet entry 64, which DefineLUT makes grey, so all
    // three planes agree.
    for (int x = 4; x < 8; ++x) {
        EXPECT_EQ(b.R(2, x), jet.R[64]);
        EXPECT_EQ(b.R(2, x), b.G(2, x));
        EXPECT_EQ(b.G(2, x), b.B(2, x));
    }
}

TEST(DisplayBackground, UncoveredPixelsAreGreyUnderEveryRamp)
{
    const Plane I = Filled<uchar>(2, 2, 10);
    for (int ramp = LUTGrey; ramp <= LUTCyclic; ++ramp) {
        const cLUT L = Ramp(ramp);
        Buffer b;
        // Pan (3, 3) with a 2 x 2 image at zoom 1 leaves pixel (0, 0) uncovered.
        F2UCPourAffichage(I, b.R, b.G, b.B, 6, 6, L, 3, 3, 1.0, 1);
        EXPECT_EQ(b.R(0, 0), b.G(0, 0)) << ramp;
        EXPECT_EQ(b.G(0, 0), b.B(0, 0)) << ramp;
        EXPECT_EQ(b.R(0, 0), L.R[64]) << ramp;
    }
}

// Whether each form passes the buffer through its colour table: the result
// is compared with the same drawing without table, recoloured by hand.
struct TableCase {
    const char* name;
    // True where the form recolours through its table; forms with no table argument cannot do so.
    bool applies;
    std::function<void(const Plane&, const cLUT&, Buffer&)> draw;
};

class ColourTablePerForm : public ::testing::TestWithParam<TableCase> {};

// Wraps a plane as a volume of depth 1, so plane 0 along axis 0 gives the plane back.
F3DTModel<uchar> OnePlaneVolume(const Plane& I)
{
    F3DTModel<uchar> V;
    Resize(V, I.W, I.H, 1);
    for (int i = 0; i < I.W * I.H; ++i) V(i) = I(i);
    return V;
}

TEST_P(ColourTablePerForm, TableAppliedOnlyWhereTheFormSaysSo)
{
    // 20 * y + 7 * x stays below 256 and never equals 64 on this grid, so the lift plays no part
    // in the comparison.
    const Plane I = Pattern<uchar>(12, 9, [](int y, int x) { return 20 * y + 7 * x; });
    const cLUT jet = Ramp(LUTJet);
    Buffer plain, got;
    // Reference: form C, with no table, at pan (3, 2) and zoom 1, recoloured by hand only for
    // forms that apply the table.
    F2UCPourAffichage(I, I, I, plain.R, plain.G, plain.B, 20, 16, 3, 2, 1.0, 1.0, 1);
    if (GetParam().applies) ApplyByHand(jet, plain.R, plain.G, plain.B);
    GetParam().draw(I, jet, got);
    ExpectSame(got, plain, GetParam().name);
}

// Empty typed images and volumes for argument slots that the chosen code does not read.
const F2DTModel<int> kNoI;
const F2DTModel<float> kNoF;
const F2DTModel<double> kNoD;
const F2DTModel<CompX> kNoCX;
const F3DTModel<uchar> kNoVol;
const F3DTModel<int> kNoVolI;
const F3DTModel<float> kNoVolF;
const F3DTModel<double> kNoVolD;
const F3DTModel<CompX> kNoVolCX;

INSTANTIATE_TEST_SUITE_P(
    Forms, ColourTablePerForm,
    ::testing::Values(
        TableCase{"A", true,
                  [](const Plane& I, const cLUT& L, Buffer& b) {
                      F2UCPourAffichage(I, I, I, b.R, b.G, b.B, 20, 16, L, 3, 2, 1.0, 1);
                  }},
        TableCase{"B", true,
                  [](const Plane& I, const cLUT& L, Buffer& b) {
                      F2UCPourAffichage(I, I, I, b.R, b.G, b.B, 20, 16, L, 3, 2, 1.0, 1.0, 1, false);
                  }},
        TableCase{"C", false,
                  [](const Plane& I, const cLUT&, Buffer& b) {
                      F2UCPourAffichage(I, I, I, b.R, b.G, b.B, 20, 16, 3, 2, 1.0, 1.0, 1);
                  }},
        TableCase{"D", false,
                  [](const Plane& I, const cLUT&, Buffer& b) {
                      F2UCPourAffichage(I, I, I, b.R, b.G, b.B, 20, 16, 3, 2, 1.0, 1.0, 1, false);
                  }},
        TableCase{"E", true,
                  [](const Plane& I, const cLUT& L, Buffer& b) {
                      F2UCPourAffichage(I, b.R, b.G, b.B, 20, 16, L, 3, 2, 1.0, 1);
                  }},
        TableCase{"F", true,
                  [](const Plane& I, const cLUT& L, Buffer& b) {
                      F2UCPourAffichage(I, b.R, b.G, b.B, 20, 16, L, 3, 2, 1.0, 1.0, 1);
                  }},
        TableCase{"G", true,
                  [](const Plane& I, const cLUT& L, Buffer& b) {
                      // Code 202 with adaptation off: the float slot is empty, and the three
                      // planes pass through the table as in form B.
                      F2UCPourAffichage(202, I, I, I, I, kNoI, kNoF, kNoD, kNoCX, b.R, b.G, b.B, 20, 16, L, 3, 2,
                                        1.0, 1.0, 1, false, false, 0.0);
                  }},
        TableCase{"L", true,
                  [](const Plane& I, const cLUT& L, Buffer& b) {
                      // Type 300 with plane 0 along axis 0 of the one-plane volume, panned by (3,
                      // 2).
                      F3UCPourAffichage(300, L, OnePlaneVolume(I), kNoVol, kNoVol, kNoVol, b.R, b.G, b.B, 20, 16, 0,
                                        0, 3, 2, 1.0, 1);
                  }},
        TableCase{"M", true,
                  [](const Plane& I, const cLUT& L, Buffer& b) {
                      F3UCPourAffichage(300, L, OnePlaneVolume(I), kNoVol, kNoVol, kNoVol, b.R, b.G, b.B, 20, 16, 0,
                                        0, 3, 2, 1.0, 1.0, 1, false);
                  }},
        TableCase{"N", false,
                  [](const Plane& I, const cLUT&, Buffer& b) {
                      F3UCPourAffichage(300, OnePlaneVolume(I), kNoVol, kNoVol, kNoVol, b.R, b.G, b.B, 20, 16, 0, 0,
                                        3, 2, 1.0, 1.0, 1);
                  }},
        TableCase{"J", false,
                  [](const Plane& I, const cLUT&, Buffer& b) {
                      F3UCPourAffichage(OnePlaneVolume(I), b.R, b.G, b.B, 20, 16, 0, 0, 3, 2, 1.0, 1);
                  }},
        TableCase{"K", false,
                  [](const Plane& I, const cLUT&, Buffer& b) {
                      F3UCPourAffichage(OnePlaneVolume(I), b.R, b.G, b.B, 20, 16, 0, 0, 3, 2, 1.0, 1.0, 1, false);
                  }},
        TableCase{"O", true,
                  [](const Plane& I, const cLUT& L, Buffer& b) {
                      F3UCPourAffichage(300, L, OnePlaneVolume(I), kNoVol, kNoVol, kNoVol, kNoVolI, kNoVolF,
                                        kNoVolD, kNoVolCX, b.R, b.G, b.B, 20, 16, 0, 0, 3, 2, 1.0, 1.0, 1, false,
                                        false, 0.0);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ scaler dispatch

// A thin bright line on a dark ground: the reduction scaler keeps it where
// plain sampling skips it.
Plane ThinLine()
{
    // Rows 3, 11, 19 and so on, plus column 29, are 250 on a ground of 10.
    return Pattern<uchar>(64, 64, [](int y, int x) { return (y % 8 == 3 || x == 29) ? 250 : 10; });
}

// Scales the image into three buffer-sized planes with background 64, by the reduction scaler or
// by plain MiseAEchelle. The result is the expected picture for a form showing the same image in
// all three planes through an identity table.
Buffer ByHand(const Plane& I, int X, int Y, int Wn, int Hn, int Wb, int Hb, bool reduction)
{
    Buffer b;
    for (Plane* P : {&b.R, &b.G, &b.B}) {
        Resize(*P, Wb, Hb);
        if (reduction)
            MiseAEchelleSuperQualityReduction<uchar>(I, *P, X, Y, Wn, Hn, 0, -1, 0, -1, 64);
        else
            MiseAEchelle<uchar>(I, *P, X, Y, Wn, Hn, 0, -1, 0, -1, 64);
    }
    return b;
}

TEST(DisplayScalerDispatch, FormBReducesWhateverFactFormDOnlyAtFactOne)
{
    const Plane I = ThinLine();
    const cLUT grey = Ramp(LUTGrey);
    // fact 4: Wn = 64 / 4 = 16 on a 32 x 32 buffer.
    const Buffer reduced = ByHand(I, 0, 0, 16, 16, 32, 32, true);
    const Buffer plain = ByHand(I, 0, 0, 16, 16, 32, 32, false);
    ASSERT_NE(Values(reduced.R), Values(plain.R)) << "the fixture must tell the scalers apart";

    Buffer b, d, dOff, bOff;
    F2UCPourAffichage(I, I, I, b.R, b.G, b.B, 128, 128, grey, 0, 0, 1.0, 1.0, 4, true);
    // Form D asks for reduction as well but at fact 4 matches the plain scaler.
    F2UCPourAffichage(I, I, I, d.R, d.G, d.B, 128, 128, 0, 0, 1.0, 1.0, 4, true);
    F2UCPourAffichage(I, I, I, bOff.R, bOff.G, bOff.B, 128, 128, grey, 0, 0, 1.0, 1.0, 4, false);
    ExpectSame(b, reduced, "form B, reduction asked, fact 4");
    ExpectSame(d, plain, "form D, reduction asked, fact 4");
    ExpectSame(bOff, plain, "form B, reduction not asked");

    // fact 1 with zoom 0.25: both forms reduce.
    const Buffer reduced1 = ByHand(I, 0, 0, 16, 16, 32, 32, true);
    // Zoom 0.25 at fact 1 gives the same 16 x 16 footprint on a 32 x 32 buffer.
    F2UCPourAffichage(I, I, I, d.R, d.G, d.B, 32, 32, 0, 0, 0.25, 0.25, 1, true);
    ExpectSame(d, reduced1, "form D, reduction asked, fact 1");
}

TEST(DisplayScalerDispatch, VolumeFormsReduceOnlyAtFactOne)
{
    const Plane I = ThinLine();
    const F3DTModel<uchar> V = OnePlaneVolume(I);
    Plane at4, at1;
    // With reduction asked, the volume form at fact 4 matches plain sampling; at fact 1 it matches
    // the reduction scaler.
    F3UCPourAffichage(V, at4, 128, 128, 0, 0, 0, 0, 1.0, 1.0, 4, true);
    EXPECT_EQ(Values(at4), Values(ByHand(I, 0, 0, 16, 16, 32, 32, false).R));
    F3UCPourAffichage(V, at1, 32, 32, 0, 0, 0, 0, 0.25, 0.25, 1, true);
    EXPECT_EQ(Values(at1), Values(ByHand(I, 0, 0, 16, 16, 32, 32, true).R));
}

// ------------------------------------------------------------------ adaptive display

// The adaptive composition written out with the toolkit's operations.
template <class T>
Buffer AdaptiveByHand(const F2DTModel<T>& I, int X, int Y, int Wn, int Hn, int Wb, int Hb, bool reduction,
                      double pourc, const cLUT& L)
{
    // A buffer-sized intermediate of the image's own type, so placement happens before the stretch
    // to 8 bits.
    F2DTModel<T> t(Wb, Hb);
    if (reduction)
        MiseAEchelleSuperQualityReduction<T>(I, t, X, Y, Wn, Hn, 0, -1, 0, -1, T(64));
    else
        MiseAEchelle<T>(I, t, X, Y, Wn, Hn, 0, -1, 0, -1, T(64));
    Buffer b;
    // Stretches the placed image to 8 bits, passing pourc for both of its percentage arguments,
    // then copies the grey result to all three planes before the table.
    F2DTtoF2UC<T>(t, b.G, true, 0, 0, true, 64, pourc, pourc);
    b.R = b.G;
    b.B = b.G;
    L.Application(b.R, b.G, b.B);
    return b;
}

struct AdaptiveCase {
    bool reduction;
    double pourc;
    int fact;
    double sw, sh;
    int decalX, decalY;
};

class AdaptiveCodes : public ::testing::TestWithParam<AdaptiveCase> {};

TEST_P(AdaptiveCodes, EachCodeMatchesItsCompositionByHand)
{
    const AdaptiveCase c = GetParam();
    // The display is 2 * WB + 1 = 181 by 141, so dividing by fact truncates: 181 / 2 = 90 and 181
    // / 3 = 60.
    const int WB = 90, HB = 70;
    const int fact = c.fact;
    const cLUT glow = Ramp(LUTGlow);
    // Placement as the forms compute it, pan / fact and trunc(size * zoom) / fact. In the second
    // case, W = 37 at zoom 2.5 and fact 2 gives trunc(92.5) / 2 = 46, and pan -13 / 2 = -6.
    const auto fp = [&](int W, int H) {
        return std::vector<int>{c.decalX / fact, c.decalY / fact, static_cast<int>(W * c.sw) / fact,
                                static_cast<int>(H * c.sh) / fact};
    };
    // Each typed image has its own size and range, so a code that read the wrong slot would give a
    // different picture.
    const Plane IR = Random<uchar>(37, 29, 0, 255.9, 1), IG = Random<uchar>(37, 29, 30, 90, 2),
                IB = Random<uchar>(37, 29, 100, 140, 3);
    const Plane IUC = Random<uchar>(41, 23, 0, 255.9, 4);
    const F2DTModel<int> II = Random<int>(33, 31, -5000, 5000, 5);
    const F2DTModel<float> IF = Random<float>(35, 27, -1.0, 3.0, 6);
    const F2DTModel<double> ID = Random<double>(29, 39, 1e3, 2e3, 7);
    F2DTModel<CompX> ICX(31, 33);
    const F2DTModel<double> re = Random<double>(31, 33, -7.0, 7.0, 8), im = Random<double>(31, 33, 50, 90, 9);
    for (int i = 0; i < 31 * 33; ++i) ICX(i) = CompX(re(i), im(i));
    // One scratch shared by every code and every pass, so a scratch filled by one code is reused
    // by the next.
    DisplayScratch scratch;

    auto run = [&](int code, Buffer& b, bool withScratch) {
        if (withScratch)
            F2UCPourAffichage(code, IR, IG, IB, IUC, II, IF, ID, ICX, b.R, b.G, b.B, 2 * WB + 1, 2 * HB + 1, glow,
                              c.decalX, c.decalY, c.sw, c.sh, fact, c.reduction, true, c.pourc, scratch);
        else
            F2UCPourAffichage(code, IR, IG, IB, IUC, II, IF, ID, ICX, b.R, b.G, b.B, 2 * WB + 1, 2 * HB + 1, glow,
                              c.decalX, c.decalY, c.sw, c.sh, fact, c.reduction, true, c.pourc);
    };
    const int Wb = (2 * WB + 1) / fact, Hb = (2 * HB + 1) / fact;

    auto grey = [&](auto& I) {
        const auto p = fp(I.W, I.H);
        return AdaptiveByHand(I, p[0], p[1], p[2], p[3], Wb, Hb, c.reduction, c.pourc, glow);
    };
    // 210: each channel placed, then mapped with its own window.
    Buffer want210;
    {
        // Code 210 places each colour plane separately and stretches each with its own window,
        // then recolours once.
        const auto p = fp(IR.W, IR.H);
        Plane t(Wb, Hb);
        const Plane* src[3] = {&IR, &IG, &IB};
        Plane* dst[3] = {&want210.R, &want210.G, &want210.B};
        for (int k = 0; k < 3; ++k) {
            if (c.reduction)
                MiseAEchelleSuperQualityReduction<uchar>(*src[k], t, p[0], p[1], p[2], p[3], 0, -1, 0, -1, 64);
            else
                MiseAEchelle<uchar>(*src[k], t, p[0], p[1], p[2], p[3], 0, -1, 0, -1, 64);
            F2DTtoF2UC<uchar>(t, *dst[k], true, 0, 0, true, 64, c.pourc, c.pourc);
        }
        glow.Application(want210.R, want210.G, want210.B);
    }
    F2DTModel<double> reByHand;
    // Code 204 shows the real part of the complex image, stretched like a double image.
    GetRe(ICX, reByHand);
    const std::vector<std::pair<int, Buffer>> want = {
        {210, want210}, {200, grey(IUC)}, {201, grey(II)}, {202, grey(IF)}, {203, grey(ID)}, {204, grey(reByHand)}};
    // With scratch, then without, then with the scratch as the first pass left it, to show that
    // used scratch contents do not change a redraw.
    for (bool withScratch : {true, false, true})
        for (const auto& [code, w] : want) {
            Buffer got;
            run(code, got, withScratch);
            ExpectSame(got, w, "code " + std::to_string(code) + (withScratch ? " with scratch" : ""));
        }
}

INSTANTIATE_TEST_SUITE_P(Settings, AdaptiveCodes,
                         ::testing::Values(AdaptiveCase{false, 0.0, 1, 1.0, 1.0, 0, 0},
                                           AdaptiveCase{false, 0.02, 2, 2.5, 1.7, -13, 9},
                                           AdaptiveCase{true, 0.01, 2, 0.5, 0.4, 7, -5},
                                           AdaptiveCase{true, 0.0, 1, 3.0, 3.0, -40, -30},
                                           AdaptiveCase{false, 0.05, 3, 0.3, 0.9, 20, 11}));

TEST(DisplayAdaptive, EachColourChannelGetsItsOwnWindow)
{
    // Red spans 10 ... 20 and green 100 ... 200: both fill 0 ... 255.
    const Plane R = Pattern<uchar>(11, 11, [](int y, int x) { return 10 + (x + y) / 2; });
    const Plane G = Pattern<uchar>(11, 11, [](int y, int x) { return 100 + 5 * (x + y); });
    const Plane B = Filled<uchar>(11, 11, 30);
    Buffer b;
    // Code 210 with adaptation on and pourc 0, through the identity table.
    F2UCPourAffichage(210, R, G, B, Plane(), kNoI, kNoF, kNoD, kNoCX, b.R, b.G, b.B, 11, 11,
                      kIdentity, 0, 0, 1.0, 1.0, 1, false, true, 0.0);
    EXPECT_EQ(b.R(0, 0), 0);
    EXPECT_GE(b.R(10, 10), 254);
    EXPECT_EQ(b.G(0, 0), 0);
    EXPECT_GE(b.G(10, 10), 254);
}

TEST(DisplayAdaptive, IntImageIsStretchedLinearlyAndShownGrey)
{
    // -1000 ... 1000 with no clipping: (v + 1000) * 255 / 2000, 64 lifted.
    const F2DTModel<int> I = Pattern<int>(21, 1, [](int, int x) { return -1000 + 100 * x; });
    Buffer b;
    F2UCPourAffichage(201, Plane(), Plane(), Plane(), Plane(), I, kNoF, kNoD, kNoCX, b.R, b.G, b.B, 30, 2, kIdentity,
                      0, 0, 1.0, 1.0, 1, false, true, 0.0);
    const double factor = 255.0 / 2000.0;
    for (int x = 0; x < 21; ++x) {
        // For x = 10, v = 0 gives 1000 * 0.1275 = 127.5, truncated to 127.
        int lvl = static_cast<int>((I(0, x) + 1000.0) * factor);
        if (lvl == 64) lvl = 65;
        EXPECT_EQ(b.G(0, x), lvl) << x;
        EXPECT_EQ(b.R(0, x), b.G(0, x));
        EXPECT_EQ(b.B(0, x), b.G(0, x));
    }
    // Uncovered pixels, and the row below, stay 64.
    EXPECT_EQ(b.G(0, 25), 64);
    EXPECT_EQ(b.G(1, 3), 64);
}

TEST(DisplayAdaptive, UnlistedCodeShowsTheBackgroundAlone)
{
    const Plane I = Filled<uchar>(5, 5, 200);
    const cLUT jet = Ramp(LUTJet);
    // Codes 205 and 211 fall outside the listed codes and 1 lies below them; each fills the whole
    // 16 x 8 buffer with jet's entry 64.
    for (int code : {205, 211, 1}) {
        Buffer b;
        // Prefilled with 7, so that pixels left unwritten would be caught.
        b.R = Filled<uchar>(16, 8, 7);
        F2UCPourAffichage(code, I, I, I, I, kNoI, kNoF, kNoD, kNoCX, b.R, b.G, b.B, 16, 8, jet, 0, 0, 1.0, 1.0, 1,
                          false, true, 0.0);
        ASSERT_EQ(b.R.W, 16);
        for (int i = 0; i < 16 * 8; ++i) {
            ASSERT_EQ(b.R(i), jet.R[64]) << code;
            ASSERT_EQ(b.G(i), jet.G[64]) << code;
            ASSERT_EQ(b.B(i), jet.B[64]) << code;
        }
    }
}

TEST(DisplayAdaptive, WithoutAdaptationTheTypedArraysAreIgnored)
{
    const Plane R = Random<uchar>(20, 10, 0, 255, 11), G = Random<uchar>(20, 10, 0, 255, 12),
                B = Random<uchar>(20, 10, 0, 255, 13);
    const F2DTModel<float> IF = Random<float>(50, 50, 0, 1, 14);
    const cLUT jet = Ramp(LUTJet);
    Buffer formB;
    // Form B reference with jet, pan (3, -2) and zooms 1.3 and 0.8.
    F2UCPourAffichage(R, G, B, formB.R, formB.G, formB.B, 64, 32, jet, 3, -2, 1.3, 0.8, 1, true);
    // Code 202 with adaptation off, and codes 0 and -5 with it on, all give form B's picture, and
    // the float image is never read; code 1 above gives the background instead.
    for (auto [code, adapt] : {std::pair{202, false}, std::pair{0, true}, std::pair{-5, true}}) {
        Buffer g;
        F2UCPourAffichage(code, R, G, B, Plane(), kNoI, IF, kNoD, kNoCX, g.R, g.G, g.B, 64, 32, jet, 3, -2, 1.3, 0.8,
                          1, true, adapt, 0.1);
        ExpectSame(g, formB, "code " + std::to_string(code));
    }
}

// ------------------------------------------------------------------ volumes

// W = 64, H = 32, Z = 10, voxel values tell their position.
F3DTModel<uchar> CodedVolume()
{
    F3DTModel<uchar> V;
    Resize(V, 64, 32, 10);
    // Voxel (z, y, x) holds (z * 61 + y * 7 + x * 3) % 256, so plane cuts along different axes
    // differ.
    for (int z = 0; z < 10; ++z)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) V(z, y, x) = static_cast<uchar>((z * 61 + y * 7 + x * 3) % 256);
    return V;
}

struct AxisCase {
    // axe picks the cutting axis and plan the plane's position along it.
    int axe, plan;
    int w, h;  // plane image size
    std::function<uchar(const F3DTModel<uchar>&, int, int)> voxel;  // plane (row, column)
};

class VolumeAxes : public ::testing::TestWithParam<AxisCase> {};

TEST_P(VolumeAxes, PlaneHasItsSizeAndPlacement)
{
    const AxisCase c = GetParam();
    const F3DTModel<uchar> V = CodedVolume();
    Plane IM;
    // Zoom 2 and fact 2 show the plane at its own size, panned by (6, 4).
    F3UCPourAffichage(V, IM, 200, 160, c.plan, c.axe, 12, 8, 2.0, 2);
    // A 200 x 160 display at fact 2 gives a 100 x 80 buffer, and zoom 2 keeps the plane's size.
    ASSERT_EQ(IM.W, 100);
    ASSERT_EQ(IM.H, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            // Pan (12, 8) / 2 = (6, 4).
            const int r = y - 4, col = x - 6;
            const bool inside = r >= 0 && r < c.h && col >= 0 && col < c.w;
            ASSERT_EQ(IM(y, x), inside ? Shown(c.voxel(V, r, col)) : uchar(64)) << y << ", " << x;
        }
}

// Axis 0 cuts a 64 x 32 z plane, and plan 99 gives plane 9. Axis 1 gives 10 x 64 with z across and
// x down, and plan -4 gives plane 0. Axis 2 gives 32 x 10 with y across and z down. Axis 3 gives a
// single pixel of level 0.
INSTANTIATE_TEST_SUITE_P(
    Axes, VolumeAxes,
    ::testing::Values(
        AxisCase{0, 3, 64, 32, [](const F3DTModel<uchar>& V, int r, int c) { return V(3, r, c); }},
        AxisCase{0, 99, 64, 32, [](const F3DTModel<uchar>& V, int r, int c) { return V(9, r, c); }},
        AxisCase{1, 5, 10, 64, [](const F3DTModel<uchar>& V, int r, int c) { return V(c, 5, r); }},
        AxisCase{1, -4, 10, 64, [](const F3DTModel<uchar>& V, int r, int c) { return V(c, 0, r); }},
        AxisCase{2, 17, 32, 10, [](const F3DTModel<uchar>& V, int r, int c) { return V(r, c, 17); }},
        AxisCase{3, 0, 1, 1, [](const F3DTModel<uchar>&, int, int) { return uchar(0); }}));

TEST(VolumeForms, GreyFormsCopyTheFirstPlaneAndColourVolumesUseTheirOwn)
{
    const F3DTModel<uchar> V = CodedVolume();
    // VG and VB differ from V, so a form that read the wrong volume would be caught.
    F3DTModel<uchar> VR = V, VG = V, VB = V;
    for (std::int64_t i = 0; i < 64 * 32 * 10; ++i) {
        VG(i) = static_cast<uchar>(255 - V(i));
        VB(i) = static_cast<uchar>(V(i) / 2);
    }
    Plane one;
    // Plane 4 along axis 1, pan (-7, 3), zoom 1.5 and fact 1.
    F3UCPourAffichage(V, one, 150, 90, 4, 1, -7, 3, 1.5, 1);
    Buffer j;
    F3UCPourAffichage(V, j.R, j.G, j.B, 150, 90, 4, 1, -7, 3, 1.5, 1);
    EXPECT_EQ(Values(j.R), Values(one));
    EXPECT_EQ(Values(j.G), Values(one));
    EXPECT_EQ(Values(j.B), Values(one));

    const cLUT cyc = Ramp(LUTCyclic);
    Buffer colour, want;
    // Type 310 places VR, VG and VB each like a grey volume, then applies the cyclic table to all
    // three.
    F3UCPourAffichage(310, cyc, V, VR, VG, VB, colour.R, colour.G, colour.B, 150, 90, 4, 1, -7, 3, 1.5, 1);
    F3UCPourAffichage(VR, want.R, 150, 90, 4, 1, -7, 3, 1.5, 1);
    F3UCPourAffichage(VG, want.G, 150, 90, 4, 1, -7, 3, 1.5, 1);
    F3UCPourAffichage(VB, want.B, 150, 90, 4, 1, -7, 3, 1.5, 1);
    cyc.Application(want.R, want.G, want.B);
    ExpectSame(colour, want, "form L, type 310");

    Buffer n;
    // Type 302 without a table shows V in all three planes, the same as grey form J.
    F3UCPourAffichage(302, V, VR, VG, VB, n.R, n.G, n.B, 150, 90, 4, 1, -7, 3, 1.5, 1.5, 1);
    ExpectSame(n, j, "form N, grey type");
}

// Form O's adaptive path equals form G on the planes extracted by hand.
TEST(VolumeForms, AdaptiveDispatchMatchesFormGOnTheExtractedPlane)
{
    const F3DTModel<uchar> V = CodedVolume();
    F3DTModel<uchar> VG = V;
    for (std::int64_t i = 0; i < 64 * 32 * 10; ++i) VG(i) = static_cast<uchar>(V(i) / 3 + 20);
    F3DTModel<int> VI;
    F3DTModel<float> VF;
    F3DTModel<double> VD;
    F3DTModel<CompX> VCX;
    Resize(VI, 64, 32, 10);
    Resize(VF, 64, 32, 10);
    Resize(VD, 64, 32, 10);
    Resize(VCX, 64, 32, 10);
    for (std::int64_t i = 0; i < 64 * 32 * 10; ++i) {
        // Each typed volume derives from V by a different map, so each type shows its own picture.
        VI(i) = V(i) * 1000 - 70000;
        VF(i) = static_cast<float>(V(i)) * 0.01f;
        VD(i) = V(i) * -3.5;
        VCX(i) = CompX(V(i) * 2.0, 1.0);
    }
    const cLUT jet = Ramp(LUTJet);
    for (int axe : {0, 1, 2}) {
        // Plane sizes along axes 0, 1 and 2 of the 64 x 32 x 10 volume.
        const int pw[3] = {64, 10, 32}, ph[3] = {32, 64, 10};
        auto plane = [&](const auto& vol, auto& P) {
            Resize(P, pw[axe], ph[axe]);
            if (axe == 0) GetZPlane(vol, P, 6, -1, -1, 0, 0);
            if (axe == 1) GetYPlane(vol, P, 6, -1, -1, 0, 0);
            if (axe == 2) GetXPlane(vol, P, 6, -1, -1, 0, 0);
        };
        Plane pR, pG;
        F2DTModel<int> pI;
        F2DTModel<float> pF;
        F2DTModel<double> pD;
        F2DTModel<CompX> pCX;
        plane(V, pR);
        plane(VG, pG);
        plane(VI, pI);
        plane(VF, pF);
        plane(VD, pD);
        plane(VCX, pCX);
        // Each volume type t displays like 2D code t - 100 on the plane at position 6.
        for (int type : {300, 301, 302, 303, 304, 310}) {
            Buffer got, want;
            DisplayScratch scratch;
            F3UCPourAffichage(type, jet, V, V, VG, V, VI, VF, VD, VCX, got.R, got.G, got.B, 180, 140, 6, axe, -9, 5,
                              2.5, 1.5, 2, false, true, 0.02, scratch);
            // pR fills the blue and 8-bit grey slots, just as V fills them in the volume call.
            F2UCPourAffichage(type - 100, pR, pG, pR, pR, pI, pF, pD, pCX, want.R, want.G, want.B, 180, 140, jet, -9,
                              5, 2.5, 1.5, 2, false, true, 0.02);
            ExpectSame(got, want, "type " + std::to_string(type) + " axis " + std::to_string(axe));
        }
    }
    // A type that names no volume shows the background; without adaptation
    // form O is form M.
    Buffer bg, m, o;
    // Type 305 names no volume, so the whole 20 x 20 buffer is jet entry 64.
    F3UCPourAffichage(305, jet, V, V, V, V, VI, VF, VD, VCX, bg.R, bg.G, bg.B, 20, 20, 0, 0, 0, 0, 1.0, 1.0, 1, false,
                      true, 0.0);
    for (int i = 0; i < 400; ++i) ASSERT_EQ(bg.R(i), jet.R[64]);
    F3UCPourAffichage(302, jet, V, V, V, V, m.R, m.G, m.B, 90, 70, 2, 1, 4, 4, 0.7, 1.2, 1, true);
    // Adaptation off with pourc 0.3: the typed volumes and pourc play no part, and the result
    // equals form M's.
    F3UCPourAffichage(302, jet, V, V, V, V, VI, VF, VD, VCX, o.R, o.G, o.B, 90, 70, 2, 1, 4, 4, 0.7, 1.2, 1, true,
                      false, 0.3);
    ExpectSame(o, m, "form O without adaptation");
}

// ------------------------------------------------------------------ painting over a buffer

TEST(DisplayAdd, PaintsTheFootprintAndLeavesTheRestAlone)
{
    // Level 64 wherever (x + y) % 3 != 0, otherwise 180 + x.
    const Plane I = Pattern<uchar>(10, 6, [](int y, int x) { return (x + y) % 3 ? 64 : 180 + x; });
    Buffer b;
    b.R = Pattern<uchar>(30, 20, [](int y, int x) { return (x * 13 + y) % 251; });
    b.G = Filled<uchar>(30, 20, 5);
    b.B = Filled<uchar>(30, 20, 9);
    const Buffer before = b;
    // Zoom 2, fact 2: the image keeps its size; pan (-4, 7) -> (-2, 3).
    F2UCAddPourAffichage(I, I, I, b.R, b.G, b.B, 999, 999, -4, 7, 2.0, 2);
    ASSERT_EQ(b.R.W, 30);
    ASSERT_EQ(b.R.H, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            // The 10 x 6 source at pan (-2, 3): columns 0 to 7 show source columns 2 to 9, and
            // rows 3 to 8 show source rows 0 to 5.
            const bool inside = x < 8 && y >= 3 && y < 9;
            const uchar want = inside ? I(y - 3, x + 2) : before.R(y, x);  // 64 is not lifted here
            ASSERT_EQ(b.R(y, x), want) << y << ", " << x;
            ASSERT_EQ(b.G(y, x), inside ? I(y - 3, x + 2) : uchar(5));
        }
    // The two-zoom form with stretched width.
    Buffer c = before;
    // Zooms 2 and 1 at fact 1 give a 20 x 6 footprint at (0, 0); pixels outside keep their old
    // values, as MiseAEchelleWithoutInit leaves them.
    F2UCAddPourAffichage(I, I, I, c.R, c.G, c.B, 0, 0, 0, 0, 2.0, 1.0, 1);
    Plane want = before.R;
    MiseAEchelleWithoutInit(I, want, 0, 0, 20, 6, 0, -1, 0, -1);
    EXPECT_EQ(Values(c.R), Values(want));
    EXPECT_EQ(c.R(19, 29), before.R(19, 29));
}

// ------------------------------------------------------------------ arguments a caller should not pass

TEST(DisplayArguments, FactBelowOneIsTakenAsOne)
{
    const Plane I = Random<uchar>(16, 12, 0, 255, 21);
    Buffer one, zero, neg;
    F2UCPourAffichage(I, I, I, one.R, one.G, one.B, 40, 30, 5, -3, 1.5, 1.5, 1);
    // A fact of 0 and a fact of -2 both draw as fact 1.
    F2UCPourAffichage(I, I, I, zero.R, zero.G, zero.B, 40, 30, 5, -3, 1.5, 1.5, 0);
    F2UCPourAffichage(I, I, I, neg.R, neg.G, neg.B, 40, 30, 5, -3, 1.5, 1.5, -2);
    ExpectSame(zero, one, "fact 0");
    ExpectSame(neg, one, "fact -2");
    Plane v1, v0;
    const F3DTModel<uchar> V = OnePlaneVolume(I);
    F3UCPourAffichage(V, v1, 40, 30, 0, 0, 5, -3, 1.5, 1);
    F3UCPourAffichage(V, v0, 40, 30, 0, 0, 5, -3, 1.5, 0);
    EXPECT_EQ(Values(v0), Values(v1));
}

TEST(DisplayArguments, NegativeDisplayAreaGivesAnEmptyBuffer)
{
    const Plane I = Filled<uchar>(4, 4, 100);
    Buffer b;
    // Width -10 gives a 0-wide buffer of height 20, and the call still returns true.
    EXPECT_TRUE(F2UCPourAffichage(I, I, I, b.R, b.G, b.B, -10, 20, kIdentity, 0, 0, 1.0, 1));
    EXPECT_EQ(b.R.W, 0);
    EXPECT_EQ(b.R.H, 20);
    // The adaptive float path behaves the same way: height -20 gives a 10 x 0 buffer.
    EXPECT_TRUE(F2UCPourAffichage(202, I, I, I, I, kNoI, Filled<float>(4, 4, 1.0f), kNoD, kNoCX, b.R, b.G, b.B, 10,
                                  -20, kIdentity, 0, 0, 1.0, 1.0, 1, false, true, 0.1));
    EXPECT_EQ(b.G.W, 10);
    EXPECT_EQ(b.G.H, 0);
}

TEST(DisplayArguments, HugeZoomSaturatesInsteadOfOverflowing)
{
    // trunc(4 * 1e300) saturates to 2147483647: the first source pixel covers the buffer.
    const Plane I = Pattern<uchar>(4, 4, [](int y, int x) { return 10 + 4 * y + x; });
    Buffer b;
    F2UCPourAffichage(I, I, I, b.R, b.G, b.B, 8, 8, 0, 0, 1e300, 1e300, 1);
    // Every buffer pixel shows source (0, 0), whose level is 10.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(b.R(i), 10);
}

// ------------------------------------------------------------------ redraws

TEST(DisplayRedraw, BuffersAndScratchKeepTheirStorage)
{
    const F2DTModel<float> IF = Random<float>(300, 200, -5.0, 5.0, 31);
    const cLUT jet = Ramp(LUTJet);
    Buffer b;
    DisplayScratch scratch;
    // Code 202 with a scratch: placement goes into scratch.placedF at buffer size 120 x 80, while
    // the double and real-part slots stay empty.
    F2UCPourAffichage(202, Plane(), Plane(), Plane(), Plane(), kNoI, IF, kNoD, kNoCX, b.R, b.G, b.B, 120, 80, jet, 0,
                      0, 0.5, 0.5, 1, false, true, 0.01, scratch);
    ASSERT_TRUE(scratch.placedF.has_value());
    EXPECT_EQ(scratch.placedF->W, 120);  // buffer-sized, not image-sized
    EXPECT_EQ(scratch.placedF->H, 80);
    EXPECT_FALSE(scratch.placedD.has_value());
    EXPECT_FALSE(scratch.realPart.has_value());
    // Saved pointers show that a redraw at the same buffer size reuses both the plane and the
    // scratch storage.
    const uchar* r = b.R.data;
    const float* t = scratch.placedF->data;
    Buffer first = b;
    F2UCPourAffichage(202, Plane(), Plane(), Plane(), Plane(), kNoI, IF, kNoD, kNoCX, b.R, b.G, b.B, 120, 80, jet, 7,
                      -3, 0.6, 0.6, 1, false, true, 0.01, scratch);
    EXPECT_EQ(b.R.data, r);
    EXPECT_EQ(scratch.placedF->data, t);
    Buffer fresh;
    // A drawing without scratch gives the reference for the redraw.
    F2UCPourAffichage(202, Plane(), Plane(), Plane(), Plane(), kNoI, IF, kNoD, kNoCX, fresh.R, fresh.G, fresh.B, 120,
                      80, jet, 7, -3, 0.6, 0.6, 1, false, true, 0.01);
    ExpectSame(b, fresh, "redraw with a used scratch");
}

} // namespace
