// lut and shade: colour tables and shaded relief.
#include <algorithm>
#include <map>
#include <string>

#include "common.hpp"
#include "lumen/display/colour_tables.hpp"
#include "lumen/display/relief_shading.hpp"

namespace lumen_cli {
namespace {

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
    ro.grey = true;
    const lumen::ImageStack s = Load(a.in, ro);
    Require8Bit(s, a.in);
    lumen::cLUT lut;
    lut.DefineLUT(Ramps().at(a.ramp));
    lumen::ImageStack r = MakeStack(lumen::SampleType::UInt8, s.info, s.info.width, s.info.height, s.info.pages, 3);
    ForEachPlane(s.info.pages, "lut", [&](std::int64_t p) {
        auto R = GetPlane(s.u8, p, 0), G = R, B = R;
        lut.Application(R, G, B);  // false for the identity grey ramp: the planes stay grey
        PutPlane(r.u8, p, 0, R);
        PutPlane(r.u8, p, 1, G);
        PutPlane(r.u8, p, 2, B);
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
    lumen::ImageStack r = MakeStack(lumen::SampleType::Float32, s.info, s.info.width, s.info.height, s.info.pages, 1);
    ForEachPlane(s.info.pages, "shade", [&](std::int64_t p) {
        const auto f = PlaneAsFloat(s, p, 0);
        lumen::F2DTModel<double> I(f.W, f.H), D;
        std::copy(f.data, f.data + static_cast<std::int64_t>(f.W) * f.H, I.data);
        lumen::Ombrage(I, D, a.shadows);
        lumen::F2DTModel<float> q(D.W, D.H);
        std::copy(D.data, D.data + static_cast<std::int64_t>(D.W) * D.H, q.data);
        PutPlane(r.f32, p, 0, q);
    });
    // One-page formats take the shading mapped to 8 bits over its own range.
    if (IsOnePageFormat(a.out)) r = MapTo8Bit(r, false, 0, 0, 0, 0);
    Save(a.out, r, {a.in});
}

} // namespace

void AddDisplay(CLI::App& app)
{
    auto l = std::make_shared<LutArgs>();
    auto* ls = app.add_subcommand("lut", "Colour an 8-bit grey image with a colour table (RGB output)");
    ls->add_option("IN", l->in, "Input image (colour is reduced to grey)")->required();
    ls->add_option("OUT", l->out, "Output colour image")->required();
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
}

} // namespace lumen_cli
