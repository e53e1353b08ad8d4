// box, dilate, erode, open, close and contour: neighbourhood filters, page by
// page and channel by channel.
#include <string>
#include <vector>

#include "common.hpp"
#include "lumen/filters/box_filter.hpp"
#include "lumen/filters/box_morphology.hpp"
#include "lumen/filters/contours.hpp"
#include "lumen/filters/smoothing.hpp"
#include "lumen/geometry/blurs.hpp"

namespace lumen_cli {
namespace {

struct FilterArgs {
    std::string in, out;
    std::vector<int> radius{1};
    double power = 0;
};

// Applies fn to every plane of the input in place of the plane.
template <class Fn>
void PerPlane(lumen::ImageStack& s, const std::string& label, Fn&& fn)
{
    const int ch = Channels(s);
    Visit(s, [&](auto& v) {
        ForEachPlane(PlaneCount(s), label, [&](std::int64_t k) {
            auto p = GetPlane(v, k / ch, static_cast<int>(k % ch));
            PutPlane(v, k / ch, static_cast<int>(k % ch), fn(p));
        });
    });
}

void RunFilter(const std::string& name, const FilterArgs& a)
{
    CheckNotInput(a.out, {a.in});
    const int rx = a.radius[0], ry = a.radius.size() > 1 ? a.radius[1] : a.radius[0];
    lumen::ImageStack s = Load(a.in);
    const bool pseudo = name == "open" || name == "close" || a.power > 0;
    if (pseudo || name == "contour") Require8Bit(s, a.in);
    if (pseudo && !(a.power > 0)) throw CliError(kUsage, name + ": --power must be positive");
    PerPlane(s, name, [&](auto& p) {
        using T = std::remove_cvref_t<decltype(*p.data)>;
        lumen::F2DTModel<T> r;
        if (name == "box") {
            lumen::BoxFilter(p, r, rx, ry);
        } else if (name == "contour") {
            if constexpr (std::is_same_v<T, lumen::uchar>) lumen::Contour(p, r);
        } else if (pseudo) {
            if constexpr (std::is_same_v<T, lumen::uchar>) {
                if (name == "dilate") lumen::PseudoDilatationBoxFilter(p, r, a.power, rx, ry);
                else if (name == "erode") lumen::PseudoErosionBoxFilter(p, r, a.power, rx, ry);
                else if (name == "open") lumen::PseudoOuvertureBoxFilter(p, r, a.power, rx, ry);
                else lumen::PseudoFermetureBoxFilter(p, r, a.power, rx, ry);
            }
        } else if (name == "dilate") {
            lumen::DilationBox(p, r, rx, ry);
        } else {
            lumen::ErosionBox(p, r, rx, ry);
        }
        return r;
    });
    Save(a.out, s, {a.in});
}

void AddFilter(CLI::App& app, const std::string& name, const std::string& help, bool radius, bool power,
               double defaultPower)
{
    auto a = std::make_shared<FilterArgs>();
    a->power = defaultPower;
    auto* sub = app.add_subcommand(name, help);
    sub->add_option("IN", a->in, "Input image or stack")->required();
    sub->add_option("OUT", a->out, "Output file")->required();
    if (radius)
        sub->add_option("--radius", a->radius, "Half-size X[,Y] in pixels (Y defaults to X)")
            ->delimiter(',')
            ->expected(1, 2)
            ->check(CLI::PositiveNumber)
            ->capture_default_str();
    if (power)
        sub->add_option("--power", a->power,
                        defaultPower > 0 ? "Power of the power-mean box filter"
                                         : "Power-mean form (8-bit) of the given power instead of the tile extreme")
            ->capture_default_str();
    SetRun(sub, [name, a] { RunFilter(name, *a); });
}

struct SmoothArgs {
    std::string in, out;
    int radius = 2, passes = 3;
};

// Edge-preserving smoothing: 8-bit data by the 8-bit form, other data in double precision.
void RunSmooth(const SmoothArgs& a)
{
    CheckNotInput(a.out, {a.in});
    lumen::ImageStack s = Load(a.in);
    const int ch = Channels(s);
    ForEachPlane(PlaneCount(s), "smooth", [&](std::int64_t k) {
        const std::int64_t page = k / ch;
        const int c = static_cast<int>(k % ch);
        if (s.type == lumen::SampleType::UInt8) {
            lumen::F2DTModel<lumen::uchar> r;
            lumen::AutoAdaptativeSmoothFilter(GetPlane(s.u8, page, c), r, a.radius, a.passes);
            PutPlane(s.u8, page, c, r);
            return;
        }
        Visit(s, [&](auto& v) {
            const auto p = GetPlane(v, page, c);
            lumen::F2DTModel<double> d(p.W, p.H), r;
            std::copy(p.data, p.data + static_cast<std::int64_t>(p.W) * p.H, d.data);
            lumen::AutoAdaptativeSmoothFilter(d, r, a.passes, a.radius);
            lumen::F2DTModel<float> f(r.W, r.H);
            std::copy(r.data, r.data + static_cast<std::int64_t>(r.W) * r.H, f.data);
            PutFloatPlane(s, page, c, f);
        });
    });
    Save(a.out, s, {a.in});
}

struct BlurArgs {
    std::string in, out;
    std::vector<int> motion, centre;
    double factor = 1.05;
    int steps = 4;
};

void RunBlur(const BlurArgs& a)
{
    if (a.motion.empty() == a.centre.empty()) throw CliError(kUsage, "blur: give either --motion DX,DY or --centre X,Y");
    CheckNotInput(a.out, {a.in});
    lumen::ImageStack s = Load(a.in);
    Require8Bit(s, a.in);
    const int ch = Channels(s);
    ForEachPlane(PlaneCount(s), "blur", [&](std::int64_t k) {
        auto p = GetPlane(s.u8, k / ch, static_cast<int>(k % ch));
        if (!a.motion.empty()) lumen::MotionBlur(p, a.motion[0], a.motion[1], a.steps);
        else lumen::ZoomBlur(p, a.centre[0], a.centre[1], a.factor, a.steps);
        PutPlane(s.u8, k / ch, static_cast<int>(k % ch), p);
    });
    Save(a.out, s, {a.in});
}

} // namespace

void AddFilters(CLI::App& app)
{
    auto sm = std::make_shared<SmoothArgs>();
    auto* ss = app.add_subcommand("smooth", "Edge-preserving adaptive smoothing (local means weighted by inverse variance)");
    ss->add_option("IN", sm->in, "Input image or stack")->required();
    ss->add_option("OUT", sm->out, "Output file")->required();
    ss->add_option("--radius", sm->radius, "Box half-size T")->check(CLI::PositiveNumber)->capture_default_str();
    ss->add_option("--passes", sm->passes, "Number of passes N")->check(CLI::PositiveNumber)->capture_default_str();
    SetRun(ss, [sm] { RunSmooth(*sm); });

    auto b = std::make_shared<BlurArgs>();
    auto* bs = app.add_subcommand("blur", "Motion blur along DX,DY or zoom blur about X,Y (8-bit)");
    bs->add_option("IN", b->in, "Input image or stack")->required();
    bs->add_option("OUT", b->out, "Output file")->required();
    bs->add_option("--motion", b->motion, "Motion blur: shift DX,DY over all steps")->delimiter(',')->expected(2);
    bs->add_option("--centre", b->centre, "Zoom blur about X,Y")->delimiter(',')->expected(2)->excludes("--motion");
    bs->add_option("--factor", b->factor, "Zoom blur: magnification per step")->check(CLI::PositiveNumber)->capture_default_str();
    bs->add_option("--steps", b->steps, "Number of blending steps")->check(CLI::PositiveNumber)->capture_default_str();
    SetRun(bs, [b] { RunBlur(*b); });

    AddFilter(app, "box", "Box mean over (2X+1) x (2Y+1) pixels, cut at the edges", true, false, 0);
    AddFilter(app, "dilate", "Tile maximum over 2X x 2Y tiles, or with --power the power-mean pseudo-dilatation", true,
              true, 0);
    AddFilter(app, "erode", "Tile minimum over 2X x 2Y tiles, or with --power the power-mean pseudo-erosion", true,
              true, 0);
    AddFilter(app, "open", "Power-mean pseudo-opening (8-bit): pseudo-erosion then pseudo-dilatation", true, true, 6);
    AddFilter(app, "close", "Power-mean pseudo-closing (8-bit): pseudo-dilatation then pseudo-erosion", true, true, 6);
    AddFilter(app, "contour", "Outline of the objects (non-zero pixels) of an 8-bit mask: 255 on the outline, 0 elsewhere",
              false, false, 0);
}

} // namespace lumen_cli
