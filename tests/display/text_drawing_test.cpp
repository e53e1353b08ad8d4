#include "lumen/display/text_drawing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "image_fixtures.hpp"
#include "lumen/geometry/composition.hpp"
#include "lumen/display/labels.hpp"
#include "lumen/io/images/bitmap_io.hpp"

using namespace lumen;
using lumen_test::Filled;

namespace {

// Bounding box of the pixels where two images differ; empty() when none do.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
};

Box Changed(const F2DTModel<uchar>& a, const F2DTModel<uchar>& b)
{
    Box box;
    for (int y = 0; y < a.H; ++y)
        for (int x = 0; x < a.W; ++x)
            if (a(y, x) != b(y, x)) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
    return box;
}

int CountInk(const Bitmap& b, int bytesPerPixel, int background)
{
    int n = 0;
    for (int y = 0; y < b.Height; ++y)
        for (int x = 0; x < b.Width * bytesPerPixel; ++x) n += b.Row(y)[x] != background;
    return n;
}

} // namespace

TEST(TextLayout, LabelFontIsThirteenPixels)
{
    Bitmap b(8, 8, PixelFormat::Bgr24);
    const Graphics g(b);
    const TextSize one = g.MeasureString("H", LabelFont());
    const TextSize two = g.MeasureString("H\nH", LabelFont());
    // A 13-pixel em: the line (ascent plus descent) is a little taller.
    EXPECT_GE(one.Height, 13);
    EXPECT_LE(one.Height, 17);
    EXPECT_EQ(two.Height, 2 * one.Height);
    EXPECT_EQ(two.Width, one.Width);
    // A narrow face: "H" is well under an em wide.
    EXPECT_GE(one.Width, 5);
    EXPECT_LE(one.Width, 10);
    EXPECT_GT(g.MeasureString("HHHH", LabelFont()).Width, 3 * one.Width);
    EXPECT_EQ(g.MeasureString("", LabelFont()).Width, 0);
}

TEST(TextLayout, MissingFamilyFallsBackToAFaceThatDraws)
{
    Bitmap b(60, 24, PixelFormat::Bgr24);
    Graphics g(b);
    g.DrawString("Abc", Font("No Such Family For Lumen", 9.75f, FontStyle::Bold), SolidBrush(Color::White()), 2, 2);
    EXPECT_GT(CountInk(b, 3, 0), 20);
}

TEST(TextLayout, Utf8TextAndBadBytesAreDrawn)
{
    Bitmap plain(60, 24, PixelFormat::Bgr24), accented(60, 24, PixelFormat::Bgr24), bad(60, 24, PixelFormat::Bgr24);
    const SolidBrush white(Color::White());
    Graphics(plain).DrawString("e", LabelFont(), white, 2, 2);
    Graphics(accented).DrawString("\xC3\xA9", LabelFont(), white, 2, 2);  // U+00E9
    Graphics(bad).DrawString("\xFF", LabelFont(), white, 2, 2);
    EXPECT_GT(CountInk(accented, 3, 0), CountInk(plain, 3, 0));  // the accent adds ink
    EXPECT_GT(CountInk(bad, 3, 0), 0);                           // a replacement glyph
}

TEST(TextDrawing, CoverageBlendsTheBrushColourOverThePixel)
{
    Bitmap b(40, 24, PixelFormat::Bgr24);
    for (auto& v : b.Bits) v = 100;
    Graphics g(b);
    g.DrawString("M", LabelFont(), SolidBrush(Color::FromArgb(255, 250, 20, 0)), 4, 4);
    int full = 0, partial = 0;
    for (int y = 0; y < b.Height; ++y)
        for (int x = 0; x < b.Width; ++x) {
            const std::uint8_t* p = b.Row(y) + 3 * x;
            if (p[0] == 100 && p[1] == 100 && p[2] == 100) continue;
            // Every touched pixel lies between the background and the brush,
            // with the same weight in every channel (blue 0, green 20, red 250).
            EXPECT_LE(p[0], 100);
            EXPECT_LE(p[1], 100);
            EXPECT_GE(p[2], 100);
            const double w = (100.0 - p[0]) / 100.0;
            EXPECT_NEAR(p[1], 100 - w * 80, 1.0);
            EXPECT_NEAR(p[2], 100 + w * 150, 1.0);
            if (p[0] == 0 && p[1] == 20 && p[2] == 250)
                ++full;
            else
                ++partial;
        }
    EXPECT_GT(full, 10);
    EXPECT_GT(partial, 5);  // anti-aliased edges
}

