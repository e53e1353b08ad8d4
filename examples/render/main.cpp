// Renders an image or volume file into display buffers, the way a viewer
// does, and saves each buffer as a PNG file.
//
//   render INPUT OUTDIR             display buffers of INPUT into OUTDIR
//   render --make16 INPUT OUT.tif   a 16-bit TIFF with a strong illumination
//                                   gradient made from a picture (a demo
//                                   input for the adaptive display)
//
// INPUT: a TIFF file (one page or a stack), a BMP, PNG or JPEG picture, or a
// typed-array file of the toolkit. Files written for an image:
//   ramp_<name>.png  the whole image under each of the seven colour ramps
//   pan_zoom.png     zoomed twice (for a 512-pixel image) and panned to the
//                    middle of the upper half
//   plain.png, adaptive.png (16-bit, float, double and complex images) the
//                    right half of the image, shown from the 8-bit form mapped
//                    over the whole image, then re-windowed over what is visible
// and for a volume:
//   axis0.png, axis1.png, axis2.png  the middle plane along each axis
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "lumen/lumen.hpp"

using namespace lumen;

namespace {

struct Loaded {
    int code = 0;
    F2DTModel<uchar> IM, IR, IG, IB;
    F2DTModel<int> II;
    F2DTModel<float> IF;
    F2DTModel<double> ID;
    F2DTModel<CompX> ICX;
    F3DTModel<uchar> VOL, VOLR, VOLG, VOLB;
    F3DTModel<int> VOLI;
    F3DTModel<float> VOLF;
    F3DTModel<double> VOLD;
    F3DTModel<CompX> VOLCX;
};

std::string Extension(const std::string& fn)
{
    std::string e = std::filesystem::path(fn).extension().string();
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

bool Load(const std::string& fn, Loaded& L)
{
    const std::string ext = Extension(fn);
    if (ext == ".tif" || ext == ".tiff")
        return TiffToFDA(fn, L.IM, L.IR, L.IG, L.IB, L.II, L.IF, L.VOL, L.VOLI, L.VOLF, L.VOLR, L.VOLG, L.VOLB,
                         L.code);
    if (ext == ".png" || ext == ".bmp" || ext == ".jpg" || ext == ".jpeg") {
        bool isrgb = false;
        if (!BitmapToF2UC(fn, L.IM, L.IR, L.IG, L.IB, isrgb)) return false;
        L.code = isrgb ? 210 : 200;
        return true;
    }
    std::int32_t code = 0;
    if (!UniversalLoad(fn, L.IM, L.II, L.IF, L.ID, L.ICX, L.IR, L.IG, L.IB, L.VOL, L.VOLI, L.VOLF, L.VOLD, L.VOLCX,
                       L.VOLR, L.VOLG, L.VOLB, code))
        return false;
    L.code = code;
    return true;
}

struct Output {
    std::filesystem::path dir;
    int written = 0;
    bool Save(const std::string& name, const F2DTModel<uchar>& R, const F2DTModel<uchar>& G,
              const F2DTModel<uchar>& B)
    {
        // The planes follow a pixel's byte order, as the screen takes them.
        const std::string fn = (dir / name).string();
        if (!F2UCToPng(R, G, B, fn)) {
            std::fprintf(stderr, "render: cannot write %s\n", fn.c_str());
            return false;
        }
        std::printf("%s (%d x %d)\n", fn.c_str(), R.W, R.H);
        ++written;
        return true;
    }
};

cLUT Ramp(int type)
{
    cLUT L;
    L.DefineLUT(type);
    return L;
}

// One view of a 2-D image: form G, adaptive or not.
struct View {
    int WB, HB, decalX, decalY;
    double s;
};

bool Render2D(const Loaded& L, Output& out)
{
    const int W = L.IR.W, H = L.IR.H;
    DisplayScratch scratch;
    F2DTModel<uchar> R, G, B;
    auto draw = [&](const View& v, const cLUT& lut, bool adapt) {
        F2UCPourAffichage(L.code, L.IR, L.IG, L.IB, L.IM, L.II, L.IF, L.ID, L.ICX, R, G, B, v.WB, v.HB, lut, v.decalX,
                          v.decalY, v.s, v.s, 1, false, adapt, 0.01, scratch);
    };

    // The whole image, 160 pixels on its longer side, under every ramp.
    const double fit = 160.0 / std::max(W, H);
    const View whole{static_cast<int>(W * fit), static_cast<int>(H * fit), 0, 0, fit};
    const char* names[] = {"grey", "grey_inv", "glow", "glow_inv", "jet", "jet_inv", "cyclic"};
    bool ok = true;
    for (int ramp = LUTGrey; ramp <= LUTCyclic; ++ramp) {
        draw(whole, Ramp(ramp), false);
        ok = out.Save(std::string("ramp_") + names[ramp] + ".png", R, G, B) && ok;
    }

    // Zoomed and panned over a 320 x 240 area: 35 % of the width past the
    // left edge and 18 % of the height past the top.
    const double z = 2.0 * 512.0 / std::max(W, H);
    draw(View{320, 240, -static_cast<int>(W * z * 0.35), -static_cast<int>(H * z * 0.18), z}, Ramp(LUTGrey),
         false);
    ok = out.Save("pan_zoom.png", R, G, B) && ok;

    // Typed data: the right half of the image at 256 x 256, plain then adaptive.
    if (L.code >= 201 && L.code <= 204) {
        const double s = 512.0 / std::max(W, H);
        const View half{256, 256, -static_cast<int>(W * s / 2), -static_cast<int>(H * s / 4), s};
        draw(half, Ramp(LUTGrey), false);
        ok = out.Save("plain.png", R, G, B) && ok;
        draw(half, Ramp(LUTGrey), true);
        ok = out.Save("adaptive.png", R, G, B) && ok;
    }
    return ok;
}

bool RenderVolume(const Loaded& L, Output& out)
{
    const F3DTModel<uchar>& ref = L.code == 310 ? L.VOLR : L.VOL;
    int W = ref.GetW(), H = ref.GetH(), Z = ref.GetZ();
    if (L.code == 301) W = L.VOLI.GetW(), H = L.VOLI.GetH(), Z = L.VOLI.GetZ();
    if (L.code == 302) W = L.VOLF.GetW(), H = L.VOLF.GetH(), Z = L.VOLF.GetZ();
    if (L.code == 303) W = L.VOLD.GetW(), H = L.VOLD.GetH(), Z = L.VOLD.GetZ();
    if (L.code == 304) W = L.VOLCX.GetW(), H = L.VOLCX.GetH(), Z = L.VOLCX.GetZ();
    const int pw[3] = {W, Z, H}, ph[3] = {H, W, Z}, middle[3] = {Z / 2, H / 2, W / 2};
    const bool typed = L.code != 300 && L.code != 310;
    const cLUT glow = Ramp(LUTGlowInv);
    DisplayScratch scratch;
    F2DTModel<uchar> R, G, B;
    bool ok = true;
    for (int axe = 0; axe < 3; ++axe) {
        const double s = 200.0 / std::max(1, std::max(pw[axe], ph[axe]));
        F3UCPourAffichage(L.code, glow, L.VOL, L.VOLR, L.VOLG, L.VOLB, L.VOLI, L.VOLF, L.VOLD, L.VOLCX, R, G, B,
                          static_cast<int>(pw[axe] * s), static_cast<int>(ph[axe] * s), middle[axe], axe, 0, 0, s, s,
                          1, false, typed, 0.01, scratch);
        ok = out.Save("axis" + std::to_string(axe) + ".png", R, G, B) && ok;
    }
    return ok;
}

// A 16-bit image whose brightness falls by a factor of about 400 from left
// to right: shown over its whole range, its right half is nearly black.
int Make16(const std::string& in, const std::string& out)
{
    F2DTModel<uchar> IM, IR, IG, IB;
    bool isrgb = false;
    if (!BitmapToF2UC(in, IM, IR, IG, IB, isrgb)) {
        std::fprintf(stderr, "render: cannot read %s\n", in.c_str());
        return 1;
    }
    V2I I(static_cast<std::size_t>(IM.H), std::vector<int>(static_cast<std::size_t>(IM.W)));
    for (int y = 0; y < IM.H; ++y)
        for (int x = 0; x < IM.W; ++x)
            I[y][x] = static_cast<int>(IM(y, x) * 257.0 * std::exp(-6.0 * x / IM.W));
    if (!V2IToTiff16bits(I, out)) {
        std::fprintf(stderr, "render: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s (%d x %d, 16-bit)\n", out.c_str(), IM.W, IM.H);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--make16") return Make16(argv[2], argv[3]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: render INPUT OUTDIR\n       render --make16 INPUT OUT.tif\n");
        return 2;
    }
    Loaded L;
    if (!Load(argv[1], L) || L.code <= 0) {
        std::fprintf(stderr, "render: cannot load %s\n", argv[1]);
        return 1;
    }
    Output out{argv[2]};
    std::error_code ec;
    std::filesystem::create_directories(out.dir, ec);
    const bool ok = L.code >= 300 ? RenderVolume(L, out) : Render2D(L, out);
    return ok && out.written > 0 ? 0 : 1;
}
