// scale, crop, plane and compose: sizes, windows, planes of stacks and
// images placed side by side.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "common.hpp"
#include "lumen/display/labels.hpp"
#include "lumen/geometry/composition.hpp"
#include "lumen/geometry/planes.hpp"
#include "lumen/geometry/scaling.hpp"

namespace lumen_cli {
namespace {

// Draws `in` over the whole of `out` (size set by the caller) by
// nearest-neighbour scaling, with the source's top-left corner at (X, Y) and
// its size scaled to Wn x Hn. 8-bit planes go through int, float planes use a
// NaN background, so no copied value is ever taken for the background.
template <class T>
void Place(const lumen::F2DTModel<T>& in, lumen::F2DTModel<T>& out, int X, int Y, int Wn, int Hn, bool quality)
{
    // 8-bit and int planes are scaled as int, so the background value can lie outside the sample
    // range.
    if constexpr (std::is_same_v<T, lumen::uchar> || std::is_same_v<T, int>) {
        lumen::F2DTModel<int> i(in.W, in.H), o(out.W, out.H);
        std::copy(in.data, in.data + static_cast<std::int64_t>(in.W) * in.H, i.data);
        // A background below every sample: the minimum less one, or the maximum plus one.
        const auto [mn, mx] = std::minmax_element(i.data, i.data + static_cast<std::int64_t>(in.W) * in.H);
        // For samples spanning 10 to 200, bg is 9. For 8-bit data the minimum is at least 0, so bg
        // is at least -1 and never equals a sample.
        const int bg = *mn > std::numeric_limits<int>::min() ? *mn - 1 : *mx + 1;
        if (quality) lumen::MiseAEchelleSuperQualityReduction(i, o, X, Y, Wn, Hn, 0, -1, 0, -1, bg);
        else lumen::MiseAEchelle(i, o, X, Y, Wn, Hn, 0, -1, 0, -1, bg);
        // Output pixels still holding bg were not covered by the source and become 0; all others
        // are cast back to T.
        for (std::int64_t k = 0; k < static_cast<std::int64_t>(out.W) * out.H; ++k)
            out.data[k] = o.data[k] == bg ? T(0) : static_cast<T>(o.data[k]);
    } else {
        // For floating types, uncovered output pixels stay NaN.
        const T bg = std::numeric_limits<T>::quiet_NaN();
        if (quality) lumen::MiseAEchelleSuperQualityReduction(in, out, X, Y, Wn, Hn, 0, -1, 0, -1, bg);
        else lumen::MiseAEchelle(in, out, X, Y, Wn, Hn, 0, -1, 0, -1, bg);
    }
}

// New stack of size W x H whose planes are fn(input plane, output plane).
template <class Fn>
lumen::ImageStack Reshape(const lumen::ImageStack& s, int W, int H, const std::string& label, Fn&& fn)
{
    const int ch = Channels(s);
    // The new stack keeps the input's sample type, page count and channel count; only the plane
    // size changes.
    lumen::ImageStack r = MakeStack(s.type, s.info, W, H, s.info.pages, ch);
    // Bit depth and sample format are copied over, so the output describes its samples as the
    // input did.
    r.info.bits_per_sample = s.info.bits_per_sample;
    r.info.sample_format = s.info.sample_format;
    Visit(r, [&](auto& dst) {
        // r has the same type as s, so this picks the input samples of the same element type as
        // dst.
        const auto& src = SamplesOf<std::remove_cvref_t<decltype(dst)>>(s);
        ForEachPlane(PlaneCount(s), label, [&](std::int64_t k) {
            const auto p = GetPlane(src, k / ch, static_cast<int>(k % ch));
            // The output plane for fn, of the same element type and sized W x H.
            std::remove_cvref_t<decltype(p)> q(W, H);
            fn(p, q);
            PutPlane(dst, k / ch, static_cast<int>(k % ch), q);
        });
    });
    return r;
}

struct ScaleArgs {
    std::string in, out, size;
    double zoom = 0;
    bool quality = false;
};

void RunScale(const ScaleArgs& a)
{
    CheckNotInput(a.out, {a.in});
    // Exactly one of --size and --zoom is required. A zoom of 0 means it was not given.
    if (a.size.empty() == (a.zoom == 0)) throw CliError(kUsage, "scale: give either --size WxH or --zoom F");
    int W = 0, H = 0;
    if (!a.size.empty()) ParseSize(a.size, "--size", W, H);
    const lumen::ImageStack s = Load(a.in);
    if (a.size.empty()) {
        // For example, a width of 100 at zoom 0.015 gives floor(1.5) = 1, and at zoom 0.004 gives
        // 0, which is raised to 1.
        const double w = std::max(1.0, std::floor(s.info.width * a.zoom));
        const double h = std::max(1.0, std::floor(s.info.height * a.zoom));
        // Clamping to 1e15 keeps the conversion to int64 in range, and the size is checked before
        // it is narrowed to int.
        CheckOutputSize("--zoom", static_cast<std::int64_t>(std::min(w, 1e15)), static_cast<std::int64_t>(std::min(h, 1e15)),
                        PlaneCount(s), SampleBytes(s.type));
        W = static_cast<int>(w);
        H = static_cast<int>(h);
    }
    // For --size this is the only check. For --zoom the now-narrowed size is checked again.
    CheckOutputSize(a.size.empty() ? "--zoom" : "--size", W, H, PlaneCount(s), SampleBytes(s.type));
    const lumen::ImageStack r = Reshape(s, W, H, "scale", [&](const auto& p, auto& q) {
        Place(p, q, 0, 0, 0, 0, a.quality);
    });
    Save(a.out, r, {a.in});
}

struct CropArgs {
    std::string in, out;
    std::vector<int> rect, at;
    std::string size;
};

// Taken by value so that --at and --size can be folded into rect.
void RunCrop(CropArgs a)
{
    if (a.rect.empty()) {  // --at X,Y --size WxH
        if (a.size.empty()) throw CliError(kUsage, "crop: give --size WxH (and --at X,Y) or --rect X,Y,W,H");
        int w = 0, h = 0;
        ParseSize(a.size, "--size", w, h);
        // Without --at, the window starts at the top-left corner.
        const int x = a.at.empty() ? 0 : a.at[0], y = a.at.empty() ? 0 : a.at[1];
        a.rect = {x, y, w, h};
    }
    CheckNotInput(a.out, {a.in});
    const lumen::ImageStack s = Load(a.in);
    const int x = a.rect[0], y = a.rect[1];
    // The window is cut at the image edge. For example, width 100 with x = 80 and W = 50 gives w =
    // 20.
    const int w = std::min(a.rect[2], s.info.width - x), h = std::min(a.rect[3], s.info.height - y);
    // A negative corner, or one at or beyond the right or bottom edge (which makes w or h below
    // 1), is rejected.
    if (x < 0 || y < 0 || w < 1 || h < 1)
        throw CliError(kUsage, "--rect: the window lies outside the " + std::to_string(s.info.width) + " x " +
                                   std::to_string(s.info.height) + " image");
    const lumen::ImageStack r = Reshape(s, w, h, "crop", [&](const auto& p, auto& q) {
        using T = std::remove_cvref_t<decltype(*p.data)>;
        // Non-8-bit planes are copied unscaled with the source shifted by -x, -y, so source pixel
        // (x, y) lands at output (0, 0).
        if constexpr (std::is_same_v<T, lumen::uchar>) lumen::Crop(p, q, x, y);
        else Place(p, q, -x, -y, p.W, p.H, false);
    });
    Save(a.out, r, {a.in});
}

struct PlaneArgs {
    std::string in, out, axis = "z";
    int index = 0;
};

void RunPlane(const PlaneArgs& a)
{
    CheckNotInput(a.out, {a.in});
    lumen::ImageStack s = Load(a.in);
    const int W = s.info.width, H = s.info.height, D = s.info.pages, ch = Channels(s);
    // The index limit depends on the axis cut across: width for x, height for y, page count for z.
    const int limit = a.axis == "x" ? W : a.axis == "y" ? H : D;
    if (a.index < 0 || a.index >= limit)
        throw CliError(kUsage, "--index: " + std::to_string(a.index) + " is outside 0 .. " + std::to_string(limit - 1));
    // Plane sizes: z W x H, y D wide and W high, x H wide and D high.
    const int OW = a.axis == "x" ? H : a.axis == "y" ? D : W;
    const int OH = a.axis == "x" ? D : a.axis == "y" ? W : H;
    // The result is a single page with the input's channels.
    lumen::ImageStack r = MakeStack(s.type, s.info, OW, OH, 1, ch);
    r.info.bits_per_sample = s.info.bits_per_sample;
    r.info.sample_format = s.info.sample_format;
    Visit(r, [&](auto& dst) {
        const auto& src = SamplesOf<std::remove_cvref_t<decltype(dst)>>(s);
        for (int c = 0; c < ch; ++c) {
            using T = std::remove_cvref_t<decltype(*src[0].data)>;
            lumen::F2DTModel<T> q(OW, OH);
            // src holds one volume per channel, with all pages stacked in it.
            const auto& vol = src[static_cast<std::size_t>(c)];
            if (a.axis == "x") lumen::GetXPlane(vol, q, a.index, -1, -1, 0, 0);
            else if (a.axis == "y") lumen::GetYPlane(vol, q, a.index, -1, -1, 0, 0);
            else lumen::GetZPlane(vol, q, a.index, -1, -1, 0, 0);
            // Every extracted plane is stored as page 0 of its channel.
            PutPlane(dst, 0, c, q);
        }
    });
    Save(a.out, r, {a.in});
}

struct LabelArgs {
    std::string in, out, text;
    // The text goes at (2, 2) unless --at is given.
    std::vector<int> at{2, 2};
};

void RunLabel(const LabelArgs& a)
{
    CheckNotInput(a.out, {a.in});
    lumen::ImageStack s = Load(a.in);
    Require8Bit(s, a.in);
    const int ch = Channels(s);
    ForEachPlane(PlaneCount(s), "label", [&](std::int64_t k) {
        auto p = GetPlane(s.u8, k / ch, static_cast<int>(k % ch));
        // The text is drawn into p in place, and p is then stored back.
        lumen::WriteTextInsideImage(p, a.at[0], a.at[1], a.text);
        PutPlane(s.u8, k / ch, static_cast<int>(k % ch), p);
    });
    Save(a.out, s, {a.in});
}

struct ComposeArgs {
    std::vector<std::string> files;
    bool sideBySide = false;
};

// A grey stack as three identical channels.
lumen::ImageStack AsColour(const lumen::ImageStack& s)
{
    // Stacks with three or more channels are returned unchanged.
    if (Channels(s) >= 3) return s;
    // Only one page is built, since compose loads first pages only.
    lumen::ImageStack r = MakeStack(s.type, s.info, s.info.width, s.info.height, 1, 3);
    r.info.bits_per_sample = s.info.bits_per_sample;
    r.info.sample_format = s.info.sample_format;
    Visit(r, [&](auto& dst) {
        const auto& src = SamplesOf<std::remove_cvref_t<decltype(dst)>>(s);
        // Channel 0 of the first page is copied into each of the three channels.
        for (int c = 0; c < 3; ++c) PutPlane(dst, 0, c, GetPlane(src, 0, 0));
    });
    return r;
}

void RunCompose(const ComposeArgs& a)
{
    if (!a.sideBySide) throw CliError(kUsage, "compose: give a layout (--side-by-side)");
    // The files option expects exactly three values, so all three indices exist.
    const std::string &fa = a.files[0], &fb = a.files[1], &out = a.files[2];
    CheckNotInput(out, {fa, fb});
    lumen::ReadOptions first;
    // Only the first page of each input is read.
    first.page_count = 1;
    lumen::ImageStack A = Load(fa, first), B = Load(fb, first);
    if (A.type != B.type) throw CliError(kUnreadable, fb + ": sample type differs from " + fa);
    // When the channel counts differ, each input is passed through AsColour, so a grey input
    // paired with a colour one gains three identical channels.
    if (Channels(A) != Channels(B)) {
        A = AsColour(A);
        B = AsColour(B);
    }
    const int ch = Channels(A);
    // For example, 100 x 50 beside 80 x 70 gives 180 x 70.
    const int W = A.info.width + B.info.width, H = std::max(A.info.height, B.info.height);
    lumen::ImageStack r = MakeStack(A.type, A.info, W, H, 1, ch);
    r.info.bits_per_sample = A.info.bits_per_sample;
    r.info.sample_format = A.info.sample_format;
    // Equal-height 8-bit inputs go through CoteACote. Every other case takes the general copy
    // below.
    if (A.type == lumen::SampleType::UInt8 && A.info.height == B.info.height) {
        for (int c = 0; c < ch; ++c) {
            lumen::F2DTModel<lumen::uchar> q(W, H);
            lumen::CoteACote(GetPlane(A.u8, 0, c), GetPlane(B.u8, 0, c), q);
            PutPlane(r.u8, 0, c, q);
        }
        Save(out, r, {fa, fb});
        return;
    }
    // Other sample types and unequal heights: A at the left, B at its right, both top-aligned on a zero background.
    Visit(r, [&](auto& dst) {
        using V = std::remove_cvref_t<decltype(dst)>;
        const V& pa = SamplesOf<V>(A);
        const V& pb = SamplesOf<V>(B);
        for (int c = 0; c < ch; ++c) {
            auto& o = dst[static_cast<std::size_t>(c)];
            // Zeroing first leaves the area below the shorter image at 0.
            std::fill(o.data, o.data + o.W * o.H, 0);
            const auto& ia = pa[static_cast<std::size_t>(c)];
            const auto& ib = pb[static_cast<std::size_t>(c)];
            // Output rows are W samples apart, so row y of A starts at y * W.
            for (std::int64_t y = 0; y < ia.H; ++y) std::copy(ia.data + y * ia.W, ia.data + (y + 1) * ia.W, o.data + y * W);
            // B's rows start A's width further along each output row.
            for (std::int64_t y = 0; y < ib.H; ++y)
                std::copy(ib.data + y * ib.W, ib.data + (y + 1) * ib.W, o.data + y * W + ia.W);
        }
    });
    Save(out, r, {fa, fb});
}

} // namespace

void AddGeometry(CLI::App& app)
{
    auto s = std::make_shared<ScaleArgs>();
    auto* ss = app.add_subcommand("scale", "Resample to a new size (nearest neighbour)");
    ss->add_option("IN", s->in, "Input image or stack")->required();
    ss->add_option("OUT", s->out, "Output file")->required();
    ss->add_option("--size", s->size, "Output size WxH");
    // --zoom and --size cannot both be given. RunScale also rejects the case where neither is
    // given.
    ss->add_option("--zoom", s->zoom, "Scale factor F (> 0)")->check(PositiveNumber())->excludes("--size");
    ss->add_flag("--quality-reduction", s->quality, "When reducing, keep thin bright and dark details");
    SetRun(ss, [s] { RunScale(*s); });

    auto c = std::make_shared<CropArgs>();
    auto* cs = app.add_subcommand("crop", "Cut a window out of every page");
    cs->add_option("IN", c->in, "Input image or stack")->required();
    cs->add_option("OUT", c->out, "Output file")->required();
    auto* at = cs->add_option("--at", c->at, "Top-left corner X,Y of the window (default 0,0)")
                   ->delimiter(',')
                   ->expected(2);
    auto* size = cs->add_option("--size", c->size, "Window size WxH (cut at the image edge)");
    // --rect cannot be combined with --at or --size. RunCrop rejects --at without --size.
    cs->add_option("--rect", c->rect, "Window X,Y,W,H in one option (top-left corner and size)")
        ->delimiter(',')
        ->expected(4)
        ->excludes(at)
        ->excludes(size);
    SetRun(cs, [c] { RunCrop(*c); });

    auto p = std::make_shared<PlaneArgs>();
    auto* ps = app.add_subcommand("plane", "One plane of a stack seen as a volume (pages along z)");
    ps->add_option("IN", p->in, "Input stack")->required();
    ps->add_option("OUT", p->out, "Output image")->required();
    ps->add_option("--axis", p->axis, "x, y or z")->check(CLI::IsMember({"x", "y", "z"}))->capture_default_str();
    // Only the lower bound is checked here. The upper bound depends on the axis and the image, so
    // RunPlane checks it.
    ps->add_option("--index", p->index, "Plane index N (from 0)")->required()->check(NonNegativeInteger());
    SetRun(ps, [p] { RunPlane(*p); });

    auto k = std::make_shared<ComposeArgs>();
    auto* ks = app.add_subcommand("compose", "Assemble images into one");
    ks->add_flag("--side-by-side", k->sideBySide, "A at the left, B at its right (first pages)");
    // Exactly three paths: A, B and the output.
    ks->add_option("FILES", k->files, "A B OUT")->required()->expected(3);
    SetRun(ks, [k] { RunCompose(*k); });

    auto l = std::make_shared<LabelArgs>();
    auto* ls = app.add_subcommand("label", "Write a text label, white with a dark rim, on every page of an 8-bit image");
    ls->add_option("IN", l->in, "Input image or stack")->required();
    ls->add_option("OUT", l->out, "Output file")->required();
    ls->add_option("--text", l->text, "The label (UTF-8)")->required();
    ls->add_option("--at", l->at, "Top-left corner X,Y of the text")->delimiter(',')->expected(2)->capture_default_str();
    SetRun(ls, [l] { RunLabel(*l); });
}

} // namespace lumen_cli
