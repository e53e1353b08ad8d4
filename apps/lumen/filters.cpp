// box, dilate, erode, open, close and contour: neighbourhood filters, page by
// page and channel by channel.
#include <string>
#include <vector>

#include "common.hpp"
#include "lumen/filters/box_filter.hpp"
#include "lumen/filters/box_morphology.hpp"
#include "lumen/filters/contours.hpp"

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

} // namespace

void AddFilters(CLI::App& app)
{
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
