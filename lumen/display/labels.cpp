#include "lumen/display/labels.hpp"

#include "lumen/arrays/bitmap_planes.hpp"

namespace lumen {

Font LabelFont() { return Font("Arial Narrow", 9.75f, FontStyle::Bold); }

bool AffichageLueurExterne(Graphics& g, std::string_view str, const Font& Ft, Color col, int cx, int cy)
{
    const SolidBrush black(Color::Black());
    const float x = static_cast<float>(cx), y = static_cast<float>(cy);
    g.DrawString(str, Ft, black, x - 1.0f, y);
    g.DrawString(str, Ft, black, x + 1.0f, y);
    g.DrawString(str, Ft, black, x, y - 1.0f);
    g.DrawString(str, Ft, black, x, y + 1.0f);
    g.DrawString(str, Ft, SolidBrush(col), x, y);
    return true;
}

bool AffichageLueurExterne(Graphics& g, std::string_view str, const Font& Ft, int cx, int cy)
{
    return AffichageLueurExterne(g, str, Ft, Color::White(), cx, cy);
}

bool AffichageLueurExterne(Graphics& g, std::string_view str, int cx, int cy)
{
    return AffichageLueurExterne(g, str, LabelFont(), Color::White(), cx, cy);
}

bool WriteTextInsideImage(F2DTModel<uchar>& I, int x, int y, std::string_view mes)
{
    // The bitmap of an empty image would be a 1 x 1 stand-in, and converting
    // it back would change the image's size.
    if (I.W <= 0 || I.H <= 0) return true;
    Bitmap bmp = F2UCToBmp(I, I, I);
    Graphics g = Graphics::FromImage(bmp);
    g.InterpolationMode = 7;  // high-quality bicubic
    g.TextRenderingHint = 5;  // fitted to the pixel grid
    g.SmoothingMode = 2;      // high quality
    AffichageLueurExterne(g, mes, LabelFont(), x, y);
    BmpToF2UC(bmp, I);
    return true;
}

} // namespace lumen
