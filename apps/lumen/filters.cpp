// box, dilate, erode, open, close (sliding rectangle extremes), the tile and
// power-mean operations under their own names, and contour: neighbourhood
// filters, page by page and channel by channel.
#include <cstdio>
#include <string>
#include <vector>

#include "common.hpp"
#include "lumen/filters/box_filter.hpp"
#include "lumen/filters/box_morphology.hpp"
#include "lumen/filters/contours.hpp"
#include "lumen/filters/rank_morphology.hpp"
#include "lumen/filters/smoothing.hpp"
#include "lumen/geometry/blurs.hpp"

namespace lumen_cli {
namespace {

// Options shared by every subcommand registered through AddFilter. Radius and size stay as text so
// that either "N" or "WxH" can be parsed later, and only the fields whose options the subcommand
// registers are set from the command line; the others keep these defaults.
struct FilterArgs {
    std::string in, out;
    std::string radius = "1";
    std::string size = "3x3";
    double power = 0;
};

// Applies fn to every plane of the input in place of the plane.
template <class Fn>
void PerPlane(lumen::ImageStack& s, const std::string& label, Fn&& fn)
{
    // Planes are numbered flat as page * ch + channel, so with ch = 3 the plane k = 7 is page 2,
    // channel 1.
    const int ch = Channels(s);
    Visit(s, [&](auto& v) {
        ForEachPlane(PlaneCount(s), label, [&](std::int64_t k) {
            auto p = GetPlane(v, k / ch, static_cast<int>(k % ch));
            // fn returns a new plane, and PutPlane stores it back at the same page and channel,
            // replacing the input plane.
            PutPlane(v, k / ch, static_cast<int>(k % ch), fn(p));
        });
    });
}

// "N" (N x N) or "WxH", positive.
void ParseSizeOrSquare(const std::string& text, const std::string& what, int& W, int& H)
{
    // With no 'x' or 'X' in the text, it is read as a single number that serves for both sides.
    if (text.find_first_of("xX") == std::string::npos) {
        char extra = 0;
        // sscanf returns 2 when characters follow the number, so "3a" gives 2 and is rejected,
        // while "5" gives 1 and sets W = H = 5. The range is 1 to 1000000.
        if (std::sscanf(text.c_str(), "%d%c", &W, &extra) != 1 || W < 1 || W > 1000000)
            throw CliError(kUsage, what + ": '" + text + "' is not N or WxH with positive sizes");
        H = W;
        return;
    }
    // Text containing an x goes to the general "WxH" parser.
    ParseSize(text, what, W, H);
}

void RunFilter(const std::string& name, const FilterArgs& a)
{
    // Runs before loading, so an output path naming the input fails before any work is done.
    CheckNotInput(a.out, {a.in});
    // rx and ry drive box, the tile and the power-mean filters. sw and sh drive the four rank
    // filters.
    int rx = 1, ry = 1, sw = 3, sh = 3;
    // Parsed for every filter. Subcommands without a --radius option keep the default "1".
    ParseSizeOrSquare(a.radius, "--radius", rx, ry);
    const bool rank = name == "dilate" || name == "erode" || name == "open" || name == "close";
    // --size is only read for the rectangle-extreme filters. The others leave sw = sh = 3 unused.
    if (rank) ParseSizeOrSquare(a.size, "--size", sw, sh);
    // rfind at position 0 tests for the prefix, so "pseudo-open" matches and "open" does not.
    const bool pseudo = name.rfind("pseudo-", 0) == 0;
    // Written as !(power > 0), so NaN is rejected along with zero and negative values.
    if (pseudo && !(a.power > 0) ) throw CliError(kUsage, name + ": --power must be positive");
    lumen::ImageStack s = Load(a.in);
    // These filters only run inside the uchar branches below. Requiring 8-bit data here keeps
    // those branches from being skipped and leaving the result plane empty.
    if (pseudo || name == "contour") Require8Bit(s, a.in);
    PerPlane(s, name, [&](auto& p) {
        using T = std::remove_cvref_t<decltype(*p.data)>;
        // Left empty here and sized and filled by whichever filter runs.
        lumen::F2DTModel<T> r;
        if (name == "box") {
            lumen::BoxFilter(p, r, rx, ry);
        } else if (name == "contour") {
            if constexpr (std::is_same_v<T, lumen::uchar>) lumen::Contour(p, r);
        } else if (pseudo) {
            if constexpr (std::is_same_v<T, lumen::uchar>) {
                if (name == "pseudo-dilate") lumen::PseudoDilatationBoxFilter(p, r, a.power, rx, ry);
                else if (name == "pseudo-erode") lumen::PseudoErosionBoxFilter(p, r, a.power, rx, ry);
                else if (name == "pseudo-open") lumen::PseudoOuvertureBoxFilter(p, r, a.power, rx, ry);
                else lumen::PseudoFermetureBoxFilter(p, r, a.power, rx, ry);
            }
        } else if (name == "dilate") {
            lumen::MaxFilter(p, r, sw, sh);
        } else if (name == "erode") {
            lumen::MinFilter(p, r, sw, sh);
        } else if (name == "open") {
            lumen::OpeningFilter(p, r, sw, sh);
        } else if (name == "close") {
            lumen::ClosingFilter(p, r, sw, sh);
        } else if (name == "tile-max") {
            lumen::DilationBox(p, r, rx, ry);
        } else {
            // The only other registered name here is "tile-min".
            lumen::ErosionBox(p, r, rx, ry);
        }
        // Handed back to PerPlane, which writes it in place of the input plane.
        return r;
    });
    Save(a.out, s, {a.in});
}

// Picks the extent option the subcommand gets: none, --radius or --size.
enum class Shape { None, Radius, Size };

void AddFilter(CLI::App& app, const std::string& name, const std::string& help, Shape shape, bool power,
               double defaultPower)
{
    // Held by a shared_ptr so the bound option fields outlive AddFilter and are still valid when
    // the run callback fires.
    auto a = std::make_shared<FilterArgs>();
    // Set before --power is registered, so capture_default_str shows the per-filter default.
    a->power = defaultPower;
    auto* sub = app.add_subcommand(name, help);
    sub->add_option("IN", a->in, "Input image or stack")->required();
    sub->add_option("OUT", a->out, "Output file")->required();
    if (shape == Shape::Radius)
        sub->add_option("--radius", a->radius, "Half-size N or XxY in pixels")->capture_default_str();
    if (shape == Shape::Size)
        sub->add_option("--size", a->size, "Rectangle WxH (or N for N x N) in pixels")->capture_default_str();
    if (power)
        sub->add_option("--power", a->power, "Power of the power-mean box filter")
            ->check(PositiveNumber())
            ->capture_default_str();
    // name is captured by value because the reference argument does not outlive AddFilter.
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
    // Each plane is processed separately; k splits into page and channel as in PerPlane.
    ForEachPlane(PlaneCount(s), "smooth", [&](std::int64_t k) {
        const std::int64_t page = k / ch;
        const int c = static_cast<int>(k % ch);
        // 8-bit planes are filtered in their own type and written back as 8-bit.
        if (s.type == lumen::SampleType::UInt8) {
            lumen::F2DTModel<lumen::uchar> r;
            lumen::AutoAdaptativeSmoothFilter(GetPlane(s.u8, page, c), r, a.radius, a.passes);
            PutPlane(s.u8, page, c, r);
            return;
        }
        Visit(s, [&](auto& v) {
            const auto p = GetPlane(v, page, c);
            lumen::F2DTModel<double> d(p.W, p.H), r;
            // Every other type is widened into a double plane of the same size before filtering.
            std::copy(p.data, p.data + static_cast<std::int64_t>(p.W) * p.H, d.data);
            lumen::AutoAdaptativeSmoothFilter(d, r, a.passes, a.radius);
            // The double result is narrowed to float and stored through PutFloatPlane, whatever
            // the input sample type was.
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
    // Exactly one of the two must be given. Equal emptiness means both are present or both are
    // missing.
    if (a.motion.empty() == a.centre.empty()) throw CliError(kUsage, "blur: give either --motion DX,DY or --centre X,Y");
    CheckNotInput(a.out, {a.in});
    lumen::ImageStack s = Load(a.in);
    Require8Bit(s, a.in);
    const int ch = Channels(s);
    ForEachPlane(PlaneCount(s), "blur", [&](std::int64_t k) {
        auto p = GetPlane(s.u8, k / ch, static_cast<int>(k % ch));
        // Both vectors hold two values when present, because their options expect two. The blur
        // changes p in place, and p is then stored back.
        if (!a.motion.empty()) lumen::MotionBlur(p, a.motion[0], a.motion[1], a.steps);
        else lumen::ZoomBlur(p, a.centre[0], a.centre[1], a.factor, a.steps);
        PutPlane(s.u8, k / ch, static_cast<int>(k % ch), p);
    });
    Save(a.out, s, {a.in});
}

} // namespace

void AddFilters(CLI::App& app)
{
    // Each subcommand's arguments live in a shared_ptr captured by its run callback.
    auto sm = std::make_shared<SmoothArgs>();
    auto* ss = app.add_subcommand("smooth", "Edge-preserving adaptive smoothing (local means weighted by inverse variance)");
    ss->add_option("IN", sm->in, "Input image or stack")->required();
    ss->add_option("OUT", sm->out, "Output file")->required();
    ss->add_option("--radius", sm->radius, "Box half-size T")->check(PositiveNumber())->capture_default_str();
    ss->add_option("--passes", sm->passes, "Number of passes N")->check(PositiveNumber())->capture_default_str();
    SetRun(ss, [sm] { RunSmooth(*sm); });

    auto b = std::make_shared<BlurArgs>();
    auto* bs = app.add_subcommand("blur", "Motion blur along DX,DY or zoom blur about X,Y (8-bit)");
    bs->add_option("IN", b->in, "Input image or stack")->required();
    bs->add_option("OUT", b->out, "Output file")->required();
    bs->add_option("--motion", b->motion, "Motion blur: shift DX,DY over all steps")->delimiter(',')->expected(2);
    // CLI11 rejects --centre given together with --motion. RunBlur also rejects the case where
    // neither is given.
    bs->add_option("--centre", b->centre, "Zoom blur about X,Y")->delimiter(',')->expected(2)->excludes("--motion");
    bs->add_option("--factor", b->factor, "Zoom blur: magnification per step")->check(PositiveNumber())->capture_default_str();
    bs->add_option("--steps", b->steps, "Number of blending steps")->check(PositiveNumber())->capture_default_str();
    SetRun(bs, [b] { RunBlur(*b); });

    // Tile and pseudo filters take a half-size radius, while the rank filters take a full WxH
    // rectangle.
    AddFilter(app, "box", "Box mean over (2X+1) x (2Y+1) pixels, cut at the edges", Shape::Radius, false, 0);
    AddFilter(app, "dilate", "Grey dilation: maximum over a sliding WxH rectangle (pixels outside the image ignored)",
              Shape::Size, false, 0);
    AddFilter(app, "erode", "Grey erosion: minimum over a sliding WxH rectangle (pixels outside the image ignored)",
              Shape::Size, false, 0);
    AddFilter(app, "open", "Grey opening: erosion then dilation by a WxH rectangle", Shape::Size, false, 0);
    AddFilter(app, "close", "Grey closing: dilation then erosion by a WxH rectangle", Shape::Size, false, 0);
    AddFilter(app, "tile-max", "Tile maximum over 2X x 2Y tiles laid from the top-left corner", Shape::Radius, false, 0);
    AddFilter(app, "tile-min", "Tile minimum over 2X x 2Y tiles laid from the top-left corner", Shape::Radius, false, 0);
    // The power-mean filters default to power 6, which the user can replace with any positive
    // --power.
    AddFilter(app, "pseudo-dilate", "Power-mean pseudo-dilatation (8-bit; tends to the box minimum)", Shape::Radius,
              true, 6);
    AddFilter(app, "pseudo-erode", "Power-mean pseudo-erosion (8-bit; tends to the box maximum)", Shape::Radius, true, 6);
    AddFilter(app, "pseudo-open", "Power-mean pseudo-opening (8-bit): pseudo-erosion then pseudo-dilatation",
              Shape::Radius, true, 6);
    AddFilter(app, "pseudo-close", "Power-mean pseudo-closing (8-bit): pseudo-dilatation then pseudo-erosion",
              Shape::Radius, true, 6);
    AddFilter(app, "contour", "Outline of the objects (non-zero pixels) of an 8-bit mask: 255 on the outline, 0 elsewhere",
              Shape::None, false, 0);
}

} // namespace lumen_cli
