// lut and shade: colour tables and shaded relief.
#include <algorithm>
#include <map>
#include <string>

#include "common.hpp"
#include "lumen/display/colour_tables.hpp"
#include "lumen/arrays/display_mapping.hpp"
#include "lumen/display/relief_shading.hpp"
#include "lumen/display/rendering.hpp"
#include <cstdio>

namespace lumen_cli {
namespace {

// Maps each ramp name to its colour table code; the static map is built once, and both the --ramp
// checks and DefineLUT read it.
const std::map<std::string, int>& Ramps()
{
    static const std::map<std::string, int> ramps{
        {"grey", lumen::LUTGrey}, {"grey-inv", lumen::LUTGreyInv}, {"glow", lumen::LUTGlow},
        {"glow-inv", lumen::LUTGlowInv}, {"jet", lumen::LUTJet}, {"jet-inv", lumen::LUTJetInv},
        {"cyclic", lumen::LUTCyclic}};
    return ramps;
}

struct LutArgs {
    std::string in, out, ramp = "jet";
};

void RunLut(const LutArgs& a)
{
    CheckNotInput(a.out, {a.in});
    lumen::ReadOptions ro;
    // Colour input is read as grey, and Require8Bit then refuses data that is not 8-bit.
    ro.grey = true;
    const lumen::ImageStack s = Load(a.in, ro);
    Require8Bit(s, a.in);
    lumen::cLUT lut;
    lut.DefineLUT(Ramps().at(a.ramp));
    // The output keeps the input's size and page count, with three 8-bit channels.
    lumen::ImageStack r = MakeStack(lumen::SampleType::UInt8, s.info, s.info.width, s.info.height, s.info.pages, 3);
    ForEachPlane(s.info.pages, "lut", [&](std::int64_t p) {
        // All three planes start as copies of the same grey plane, and Application recolours them
        // in place.
        auto R = GetPlane(s.u8, p, 0), G = R, B = R;
        lut.Application(R, G, B);  // false for the identity grey ramp: the planes stay grey
        PutDisplayPlanes(r, p, R, G, B);
    });
    Save(a.out, r, {a.in});
}

struct ShadeArgs {
    std::string in, out;
    bool shadows = false;
};

void RunShade(const ShadeArgs& a)
{
    CheckNotInput(a.out, {a.in});
    lumen::ReadOptions ro;
    ro.grey = true;
    const lumen::ImageStack s = Load(a.in, ro);
    // The shading is stored as one float channel per page.
    lumen::ImageStack r = MakeStack(lumen::SampleType::Float32, s.info, s.info.width, s.info.height, s.info.pages, 1);
    ForEachPlane(s.info.pages, "shade", [&](std::int64_t p) {
        const auto f = PlaneAsFloat(s, p, 0);
        // The page is copied into doubles for Ombrage, and D takes whatever size Ombrage gives it.
        lumen::F2DTModel<double> I(f.W, f.H), D;
        std::copy(f.data, f.data + static_cast<std::int64_t>(f.W) * f.H, I.data);
        lumen::Ombrage(I, D, a.shadows);
        // The result is copied back to float at D's size.
        lumen::F2DTModel<float> q(D.W, D.H);
        std::copy(D.data, D.data + static_cast<std::int64_t>(D.W) * D.H, q.data);
        PutPlane(r.f32, p, 0, q);
    });
    // One-page formats take the shading mapped to 8 bits over its own range.
    if (IsOnePageFormat(a.out)) r = MapTo8Bit(r, false, 0, 0, 0, 0);
    Save(a.out, r, {a.in});
}

// Options of render; adaptive stays -1 when --adaptive is absent, which turns the adaptive mapping
// off.
struct RenderArgs {
    std::string in, out, size, ramp = "grey";
    double zoom = 1.0;
    std::vector<int> pan{0, 0};
    int fact = 1, page = 0;
    double adaptive = -1;
    bool quality = false;
};

// One page drawn into a display buffer as a viewer shows it: zoom, pan,
// reduction factor, colour table, and the adaptive mapping of typed data.
void RunRender(const RenderArgs& a)
{
    CheckNotInput(a.out, {a.in});
    lumen::ReadOptions ro;
    // Only the requested page is read; whether it exists is checked after loading, against
    // file_pages.
    ro.first_page = a.page;
    ro.page_count = 1;
    int WB = 0, HB = 0;
    if (!a.size.empty()) ParseSize(a.size, "--size", WB, HB);
    const lumen::ImageStack s = Load(a.in, ro);
    CheckPage("--page", a.page, s.info.file_pages, a.in);
    // Without --size, the display area is the image's own size.
    if (a.size.empty()) WB = s.info.width, HB = s.info.height;
    // The buffer is WB / fact by HB / fact; a 100 x 80 area with --reduce 128 gives 0 columns and
    // is refused.
    if (WB / a.fact < 1 || HB / a.fact < 1)
        throw CliError(kUsage, "--reduce: " + std::to_string(a.fact) + " leaves no pixel of the " + std::to_string(WB) +
                                   " x " + std::to_string(HB) + " display area");
    lumen::cLUT lut;
    lut.DefineLUT(Ramps().at(a.ramp));
    const bool adapt = a.adaptive >= 0;
    // Colour and 8-bit data go in as three display planes (first plane blue);
    // other data as its typed image, mapped to 8 bits over its own range
    // unless the adaptive display maps only what is visible.
    lumen::F2DTModel<lumen::uchar> IR, IG, IB, IUC;
    lumen::F2DTModel<int> II;
    lumen::F2DTModel<float> IF;
    lumen::F2DTModel<double> ID;
    lumen::F2DTModel<lumen::CompX> ICX;
    // The code is set together with the buffer it fills: 200 for 8-bit grey, 210 for three colour
    // planes, and 201, 202 or 203 for int, float or double data under adaptive mapping.
    int code = 200;
    if (s.type == lumen::SampleType::UInt8) {
        const int ch = Channels(s);
        IUC = GetPlane(s.u8, 0, 0);
        if (ch >= 3) {
            // The first stored channel goes to IB and the third to IR.
            IB = IUC;
            IG = GetPlane(s.u8, 0, 1);
            IR = GetPlane(s.u8, 0, 2);
            code = 210;
        } else {
            IR = IG = IB = IUC;
        }
    } else if (adapt) {
        if (s.type == lumen::SampleType::Int32) II = GetPlane(s.i32, 0, 0), code = 201;
        else if (s.type == lumen::SampleType::Float32) IF = GetPlane(s.f32, 0, 0), code = 202;
        else ID = GetPlane(s.f64, 0, 0), code = 203;
    } else {
        // Data that is not 8-bit and not adaptively mapped is turned into one 8-bit grey plane
        // first, and then handled like 8-bit grey.
        Visit(s, [&](auto& v) { lumen::F2DTtoF2UC(GetPlane(v, 0, 0), IUC, true, 0, 0, false, 0, 0, 0); });
        IR = IG = IB = IUC;
    }
    lumen::F2DTModel<lumen::uchar> R, G, B;
    lumen::F2UCPourAffichage(code, IR, IG, IB, IUC, II, IF, ID, ICX, R, G, B, WB, HB, lut, a.pan[0], a.pan[1], a.zoom,
                             a.zoom, a.fact, a.quality, adapt, adapt ? a.adaptive / 100.0 : 0.0);
    // The output takes the size of the drawn buffer, not the image's size.
    lumen::ImageStack r = MakeStack(lumen::SampleType::UInt8, s.info, R.W, R.H, 1, 3);
    PutDisplayPlanes(r, 0, R, G, B);
    Save(a.out, r, {a.in});
}

} // namespace

void AddDisplay(CLI::App& app)
{
    auto l = std::make_shared<LutArgs>();
    auto* ls = app.add_subcommand("lut", "Colour an 8-bit grey image with a colour table (RGB output)");
    ls->add_option("IN", l->in, "Input image (colour is reduced to grey)")->required();
    ls->add_option("OUT", l->out, "Output colour image")->required();
    // The allowed ramp names come from Ramps itself, so the checks of lut and render always match
    // the table.
    std::vector<std::string> names;
    for (const auto& [n, code] : Ramps()) names.push_back(n);
    ls->add_option("--ramp", l->ramp, "Colour ramp: grey, grey-inv, glow, glow-inv, jet, jet-inv, cyclic")
        ->check(CLI::IsMember(names))
        ->capture_default_str();
    SetRun(ls, [l] { RunLut(*l); });

    auto h = std::make_shared<ShadeArgs>();
    auto* hs = app.add_subcommand("shade", "Shaded relief of a height map (float output, or 8-bit for PNG and BMP)");
    hs->add_option("IN", h->in, "Height map")->required();
    hs->add_option("OUT", h->out, "Output image")->required();
    hs->add_flag("--shadows", h->shadows, "Cast shadows (brightness halved)");
    SetRun(hs, [h] { RunShade(*h); });

    auto d = std::make_shared<RenderArgs>();
    auto* ds = app.add_subcommand("render", "Draw a page into a display buffer as a viewer shows it (background 64)");
    ds->add_option("IN", d->in, "Input image or stack")->required();
    ds->add_option("OUT", d->out, "Output colour image")->required();
    ds->add_option("--size", d->size, "Display area WxH in screen pixels (default: the image's size)");
    ds->add_option("--zoom", d->zoom, "Zoom S")->check(PositiveNumber())->capture_default_str();
    // --pan takes exactly two integers, X,Y.
    ds->add_option("--pan", d->pan, "Screen position X,Y of the image's top-left corner")->delimiter(',')->expected(2);
    ds->add_option("--reduce", d->fact, "Buffer reduction factor F (the buffer is W/F x H/F)")
        ->check(PositiveNumber())
        ->capture_default_str();
    ds->add_option("--ramp", d->ramp, "Colour ramp: grey, grey-inv, glow, glow-inv, jet, jet-inv, cyclic")
        ->check(CLI::IsMember(names))
        ->capture_default_str();
    // Giving a percentage turns the adaptive mapping on, since any value that passes the check is
    // at least 0.
    ds->add_option("--adaptive", d->adaptive, "Map only the visible data to 8 bits, PCT % clipped at each end")
        ->check(Percentage());
    ds->add_flag("--quality-reduction", d->quality, "When reducing, keep thin bright and dark details");
    ds->add_option("--page", d->page, "Page N of a stack (from 0)")->check(NonNegativeInteger());
    SetRun(ds, [d] { RunRender(*d); });
}

} // namespace lumen_cli