TEST(TextDrawing, GlowDrawsTheColourOverABlackRim)
{
    Bitmap b(50, 26, PixelFormat::Bgr24);
    for (auto& v : b.Bits) v = 128;
    Graphics g(b);
    EXPECT_TRUE(AffichageLueurExterne(g, "Ok", LabelFont(), Color::FromArgb(255, 255, 0, 0), 5, 5));
    int red = 0, black = 0;
    for (int y = 0; y < b.Height; ++y)
        for (int x = 0; x < b.Width; ++x) {
            const std::uint8_t* p = b.Row(y) + 3 * x;
            red += p[0] == 0 && p[1] == 0 && p[2] == 255;
            black += p[0] <= 40 && p[1] <= 40 && p[2] <= 40;
        }
    EXPECT_GT(red, 10);    // the colour is drawn last, over the black copies
    EXPECT_GT(black, 10);  // the dark rim around it

    // The shorter forms: white, then white in the label font.
    Bitmap w1(50, 26, PixelFormat::Bgr24), w2(50, 26, PixelFormat::Bgr24), w3(50, 26, PixelFormat::Bgr24);
    for (Bitmap* bm : {&w1, &w2, &w3})
        for (auto& v : bm->Bits) v = 128;
    Graphics g1(w1), g2(w2), g3(w3);
    AffichageLueurExterne(g1, "Ok", LabelFont(), Color::White(), 5, 5);
    AffichageLueurExterne(g2, "Ok", LabelFont(), 5, 5);
    AffichageLueurExterne(g3, "Ok", 5, 5);
    EXPECT_EQ(w2.Bits, w1.Bits);
    EXPECT_EQ(w3.Bits, w1.Bits);
    EXPECT_NE(w1.Bits, b.Bits);
}

TEST(TextDrawing, SafeFromSeveralThreads)
{
    auto draw = [](Bitmap& b, int k) {
        Graphics g(b);
        // Several sizes, so faces are opened while other threads draw.
        for (int i = 0; i < 20; ++i)
            AffichageLueurExterne(g, "Threads " + std::to_string(i % 5), Font("Arial Narrow", 8.0f + (i + k) % 6, FontStyle::Bold),
                                  Color::White(), 2, 2);
    };
    Bitmap single(90, 30, PixelFormat::Pbgra32);
    draw(single, 0);
    std::vector<Bitmap> bitmaps(4, Bitmap(90, 30, PixelFormat::Pbgra32));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back([&, t] { draw(bitmaps[t], 0); });
    for (auto& t : threads) t.join();
    for (const Bitmap& b : bitmaps) EXPECT_EQ(b.Bits, single.Bits);
}

// ------------------------------------------------------------ the label on a grey image

