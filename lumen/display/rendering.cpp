/*
 * Renders images into three 8-bit display planes of (WB / fact) x (HB / fact) pixels: the source
 * is scaled by its zoom, shifted by decalX and decalY (zoomed sizes and offsets both divided by
 * fact), and drawn over background level 64, after which a colour table may recolour the planes.
 * Sources are three 8-bit planes, one grey plane, typed 2-D arrays (int, float, double, complex)
 * or one plane cut from a 3-D volume along Axe at index Plan. With local adaptation, the source is
 * first drawn at buffer size in its own type, then mapped to 8 bits with a window clipped by
 * PourcAdaptLocal at each end, and grey results are spread over the three planes. Temporaries live
 * in a DisplayScratch; each overload without one builds a local scratch for the call, so a
 * long-lived scratch lets repeated renders reuse its arrays.
 */
#include "lumen/display/rendering.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "lumen/arrays/bitmap_planes.hpp"
#include "lumen/arrays/conversions.hpp"
#include "lumen/arrays/display_mapping.hpp"
#include "lumen/display/detail/grey_colouring.hpp"
#include "lumen/geometry/detail/real_part_scaling.hpp"
#include "lumen/geometry/planes.hpp"
#include "lumen/geometry/scaling.hpp"

namespace lumen {

namespace {

// Level of the buffer outside the drawn image, and the level the adaptive mapping leaves out of
// its window; by the cLUT rule that entry 64 stays grey, no colour table turns it into a colour.
constexpr int kBackground = 64;

using Plane = F2DTModel<uchar>;

// A reduction factor below 1 would divide by zero or flip the buffer.
int Factor(int fact) { return fact < 1 ? 1 : fact; }

// trunc(n * zoom) as an int32: saturated, NaN gives 0.
int ZoomedSize(int n, double zoom)
{
    // For example n = 640 and zoom 0.5 give 320; the v != v test catches NaN, whose cast to int
    // would be undefined.
    const double v = static_cast<double>(n) * zoom;
    if (v != v) return 0;
    // Values beyond the int range saturate instead of overflowing the cast.
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Where an image of W x H lands in the buffer.
struct Footprint {
    // X, Y are the top-left of the drawn image in buffer pixels; Wn, Hn are its drawn width and
    // height.
    int X, Y, Wn, Hn;
};

// Offsets and zoomed sizes are each divided by fact, truncating toward zero: W = 100, sw = 1.5,
// decalX = 7 and fact = 2 give Wn = 150 / 2 = 75 and X = 3, while decalX = -3 gives X = -1. With
// atLeastOne, a size that truncates to 0 becomes 1.
Footprint Place(int W, int H, double sw, double sh, int decalX, int decalY, int fact, bool atLeastOne)
{
    Footprint f{decalX / fact, decalY / fact, ZoomedSize(W, sw) / fact, ZoomedSize(H, sh) / fact};
    if (atLeastOne) {
        f.Wn = std::max(1, f.Wn);
        f.Hn = std::max(1, f.Hn);
    }
    return f;
}

// Buffer size of a display area; a negative area gives an empty buffer.
int BufferSide(int side, int fact) { return std::max(0, side / fact); }

// Both sides of the display area divided by fact and floored at 0, so WB = 801 with fact = 2 gives
// 400 columns; callers pass fact already raised to at least 1, as BufferSide divides by it.
template <class T>
void SizeLikeBuffer(F2DTModel<T>& P, int WB, int HB, int fact)
{
    detail::ResizeOutput(P, BufferSide(WB, fact), BufferSide(HB, fact));
}

// The three buffer planes get the same size, so the colour table and the plane copies that follow
// see equal sizes.
void SizeBuffer(Plane& IMR, Plane& IMG, Plane& IMB, int WB, int HB, int fact)
{
    SizeLikeBuffer(IMR, WB, HB, fact);
    SizeLikeBuffer(IMG, WB, HB, fact);
    SizeLikeBuffer(IMB, WB, HB, fact);
}

// The scaler call of the display: background 64 over the whole buffer.
template <class T>
void Draw(bool reduction, const F2DTModel<T>& In, F2DTModel<T>& Out, const Footprint& f)
{
    // reduction selects the scaler used when shrinking with a pre-filter; otherwise MiseAEchelle
    // runs. Both take the footprint rectangle and the background cast to the image's element type.
    if (reduction)
        MiseAEchelleSuperQualityReduction<T>(In, Out, f.X, f.Y, f.Wn, f.Hn, 0, -1, 0, -1, static_cast<T>(kBackground));
    else
        MiseAEchelle<T>(In, Out, f.X, f.Y, f.Wn, f.Hn, 0, -1, 0, -1, static_cast<T>(kBackground));
}

// The adaptive window: own range, 64 excluded, PourcAdaptLocal clipped at each end.
template <class T>
void MapAdaptive(const F2DTModel<T>& In, Plane& Out, double PourcAdaptLocal)
{
    F2DTtoF2UC<T>(In, Out, true, 0.0, 0.0, true, kBackground, PourcAdaptLocal, PourcAdaptLocal);
}

// Dst becomes a copy of Src, in Dst's own storage when the sizes agree.
void CopyPlane(const Plane& Src, Plane& Dst)
{
    // Dst is sized first so the W*H bytes fit; an empty source copies nothing because memcpy is
    // skipped when n is 0.
    detail::ResizeOutput(Dst, Src.W, Src.H);
    const std::size_t n = static_cast<std::size_t>(Src.W) * static_cast<std::size_t>(Src.H);
    if (n > 0) std::memcpy(Dst.data, Src.data, n);
}

void FillPlane(Plane& P, uchar v)
{
    // Sets all W*H bytes to v; an empty plane is left as it is.
    const std::size_t n = static_cast<std::size_t>(P.W) * static_cast<std::size_t>(P.H);
    if (n > 0) std::memset(P.data, v, n);
}

// A scratch member, created on first use.
template <class T>
F2DTModel<T>& Use(std::optional<F2DTModel<T>>& slot)
{
    // The optional starts empty; the first call constructs an array in place and later calls
    // return that same object, so whatever size a render gave it carries over to the next render
    // using this scratch.
    if (!slot) slot.emplace();
    return *slot;
}

// Forms A to D: the three planes, each drawn with the footprint of IM0R.
void DrawPlanes(const Plane& IM0R, const Plane& IM0G, const Plane& IM0B, Plane& IMR, Plane& IMG, Plane& IMB, int WB,
                int HB, int decalX, int decalY, double sw, double sh, int fact, bool reduction)
{
    // fact is normalised before anything divides by it, so BufferSide and Place never divide by 0.
    fact = Factor(fact);
    SizeBuffer(IMR, IMG, IMB, WB, HB, fact);
    // The rectangle is computed from IM0R's size alone and used for all three planes.
    const Footprint f = Place(IM0R.W, IM0R.H, sw, sh, decalX, decalY, fact, false);
    Draw(reduction, IM0R, IMR, f);
    Draw(reduction, IM0G, IMG, f);
    Draw(reduction, IM0B, IMB, f);
}

// The grey levels in IMG shown in the three planes: copied into IMR and IMB,
// then the colour table applied to the three, or, when the table recolours,
// the three planes looked up from IMG in one pass (the same result). Returns
// whether the table has been applied.
bool SpreadGrey(Plane& IMR, Plane& IMG, Plane& IMB, const cLUT* CLUT)
{
    // When the table recolours, IMR and IMB are sized like IMG and all three are looked up from
    // IMG's levels in one pass; IMG is both the source and the green output, which ColourLevels
    // allows. Returning true tells the caller not to apply the table again, which would map
    // already coloured levels a second time.
    if (CLUT && detail::RecoloursPlanes(*CLUT)) {
        detail::ResizeOutput(IMR, IMG.W, IMG.H);
        detail::ResizeOutput(IMB, IMG.W, IMG.H);
        const std::int64_t n = static_cast<std::int64_t>(IMG.W) * IMG.H;
        detail::ColourLevels(*CLUT, IMG.data, IMR.data, IMG.data, IMB.data, n);
        return true;
    }
    // With a null or non-recolouring table the grey is copied and false returned; the caller's
    // CLUT.Application then meets the same identity or too-short table and leaves the three planes
    // grey.
    CopyPlane(IMG, IMR);
    CopyPlane(IMG, IMB);
    return false;
}

// Adaptive display of a typed image: placed into a buffer-sized temporary of
// its own type, mapped into IMG, spread over the three planes.
template <class T>
bool AdaptiveGrey(const F2DTModel<T>& In, F2DTModel<T>& placed, Plane& IMR, Plane& IMG, Plane& IMB, int WB, int HB,
                  int decalX, int decalY, double sw, double sh, int fact, bool reduction, double pourc,
                  const cLUT* CLUT)
{
    // placed has In's element type and buffer size, so the scaler works on the original values;
    // the background it writes is 64, the value the mapping leaves out, so it does not widen the
    // window before IMG is written.
    SizeLikeBuffer(placed, WB, HB, fact);
    Draw(reduction, In, placed, Place(In.W, In.H, sw, sh, decalX, decalY, fact, false));
    MapAdaptive(placed, IMG, pourc);
    return SpreadGrey(IMR, IMG, IMB, CLUT);
}

// The adaptive path of form G; fact >= 1 and the buffer planes already
// sized. Returns whether the colour table CLUT (null: none) has been applied
// (the grey codes apply it while spreading the levels).
bool AdaptiveBody(int code, const Plane& IR, const Plane& IG, const Plane& IB, const Plane& IUC,
                  const F2DTModel<int>& II, const F2DTModel<float>& IF, const F2DTModel<double>& ID,
                  const F2DTModel<CompX>& ICX, Plane& IMR, Plane& IMG, Plane& IMB, int WB, int HB, int decalX,
                  int decalY, double sw, double sh, int fact, bool reduction, double pourc, DisplayScratch& scratch,
                  const cLUT* CLUT)
{
    // Codes 210 and 200 to 204 pick the source (three 8-bit planes, the 8-bit IUC, then II, IF,
    // ID, ICX); any other code shows only the background.
    switch (code) {
    case 210: {
        // One placed channel at a time, each with its own window.
        Plane& t = Use(scratch.placed8);
        // t is redrawn before each mapping, so one temporary serves all three channels, each
        // stretched by its own window; breaking out returns false so the caller applies the table
        // to the three planes.
        SizeLikeBuffer(t, WB, HB, fact);
        const Footprint f = Place(IR.W, IR.H, sw, sh, decalX, decalY, fact, false);
        Draw(reduction, IR, t, f);
        MapAdaptive(t, IMR, pourc);
        Draw(reduction, IG, t, f);
        MapAdaptive(t, IMG, pourc);
        Draw(reduction, IB, t, f);
        MapAdaptive(t, IMB, pourc);
        break;
    }
    case 200:
        // IMR serves as the placed temporary: IUC is drawn into it, mapped into IMG, and IMR is
        // then overwritten by SpreadGrey, so no extra array is needed.
        Draw(reduction, IUC, IMR, Place(IUC.W, IUC.H, sw, sh, decalX, decalY, fact, false));
        MapAdaptive(IMR, IMG, pourc);
        return SpreadGrey(IMR, IMG, IMB, CLUT);
    case 201:
        return AdaptiveGrey(II, Use(scratch.placedI), IMR, IMG, IMB, WB, HB, decalX, decalY, sw, sh, fact, reduction,
                            pourc, CLUT);
    case 202:
        return AdaptiveGrey(IF, Use(scratch.placedF), IMR, IMG, IMB, WB, HB, decalX, decalY, sw, sh, fact, reduction,
                            pourc, CLUT);
    case 203:
        return AdaptiveGrey(ID, Use(scratch.placedD), IMR, IMG, IMB, WB, HB, decalX, decalY, sw, sh, fact, reduction,
                            pourc, CLUT);
    case 204: {
        // Shares placedD with code 203; only one code runs per call.
        F2DTModel<double>& placed = Use(scratch.placedD);
        SizeLikeBuffer(placed, WB, HB, fact);
        const Footprint f = Place(ICX.W, ICX.H, sw, sh, decalX, decalY, fact, false);
        if (reduction) {
            // The pre-filter needs the whole real part.
            F2DTModel<double>& re = Use(scratch.realPart);
            // GetRe fills realPart with the real parts of all of ICX, which the reduction scaler
            // then filters into placed.
            GetRe(ICX, re);
            Draw(true, re, placed, f);
        } else {
            // Only the sampled pixels' real parts are read.
            detail::MiseAEchelleRealPart(ICX, placed, f.X, f.Y, f.Wn, f.Hn, 0, -1, 0, -1, kBackground);
        }
        MapAdaptive(placed, IMG, pourc);
        return SpreadGrey(IMR, IMG, IMB, CLUT);
    }
    default:
        // No array to show: the background alone.
        FillPlane(IMR, kBackground);
        FillPlane(IMG, kBackground);
        FillPlane(IMB, kBackground);
        break;
    }
    return false;
}

// The plane (Axe, Plan) of V at its own resolution, into P.
template <class T>
void ExtractPlane(const F3DTModel<T>& V, int Plan, int Axe, F2DTModel<T>& P)
{
    // The plane's size follows the axis, as the resize calls show: Axe 0 gives W x H, Axe 1 gives
    // Z x W, Axe 2 gives H x Z; P is sized before the Get call fills it.
    switch (Axe) {
    case 0:
        detail::ResizeOutput(P, V.GetW(), V.GetH());
        GetZPlane<T>(V, P, Plan, -1, -1, 0, 0);
        break;
    case 1:
        detail::ResizeOutput(P, V.GetZ(), V.GetW());
        GetYPlane<T>(V, P, Plan, -1, -1, 0, 0);
        break;
    case 2:
        detail::ResizeOutput(P, V.GetH(), V.GetZ());
        GetXPlane<T>(V, P, Plan, -1, -1, 0, 0);
        break;
    default:
        // No plane: one pixel of value 0.
        detail::ResizeOutput(P, 1, 1);
        P.data[0] = T{};
        break;
    }
}

// Forms H and I: one plane into IM; fact >= 1.
void DrawVolumePlane(const F3DTModel<uchar>& VOL, Plane& IM, int WB, int HB, int Plan, int Axe, int decalX,
                     int decalY, double sw, double sh, int fact, bool reduction, DisplayScratch& scratch)
{
    // Unlike the 2-D forms, the footprint keeps at least 1 x 1 pixel: a plane 3 wide at zoom 0.5
    // and fact 2 gives trunc(1.5) / 2 = 0, raised to 1. The extracted plane lives in plane8[0],
    // reused by every call.
    SizeLikeBuffer(IM, WB, HB, fact);
    Plane& P = Use(scratch.plane8[0]);
    ExtractPlane(VOL, Plan, Axe, P);
    Draw(reduction, P, IM, Place(P.W, P.H, sw, sh, decalX, decalY, fact, true));
}

// Forms J and K: into IMR, then copied into IMG and IMB.
void DrawVolumeGrey(const F3DTModel<uchar>& VOL, Plane& IMR, Plane& IMG, Plane& IMB, int WB, int HB, int Plan,
                    int Axe, int decalX, int decalY, double sw, double sh, int fact, bool reduction,
                    DisplayScratch& scratch)
{
    // Sizing all three first keeps IMG and IMB at buffer size; the copies then give them IMR's
    // drawn contents.
    SizeBuffer(IMR, IMG, IMB, WB, HB, fact);
    DrawVolumePlane(VOL, IMR, WB, HB, Plan, Axe, decalX, decalY, sw, sh, fact, reduction, scratch);
    CopyPlane(IMR, IMG);
    CopyPlane(IMR, IMB);
}

// Forms L, M, N before the colour table.
void DrawVolume(int Type, const F3DTModel<uchar>& VOL, const F3DTModel<uchar>& VOLR, const F3DTModel<uchar>& VOLG,
                const F3DTModel<uchar>& VOLB, Plane& IMR, Plane& IMG, Plane& IMB, int WB, int HB, int Plan, int Axe,
                int decalX, int decalY, double sw, double sh, int fact, bool superqualityreduction,
                DisplayScratch& scratch)
{
    fact = Factor(fact);
    // The reduction scaler is chosen only when fact is 1 after normalising; with fact 2 or more
    // the plain scaler runs even when superqualityreduction is set.
    const bool reduction = superqualityreduction && fact <= 1;
    // Type 310 draws VOLR, VOLG and VOLB, each into its own plane; any other Type, including codes
    // that name no volume, draws VOL in grey.
    if (Type == 310) {
        DrawVolumePlane(VOLR, IMR, WB, HB, Plan, Axe, decalX, decalY, sw, sh, fact, reduction, scratch);
        DrawVolumePlane(VOLG, IMG, WB, HB, Plan, Axe, decalX, decalY, sw, sh, fact, reduction, scratch);
        DrawVolumePlane(VOLB, IMB, WB, HB, Plan, Axe, decalX, decalY, sw, sh, fact, reduction, scratch);
    } else {
        DrawVolumeGrey(VOL, IMR, IMG, IMB, WB, HB, Plan, Axe, decalX, decalY, sw, sh, fact, reduction, scratch);
    }
}

} // namespace

// ------------------------------------------------------------------ 2-D forms

bool F2UCPourAffichage(const F2DTModel<uchar>& IM0R, const F2DTModel<uchar>& IM0G, const F2DTModel<uchar>& IM0B,
                       F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB,
                       const cLUT& CLUT, int decalX, int decalY, double s, int fact)
{
    // One zoom for both axes and the plain scaler; a false return from Application (identity
    // table, unequal sizes, short table) leaves the drawn planes as they are.
    DrawPlanes(IM0R, IM0G, IM0B, IMR, IMG, IMB, WB, HB, decalX, decalY, s, s, fact, false);
    CLUT.Application(IMR, IMG, IMB);
    return true;
}

bool F2UCPourAffichage(const F2DTModel<uchar>& IM0R, const F2DTModel<uchar>& IM0G, const F2DTModel<uchar>& IM0B,
                       F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB,
                       const cLUT& CLUT, int decalX, int decalY, double sw, double sh, int fact,
                       bool superqualityreduction)
{
    // superqualityreduction is passed on as given, whatever fact is.
    DrawPlanes(IM0R, IM0G, IM0B, IMR, IMG, IMB, WB, HB, decalX, decalY, sw, sh, fact, superqualityreduction);
    CLUT.Application(IMR, IMG, IMB);
    return true;
}

bool F2UCPourAffichage(const F2DTModel<uchar>& IM0R, const F2DTModel<uchar>& IM0G, const F2DTModel<uchar>& IM0B,
                       F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB,
                       int decalX, int decalY, double sw, double sh, int fact)
{
    DrawPlanes(IM0R, IM0G, IM0B, IMR, IMG, IMB, WB, HB, decalX, decalY, sw, sh, fact, false);
    return true;
}

bool F2UCPourAffichage(const F2DTModel<uchar>& IM0R, const F2DTModel<uchar>& IM0G, const F2DTModel<uchar>& IM0B,
                       F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB,
                       int decalX, int decalY, double sw, double sh, int fact, bool superqualityreduction)
{
    // As in the volume forms, the reduction scaler is used only when fact <= 1.
    const bool reduction = superqualityreduction && fact <= 1;
    DrawPlanes(IM0R, IM0G, IM0B, IMR, IMG, IMB, WB, HB, decalX, decalY, sw, sh, fact, reduction);
    return true;
}

bool F2UCPourAffichage(const F2DTModel<uchar>& IM, F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG,
                       F2DTModel<uchar>& IMB, int WB, int HB, const cLUT& CLUT, int decalX, int decalY, double s,
                       int fact)
{
    // A grey image is shown by passing it as all three source planes.
    return F2UCPourAffichage(IM, IM, IM, IMR, IMG, IMB, WB, HB, CLUT, decalX, decalY, s, fact);
}

bool F2UCPourAffichage(const F2DTModel<uchar>& IM, F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG,
                       F2DTModel<uchar>& IMB, int WB, int HB, const cLUT& CLUT, int decalX, int decalY, double sw,
                       double sh, int fact)
{
    return F2UCPourAffichage(IM, IM, IM, IMR, IMG, IMB, WB, HB, CLUT, decalX, decalY, sw, sh, fact, false);
}

bool F2UCPourAffichage(int codeFDA, const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG,
                       const F2DTModel<uchar>& IB, const F2DTModel<uchar>& IUC, const F2DTModel<int>& II,
                       const F2DTModel<float>& IF, const F2DTModel<double>& ID, const F2DTModel<CompX>& ICX,
                       F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB,
                       const cLUT& CLUT, int decalX, int decalY, double sw, double sh, int fact,
                       bool superqualityreduction, bool adaptlocal, double PourcAdaptLocal, DisplayScratch& scratch)
{
    // Codes 0 and below, or adaptation switched off, take the table form with IR, IG, IB only; the
    // typed arrays are then not read.
    if (codeFDA <= 0 || !adaptlocal)
        return F2UCPourAffichage(IR, IG, IB, IMR, IMG, IMB, WB, HB, CLUT, decalX, decalY, sw, sh, fact,
                                 superqualityreduction);
    fact = Factor(fact);
    SizeBuffer(IMR, IMG, IMB, WB, HB, fact);
    // Grey codes apply the table while spreading their levels and return true; code 210 and
    // unknown codes return false, and the table is applied here to the three planes.
    if (!AdaptiveBody(codeFDA, IR, IG, IB, IUC, II, IF, ID, ICX, IMR, IMG, IMB, WB, HB, decalX, decalY, sw, sh, fact,
                      superqualityreduction, PourcAdaptLocal, scratch, &CLUT))
        CLUT.Application(IMR, IMG, IMB);
    return true;
}

bool F2UCPourAffichage(int codeFDA, const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG,
                       const F2DTModel<uchar>& IB, const F2DTModel<uchar>& IUC, const F2DTModel<int>& II,
                       const F2DTModel<float>& IF, const F2DTModel<double>& ID, const F2DTModel<CompX>& ICX,
                       F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB,
                       const cLUT& CLUT, int decalX, int decalY, double sw, double sh, int fact,
                       bool superqualityreduction, bool adaptlocal, double PourcAdaptLocal)
{
    // A scratch local to this call, so its temporaries last only for the call.
    DisplayScratch scratch;
    return F2UCPourAffichage(codeFDA, IR, IG, IB, IUC, II, IF, ID, ICX, IMR, IMG, IMB, WB, HB, CLUT, decalX, decalY,
                             sw, sh, fact, superqualityreduction, adaptlocal, PourcAdaptLocal, scratch);
}

// ------------------------------------------------------------------ volume forms

bool F3UCPourAffichage(const F3DTModel<uchar>& VOL, F2DTModel<uchar>& IM, int WB, int HB, int Plan, int Axe,
                       int decalX, int decalY, double s, int fact, DisplayScratch& scratch)
{
    // Single-zoom volume plane into one 8-bit plane, with the plain scaler and no colour table.
    DrawVolumePlane(VOL, IM, WB, HB, Plan, Axe, decalX, decalY, s, s, Factor(fact), false, scratch);
    return true;
}

bool F3UCPourAffichage(const F3DTModel<uchar>& VOL, F2DTModel<uchar>& IM, int WB, int HB, int Plan, int Axe,
                       int decalX, int decalY, double s, int fact)
{
    DisplayScratch scratch;
    return F3UCPourAffichage(VOL, IM, WB, HB, Plan, Axe, decalX, decalY, s, fact, scratch);
}

bool F3UCPourAffichage(const F3DTModel<uchar>& VOL, F2DTModel<uchar>& IM, int WB, int HB, int Plan, int Axe,
                       int decalX, int decalY, double sw, double sh, int fact, bool superqualityreduction,
                       DisplayScratch& scratch)
{
    // reduction is decided on the raw fact, where 0 and negative values count as 1, just as Factor
    // treats them.
    const bool reduction = superqualityreduction && fact <= 1;
    DrawVolumePlane(VOL, IM, WB, HB, Plan, Axe, decalX, decalY, sw, sh, Factor(fact), reduction, scratch);
    return true;
}

bool F3UCPourAffichage(const F3DTModel<uchar>& VOL, F2DTModel<uchar>& IM, int WB, int HB, int Plan, int Axe,
                       int decalX, int decalY, double sw, double sh, int fact, bool superqualityreduction)
{
    DisplayScratch scratch;
    return F3UCPourAffichage(VOL, IM, WB, HB, Plan, Axe, decalX, decalY, sw, sh, fact, superqualityreduction,
                             scratch);
}

bool F3UCPourAffichage(const F3DTModel<uchar>& VOL, F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG,
                       F2DTModel<uchar>& IMB, int WB, int HB, int Plan, int Axe, int decalX, int decalY, double s,
                       int fact, DisplayScratch& scratch)
{
    // The grey plane is drawn into IMR and copied into IMG and IMB, with the plain scaler.
    DrawVolumeGrey(VOL, IMR, IMG, IMB, WB, HB, Plan, Axe, decalX, decalY, s, s, Factor(fact), false, scratch);
    return true;
}

bool F3UCPourAffichage(const F3DTModel<uchar>& VOL, F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG,
                       F2DTModel<uchar>& IMB, int WB, int HB, int Plan, int Axe, int decalX, int decalY, double s,
                       int fact)
{
    DisplayScratch scratch;
    return F3UCPourAffichage(VOL, IMR, IMG, IMB, WB, HB, Plan, Axe, decalX, decalY, s, fact, scratch);
}

bool F3UCPourAffichage(const F3DTModel<uchar>& VOL, F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG,
                       F2DTModel<uchar>& IMB, int WB, int HB, int Plan, int Axe, int decalX, int decalY, double sw,
                       double sh, int fact, bool superqualityreduction, DisplayScratch& scratch)
{
    const bool reduction = superqualityreduction && fact <= 1;
    DrawVolumeGrey(VOL, IMR, IMG, IMB, WB, HB, Plan, Axe, decalX, decalY, sw, sh, Factor(fact), reduction, scratch);
    return true;
}

bool F3UCPourAffichage(const F3DTModel<uchar>& VOL, F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG,
                       F2DTModel<uchar>& IMB, int WB, int HB, int Plan, int Axe, int decalX, int decalY, double sw,
                       double sh, int fact, bool superqualityreduction)
{
    DisplayScratch scratch;
    return F3UCPourAffichage(VOL, IMR, IMG, IMB, WB, HB, Plan, Axe, decalX, decalY, sw, sh, fact,
                             superqualityreduction, scratch);
}

bool F3UCPourAffichage(int Type, const cLUT& CLUT, const F3DTModel<uchar>& VOL, const F3DTModel<uchar>& VOLR,
                       const F3DTModel<uchar>& VOLG, const F3DTModel<uchar>& VOLB, F2DTModel<uchar>& IMR,
                       F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB, int Plan3D, int Axe3D,
                       int decalX, int decalY, double scale, int fAcc, DisplayScratch& scratch)
{
    // Form L is form M with one zoom and without reduction scaler.
    return F3UCPourAffichage(Type, CLUT, VOL, VOLR, VOLG, VOLB, IMR, IMG, IMB, WB, HB, Plan3D, Axe3D, decalX, decalY,
                             scale, scale, fAcc, false, scratch);
}

bool F3UCPourAffichage(int Type, const cLUT& CLUT, const F3DTModel<uchar>& VOL, const F3DTModel<uchar>& VOLR,
                       const F3DTModel<uchar>& VOLG, const F3DTModel<uchar>& VOLB, F2DTModel<uchar>& IMR,
                       F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB, int Plan3D, int Axe3D,
                       int decalX, int decalY, double scale, int fAcc)
{
    DisplayScratch scratch;
    return F3UCPourAffichage(Type, CLUT, VOL, VOLR, VOLG, VOLB, IMR, IMG, IMB, WB, HB, Plan3D, Axe3D, decalX, decalY,
                             scale, fAcc, scratch);
}

bool F3UCPourAffichage(int Type, const cLUT& CLUT, const F3DTModel<uchar>& VOL, const F3DTModel<uchar>& VOLR,
                       const F3DTModel<uchar>& VOLG, const F3DTModel<uchar>& VOLB, F2DTModel<uchar>& IMR,
                       F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB, int Plan3D, int Axe3D,
                       int decalX, int decalY, double scalew, double scaleh, int fAcc, bool superqualityreduction,
                       DisplayScratch& scratch)
{
    // For a grey Type the three equal planes then take the table's colours; for 310 each colour
    // plane goes through its own table.
    DrawVolume(Type, VOL, VOLR, VOLG, VOLB, IMR, IMG, IMB, WB, HB, Plan3D, Axe3D, decalX, decalY, scalew, scaleh,
               fAcc, superqualityreduction, scratch);
    CLUT.Application(IMR, IMG, IMB);
    return true;
}

bool F3UCPourAffichage(int Type, const cLUT& CLUT, const F3DTModel<uchar>& VOL, const F3DTModel<uchar>& VOLR,
                       const F3DTModel<uchar>& VOLG, const F3DTModel<uchar>& VOLB, F2DTModel<uchar>& IMR,
                       F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB, int Plan3D, int Axe3D,
                       int decalX, int decalY, double scalew, double scaleh, int fAcc, bool superqualityreduction)
{
    DisplayScratch scratch;
    return F3UCPourAffichage(Type, CLUT, VOL, VOLR, VOLG, VOLB, IMR, IMG, IMB, WB, HB, Plan3D, Axe3D, decalX, decalY,
                             scalew, scaleh, fAcc, superqualityreduction, scratch);
}

bool F3UCPourAffichage(int Type, const F3DTModel<uchar>& VOL, const F3DTModel<uchar>& VOLR,
                       const F3DTModel<uchar>& VOLG, const F3DTModel<uchar>& VOLB, F2DTModel<uchar>& IMR,
                       F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB, int Plan3D, int Axe3D,
                       int decalX, int decalY, double scalew, double scaleh, int fAcc, DisplayScratch& scratch)
{
    // The same drawing with superqualityreduction false and no colour table.
    DrawVolume(Type, VOL, VOLR, VOLG, VOLB, IMR, IMG, IMB, WB, HB, Plan3D, Axe3D, decalX, decalY, scalew, scaleh,
               fAcc, false, scratch);
    return true;
}

bool F3UCPourAffichage(int Type, const F3DTModel<uchar>& VOL, const F3DTModel<uchar>& VOLR,
                       const F3DTModel<uchar>& VOLG, const F3DTModel<uchar>& VOLB, F2DTModel<uchar>& IMR,
                       F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB, int Plan3D, int Axe3D,
                       int decalX, int decalY, double scalew, double scaleh, int fAcc)
{
    DisplayScratch scratch;
    return F3UCPourAffichage(Type, VOL, VOLR, VOLG, VOLB, IMR, IMG, IMB, WB, HB, Plan3D, Axe3D, decalX, decalY,
                             scalew, scaleh, fAcc, scratch);
}

bool F3UCPourAffichage(int Type, const cLUT& CLUT, const F3DTModel<uchar>& VOL, const F3DTModel<uchar>& VOLR,
                       const F3DTModel<uchar>& VOLG, const F3DTModel<uchar>& VOLB, const F3DTModel<int>& VOLI,
                       const F3DTModel<float>& VOLF, const F3DTModel<double>& VOLD, const F3DTModel<CompX>& VOLCX,
                       F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB, int Plan,
                       int Axe, int decalX, int decalY, double scalew, double scaleh, int fAcc,
                       bool superqualityreduction, bool AdaptLocal, double PourcAdaptLocal, DisplayScratch& scratch)
{
    // Non-positive Types, or adaptation switched off, take the non-adaptive table form above.
    if (Type <= 0 || !AdaptLocal)
        return F3UCPourAffichage(Type, CLUT, VOL, VOLR, VOLG, VOLB, IMR, IMG, IMB, WB, HB, Plan, Axe, decalX, decalY,
                                 scalew, scaleh, fAcc, superqualityreduction, scratch);

    // The plane of the volume(s) the type names, at its own resolution; the
    // other arrays handed on are empty ones that form G does not look at.
    static const Plane none8;
    // Function-local statics are built once, on first use; they fill every array slot the chosen
    // code does not read, so each reference handed to form G is bound to an object.
    static const F2DTModel<int> noneI;
    static const F2DTModel<float> noneF;
    static const F2DTModel<double> noneD;
    static const F2DTModel<CompX> noneCX;
    const Plane *R = &none8, *G = &none8, *B = &none8;
    const F2DTModel<int>* PI = &noneI;
    const F2DTModel<float>* PF = &noneF;
    const F2DTModel<double>* PD = &noneD;
    const F2DTModel<CompX>* PCX = &noneCX;
    int code = 0;
    // Each volume Type maps to form G's code by subtracting 100 (310 to 210, 300 to 200 up to 304
    // to 204), after its plane is cut into a plane slot of the scratch. These slots differ from
    // the placed slots form G draws into, so a source plane is never overwritten by its own
    // temporary.
    switch (Type) {
    case 310: {
        Plane &r = Use(scratch.plane8[0]), &g = Use(scratch.plane8[1]), &b = Use(scratch.plane8[2]);
        ExtractPlane(VOLR, Plan, Axe, r);
        ExtractPlane(VOLG, Plan, Axe, g);
        ExtractPlane(VOLB, Plan, Axe, b);
        R = &r;
        G = &g;
        B = &b;
        code = 210;
        break;
    }
    case 300:
        ExtractPlane(VOL, Plan, Axe, Use(scratch.plane8[0]));
        R = &*scratch.plane8[0];
        code = 200;
        break;
    case 301:
        ExtractPlane(VOLI, Plan, Axe, Use(scratch.planeI));
        PI = &*scratch.planeI;
        code = 201;
        break;
    case 302:
        ExtractPlane(VOLF, Plan, Axe, Use(scratch.planeF));
        PF = &*scratch.planeF;
        code = 202;
        break;
    case 303:
        ExtractPlane(VOLD, Plan, Axe, Use(scratch.planeD));
        PD = &*scratch.planeD;
        code = 203;
        break;
    case 304:
        ExtractPlane(VOLCX, Plan, Axe, Use(scratch.planeCX));
        PCX = &*scratch.planeCX;
        code = 204;
        break;
    default:
        // Nothing to extract: a positive code that names no array, so that
        // the adaptive path shows the background alone.
        code = 1;
        break;
    }
    // R is passed both as the red plane and as IUC: for 300 it holds the grey plane that code 200
    // reads, while code 210 reads R, G and B and ignores IUC. true forces the adaptive path, since
    // Type has already been checked.
    return F2UCPourAffichage(code, *R, *G, *B, *R, *PI, *PF, *PD, *PCX, IMR, IMG, IMB, WB, HB, CLUT, decalX, decalY, scalew,
                             scaleh, fAcc, superqualityreduction, true, PourcAdaptLocal, scratch);
}

bool F3UCPourAffichage(int Type, const cLUT& CLUT, const F3DTModel<uchar>& VOL, const F3DTModel<uchar>& VOLR,
                       const F3DTModel<uchar>& VOLG, const F3DTModel<uchar>& VOLB, const F3DTModel<int>& VOLI,
                       const F3DTModel<float>& VOLF, const F3DTModel<double>& VOLD, const F3DTModel<CompX>& VOLCX,
                       F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB, int Plan,
                       int Axe, int decalX, int decalY, double scalew, double scaleh, int fAcc,
                       bool superqualityreduction, bool AdaptLocal, double PourcAdaptLocal)
{
    DisplayScratch scratch;
    return F3UCPourAffichage(Type, CLUT, VOL, VOLR, VOLG, VOLB, VOLI, VOLF, VOLD, VOLCX, IMR, IMG, IMB, WB, HB, Plan,
                             Axe, decalX, decalY, scalew, scaleh, fAcc, superqualityreduction, AdaptLocal,
                             PourcAdaptLocal, scratch);
}

// ------------------------------------------------------------------ other forms

bool F2UCAddPourAffichage(const F2DTModel<uchar>& IM0R, const F2DTModel<uchar>& IM0G, const F2DTModel<uchar>& IM0B,
                          F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB,
                          int decalX, int decalY, double sw, double sh, int fact)
{
    (void)WB;
    (void)HB;
    // Unlike F2UCPourAffichage, the planes are neither sized nor filled with background here and
    // WB, HB are unused: the three sources are drawn into the planes as the caller left them, all
    // with IM0R's rectangle.
    const Footprint f = Place(IM0R.W, IM0R.H, sw, sh, decalX, decalY, Factor(fact), false);
    MiseAEchelleWithoutInit(IM0R, IMR, f.X, f.Y, f.Wn, f.Hn, 0, -1, 0, -1);
    MiseAEchelleWithoutInit(IM0G, IMG, f.X, f.Y, f.Wn, f.Hn, 0, -1, 0, -1);
    MiseAEchelleWithoutInit(IM0B, IMB, f.X, f.Y, f.Wn, f.Hn, 0, -1, 0, -1);
    return true;
}

bool F2UCAddPourAffichage(const F2DTModel<uchar>& IM0R, const F2DTModel<uchar>& IM0G, const F2DTModel<uchar>& IM0B,
                          F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB,
                          int decalX, int decalY, double s, int fact)
{
    return F2UCAddPourAffichage(IM0R, IM0G, IM0B, IMR, IMG, IMB, WB, HB, decalX, decalY, s, s, fact);
}

Bitmap BitmapPourAffichage(const F2DTModel<uchar>& IM0R, const F2DTModel<uchar>& IM0G, const F2DTModel<uchar>& IM0B,
                           int WB, int HB, int decalX, int decalY, double sw, double sh, int fact,
                           DisplayScratch& scratch)
{
    // The three planes come from the scratch's bitmap slots, so a long-lived scratch reuses them
    // between bitmaps; no colour table is applied before F2UCToBmp.
    Plane& R = Use(scratch.bitmap[0]);
    Plane& G = Use(scratch.bitmap[1]);
    Plane& B = Use(scratch.bitmap[2]);
    F2UCPourAffichage(IM0R, IM0G, IM0B, R, G, B, WB, HB, decalX, decalY, sw, sh, fact);
    return F2UCToBmp(R, G, B);
}

Bitmap BitmapPourAffichage(const F2DTModel<uchar>& IM0R, const F2DTModel<uchar>& IM0G, const F2DTModel<uchar>& IM0B,
                           int WB, int HB, int decalX, int decalY, double sw, double sh, int fact)
{
    DisplayScratch scratch;
    return BitmapPourAffichage(IM0R, IM0G, IM0B, WB, HB, decalX, decalY, sw, sh, fact, scratch);
}

Bitmap BitmapPourAffichage(const F2DTModel<uchar>& IM0R, const F2DTModel<uchar>& IM0G, const F2DTModel<uchar>& IM0B,
                           int WB, int HB, int decalX, int decalY, double s, int fact)
{
    return BitmapPourAffichage(IM0R, IM0G, IM0B, WB, HB, decalX, decalY, s, s, fact);
}

} // namespace lumen