TEST(TextLabel, WhiteGlyphsWithADarkRimInsideTheLayoutBox)
{
    const F2DTModel<uchar> before = Filled<uchar>(120, 40, 100);
    F2DTModel<uchar> I = before;
    const int x = 10, y = 8;
    const std::string text = "Label 42";
    ASSERT_TRUE(WriteTextInsideImage(I, x, y, text));
    ASSERT_EQ(I.W, 120);
    ASSERT_EQ(I.H, 40);

    Bitmap scratch(1, 1, PixelFormat::Bgr24);
    const TextSize size = Graphics(scratch).MeasureString(text, LabelFont());
    const Box box = Changed(before, I);
    ASSERT_FALSE(box.empty());
    // Nothing changes outside the layout box grown by the one-pixel rim.
    EXPECT_GE(box.x0, x - 1);
    EXPECT_GE(box.y0, y - 1);
    EXPECT_LE(box.x1, x + size.Width);
    EXPECT_LE(box.y1, y + size.Height);
    // The text starts at the top-left of its box (not on a baseline at y).
    EXPECT_LE(box.x0, x + 2);
    EXPECT_LE(box.y0, y + 4);
    EXPECT_GE(box.x1, x + size.Width - 4);

    int white = 0, dark = 0, between = 0;
    for (int i = 0; i < I.W * I.H; ++i) {
        white += I(i) == 255;
        dark += I(i) <= 30;
        between += I(i) != 100 && I(i) != 255 && I(i) > 30;
    }
    EXPECT_GT(white, 40);
    EXPECT_GT(dark, 40);
    EXPECT_GT(between, 10);  // anti-aliased edges

    // Every fully white pixel is part of a glyph inside the rim: walking left
    // from it along its row, a darker-than-background pixel comes before the
    // untouched background.
    for (int r = 0; r < I.H; ++r)
        for (int c = 0; c < I.W; ++c) {
            if (I(r, c) != 255) continue;
            int k = c;
            while (k >= 0 && I(r, k) > 100) --k;
            ASSERT_GE(k, 0);
            EXPECT_LT(I(r, k), 100) << r << "," << c;
        }
}

TEST(TextLabel, PixelsAwayFromTheTextKeepTheirExactValues)
{
    F2DTModel<uchar> before(64, 30);
    for (int i = 0; i < before.W * before.H; ++i) before(i) = static_cast<uchar>((i * 37) % 256);
    F2DTModel<uchar> I = before;
    WriteTextInsideImage(I, 30, 12, "Zz");
    const Box box = Changed(before, I);
    ASSERT_FALSE(box.empty());
    for (int r = 0; r < I.H; ++r)
        for (int c = 0; c < I.W; ++c)
            if (r < box.y0 || r > box.y1 || c < box.x0 || c > box.x1) {
                ASSERT_EQ(I(r, c), before(r, c));
            }
    EXPECT_GE(box.x0, 29);
    EXPECT_GE(box.y0, 11);

    // Text that lies wholly outside changes nothing; an empty image stays empty.
    F2DTModel<uchar> J = before;
    WriteTextInsideImage(J, 200, 200, "far away");
    WriteTextInsideImage(J, -300, -300, "far away");
    EXPECT_TRUE(Changed(before, J).empty());
    F2DTModel<uchar> empty;
    Resize(empty, 0, 0);
    EXPECT_TRUE(WriteTextInsideImage(empty, 0, 0, "x"));
    EXPECT_EQ(empty.W, 0);
    EXPECT_EQ(empty.H, 0);
}

// A picture for a person to look at: labels over a dark, a mid-grey and a
// bright band and over a ramp, saved under the build tree.
TEST(TextLabel, SavesALabelPicture)
{
    F2DTModel<uchar> I(240, 80);
    for (int y = 0; y < I.H; ++y)
        for (int x = 0; x < I.W; ++x) I(y, x) = static_cast<uchar>(y < 20 ? 20 : y < 40 ? 128 : y < 60 ? 235 : x);
    WriteTextInsideImage(I, 6, 2, "Label 42 - dark");
    WriteTextInsideImage(I, 6, 22, "Arial Narrow 9.75 pt bold");
    WriteTextInsideImage(I, 6, 42, "bright: \xC3\xA9t\xC3\xA9 0.5 mm");
    WriteTextInsideImage(I, 6, 62, "ramp 0 ... 239");
    const std::filesystem::path dir = LUMEN_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(dir);
    const std::string fn = (dir / "text_label.png").string();
    ASSERT_TRUE(F2UCToPng(I, I, I, fn));
    EXPECT_TRUE(std::filesystem::file_size(fn) > 100);
    // The same, four times larger, to see the rim and the anti-aliasing.
    F2DTModel<uchar> big(4 * I.W, 4 * I.H);
    for (int y = 0; y < big.H; ++y)
        for (int x = 0; x < big.W; ++x) big(y, x) = I(y / 4, x / 4);
    ASSERT_TRUE(F2UCToPng(big, big, big, (dir / "text_label_x4.png").string()));
}
