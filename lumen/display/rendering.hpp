/// @file
/// @brief Display rendering: images, typed arrays and planes of volumes drawn into the
/// three 8-bit planes of a zoomed, panned display buffer.
///
/// The buffer planes are sized WB / fact x HB / fact. A W x H image is drawn
/// W*sw x H*sh screen pixels large with its top-left corner at screen position
/// (decalX, decalY): in buffer pixels
///     Wn = trunc(W * sw) / fact,  Hn = trunc(H * sh) / fact,
///     X = decalX / fact,          Y = decalY / fact       (integer division),
/// and the scaler (MiseAEchelle, or MiseAEchelleSuperQualityReduction where a
/// form says so) is called as scaler(image, plane, X, Y, Wn, Hn, 0, -1, 0, -1, 64):
/// buffer pixels the image does not reach hold 64, and an image pixel of value
/// 64 is shown as 65. A Wn or Hn of 0 in the 2-D forms means the buffer's own
/// width or height (the scaler's rule); the volume forms raise them to 1.
/// Every cLUT keeps entry 64 grey, so the background is grey under any ramp.
///
/// The product W * sw is truncated to int with saturation (NaN gives 0). A
/// reduction factor below 1 is taken as 1, and a display size that would give
/// a negative buffer size gives an empty buffer.
///
/// Adaptive display (the forms with adaptlocal): the visible data, placed into
/// a buffer-sized temporary of its own element type with background 64, is
/// mapped to 8 bits by F2DTtoF2UC over its own range with 64 excluded and the
/// fraction PourcAdaptLocal clipped at each end.
///
/// Redraws: the buffer planes keep their storage when they already have the
/// buffer's size. The forms that need temporaries also come with a trailing
/// DisplayScratch argument, which keeps those temporaries between calls; a
/// viewer that keeps one scratch object per view redraws without allocating.
///
/// Parameters shared by the forms: WB, HB the display size in screen pixels;
/// fact the reduction factor from screen to buffer pixels (fAcc in the volume
/// forms); decalX, decalY the screen position of the image's top-left corner;
/// s (scale) one zoom for both directions, sw, sh (scalew, scaleh) separate
/// zooms; CLUT the colour table applied to the buffer planes; IMR, IMG, IMB
/// (or IM) the buffer planes, (re)sized by the call; scratch the caller's
/// DisplayScratch. The 2-D forms take their footprint from the size of the
/// first source plane (IM0R or IM). The volume forms show one plane of a
/// volume: Axe 0 the z plane Plan (W x H), Axe 1 the y plane (Z wide, W high),
/// Axe 2 the x plane (H wide, Z high); any other Axe shows a one-pixel plane
/// of value 0; Plan is clamped into the volume. Every form returns true except BitmapPourAffichage, which
/// returns the bitmap.
#pragma once

#include <optional>

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"
#include "lumen/display/colour_tables.hpp"
#include "lumen/arrays/bitmap.hpp"

namespace lumen {

/// @brief Working storage of the rendering, kept by a caller between redraws.
///
/// Its contents belong to the rendering (each call overwrites what it uses); a
/// member is only created the first time a call needs it, and keeps its
/// storage for as long as the sizes it is asked for stay the same.
struct DisplayScratch {
    std::optional<F2DTModel<uchar>> placed8;     ///< one placed colour channel
    std::optional<F2DTModel<int>> placedI;       ///< placed int image
    std::optional<F2DTModel<float>> placedF;     ///< placed float image
    std::optional<F2DTModel<double>> placedD;    ///< placed double image
    std::optional<F2DTModel<double>> realPart;   ///< real part for the reduction scaler
    std::optional<F2DTModel<uchar>> plane8[3];   ///< planes of 8-bit volumes
    std::optional<F2DTModel<int>> planeI;        ///< planes of int volumes
    std::optional<F2DTModel<float>> planeF;      ///< planes of float volumes
    std::optional<F2DTModel<double>> planeD;     ///< planes of double volumes
    std::optional<F2DTModel<CompX>> planeCX;     ///< planes of complex volumes
    std::optional<F2DTModel<uchar>> bitmap[3];   ///< planes of BitmapPourAffichage
};

// ------------------------------------------------------------------ 2-D forms
// IM0R, IM0G, IM0B: source planes (the footprint is computed from IM0R's
// size); IMR, IMG, IMB: the buffer planes, (re)sized here. All return true.

/// Form A: plain scaler, then the colour table.
/// @param IM0R red source plane; its size sets the footprint
/// @param IM0G green source plane, drawn with IM0R's footprint
/// @param IM0B blue source plane, drawn with IM0R's footprint
/// @param IMR red buffer plane, (re)sized to WB / fact x HB / fact
/// @param IMG green buffer plane, (re)sized as IMR
/// @param IMB blue buffer plane, (re)sized as IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param CLUT colour table applied to the buffer planes
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param s zoom in both directions, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @return true
bool F2UCPourAffichage(const F2DTModel<uchar>& IM0R, const F2DTModel<uchar>& IM0G, const F2DTModel<uchar>& IM0B,
                       F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB,
                       const cLUT& CLUT, int decalX, int decalY, double s, int fact);
/// Form B: separate zooms; the reduction scaler when superqualityreduction,
/// whatever fact; then the colour table.
/// @param IM0R red source plane; its size sets the footprint
/// @param IM0G green source plane, drawn with IM0R's footprint
/// @param IM0B blue source plane, drawn with IM0R's footprint
/// @param IMR red buffer plane, (re)sized to WB / fact x HB / fact
/// @param IMG green buffer plane, (re)sized as IMR
/// @param IMB blue buffer plane, (re)sized as IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param CLUT colour table applied to the buffer planes
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param sw horizontal zoom, screen pixels per image pixel
/// @param sh vertical zoom, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @param superqualityreduction true: the reduction scaler, whatever fact
/// @return true
bool F2UCPourAffichage(const F2DTModel<uchar>& IM0R, const F2DTModel<uchar>& IM0G, const F2DTModel<uchar>& IM0B,
                       F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB,
                       const cLUT& CLUT, int decalX, int decalY, double sw, double sh, int fact,
                       bool superqualityreduction);
/// Form C: separate zooms, plain scaler, no colour table.
/// @param IM0R red source plane; its size sets the footprint
/// @param IM0G green source plane, drawn with IM0R's footprint
/// @param IM0B blue source plane, drawn with IM0R's footprint
/// @param IMR red buffer plane, (re)sized to WB / fact x HB / fact
/// @param IMG green buffer plane, (re)sized as IMR
/// @param IMB blue buffer plane, (re)sized as IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param sw horizontal zoom, screen pixels per image pixel
/// @param sh vertical zoom, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @return true
bool F2UCPourAffichage(const F2DTModel<uchar>& IM0R, const F2DTModel<uchar>& IM0G, const F2DTModel<uchar>& IM0B,
                       F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB,
                       int decalX, int decalY, double sw, double sh, int fact);
/// Form D: separate zooms; the reduction scaler only when superqualityreduction and
/// fact <= 1; no colour table.
/// @param IM0R red source plane; its size sets the footprint
/// @param IM0G green source plane, drawn with IM0R's footprint
/// @param IM0B blue source plane, drawn with IM0R's footprint
/// @param IMR red buffer plane, (re)sized to WB / fact x HB / fact
/// @param IMG green buffer plane, (re)sized as IMR
/// @param IMB blue buffer plane, (re)sized as IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param sw horizontal zoom, screen pixels per image pixel
/// @param sh vertical zoom, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @param superqualityreduction true: the reduction scaler when fact <= 1
/// @return true
bool F2UCPourAffichage(const F2DTModel<uchar>& IM0R, const F2DTModel<uchar>& IM0G, const F2DTModel<uchar>& IM0B,
                       F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB,
                       int decalX, int decalY, double sw, double sh, int fact, bool superqualityreduction);
/// Form E: form A with IM as all three source planes.
/// @param IM the source image, drawn into all three planes; its size sets the footprint
/// @param IMR red buffer plane, (re)sized to WB / fact x HB / fact
/// @param IMG green buffer plane, (re)sized as IMR
/// @param IMB blue buffer plane, (re)sized as IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param CLUT colour table applied to the buffer planes
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param s zoom in both directions, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @return true
bool F2UCPourAffichage(const F2DTModel<uchar>& IM, F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG,
                       F2DTModel<uchar>& IMB, int WB, int HB, const cLUT& CLUT, int decalX, int decalY, double s,
                       int fact);
/// Form F: form B with IM as all three source planes, without reduction scaler.
/// @param IM the source image, drawn into all three planes; its size sets the footprint
/// @param IMR red buffer plane, (re)sized to WB / fact x HB / fact
/// @param IMG green buffer plane, (re)sized as IMR
/// @param IMB blue buffer plane, (re)sized as IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param CLUT colour table applied to the buffer planes
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param sw horizontal zoom, screen pixels per image pixel
/// @param sh vertical zoom, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @return true
bool F2UCPourAffichage(const F2DTModel<uchar>& IM, F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG,
                       F2DTModel<uchar>& IMB, int WB, int HB, const cLUT& CLUT, int decalX, int decalY, double sw,
                       double sh, int fact);
/// @{
/// Form G: dispatch on codeFDA. codeFDA <= 0 or !adaptlocal: form B on IR, IG, IB.
/// Otherwise adaptive display of the array that the code names (200 IUC,
/// 201 II, 202 IF, 203 ID, 204 the real part of ICX, 210 IR, IG, IB each with
/// its own window; grey codes give three equal planes), with the reduction
/// scaler when superqualityreduction; any other code shows the background
/// alone. Then the colour table.
/// @param codeFDA the array shown: <= 0 the colour planes IR, IG, IB; else the code of the adaptive display
/// @param IR red plane, shown by form B or adaptively with code 210
/// @param IG green plane, as IR
/// @param IB blue plane, as IR
/// @param IUC 8-bit image of code 200
/// @param II int image of code 201
/// @param IF float image of code 202
/// @param ID double image of code 203
/// @param ICX complex image of code 204, shown by its real part
/// @param IMR red buffer plane, (re)sized to WB / fact x HB / fact
/// @param IMG green buffer plane, (re)sized as IMR
/// @param IMB blue buffer plane, (re)sized as IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param CLUT colour table applied to the buffer planes
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param sw horizontal zoom, screen pixels per image pixel
/// @param sh vertical zoom, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @param superqualityreduction true: the reduction scaler, whatever fact
/// @param adaptlocal false: form B on IR, IG, IB whatever codeFDA
/// @param PourcAdaptLocal fraction of the visible pixels clipped at each end of the adaptive window (<= 0: none)
/// @return true
bool F2UCPourAffichage(int codeFDA, const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG,
                       const F2DTModel<uchar>& IB, const F2DTModel<uchar>& IUC, const F2DTModel<int>& II,
                       const F2DTModel<float>& IF, const F2DTModel<double>& ID, const F2DTModel<CompX>& ICX,
                       F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB,
                       const cLUT& CLUT, int decalX, int decalY, double sw, double sh, int fact,
                       bool superqualityreduction, bool adaptlocal, double PourcAdaptLocal);
/// As above, keeping its temporaries in the caller's scratch.
/// @param codeFDA the array shown: <= 0 the colour planes IR, IG, IB; else the code of the adaptive display
/// @param IR red plane, shown by form B or adaptively with code 210
/// @param IG green plane, as IR
/// @param IB blue plane, as IR
/// @param IUC 8-bit image of code 200
/// @param II int image of code 201
/// @param IF float image of code 202
/// @param ID double image of code 203
/// @param ICX complex image of code 204, shown by its real part
/// @param IMR red buffer plane, (re)sized to WB / fact x HB / fact
/// @param IMG green buffer plane, (re)sized as IMR
/// @param IMB blue buffer plane, (re)sized as IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param CLUT colour table applied to the buffer planes
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param sw horizontal zoom, screen pixels per image pixel
/// @param sh vertical zoom, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @param superqualityreduction true: the reduction scaler, whatever fact
/// @param adaptlocal false: form B on IR, IG, IB whatever codeFDA
/// @param PourcAdaptLocal fraction of the visible pixels clipped at each end of the adaptive window (<= 0: none)
/// @param scratch the caller's temporaries, kept between redraws
/// @return true
bool F2UCPourAffichage(int codeFDA, const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG,
                       const F2DTModel<uchar>& IB, const F2DTModel<uchar>& IUC, const F2DTModel<int>& II,
                       const F2DTModel<float>& IF, const F2DTModel<double>& ID, const F2DTModel<CompX>& ICX,
                       F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB,
                       const cLUT& CLUT, int decalX, int decalY, double sw, double sh, int fact,
                       bool superqualityreduction, bool adaptlocal, double PourcAdaptLocal, DisplayScratch& scratch);
/// @}

// ------------------------------------------------------------------ volume forms
// One plane of a volume: Axe 0 the z plane Plan (W x H), Axe 1 the y plane
// (Z wide, W high), Axe 2 the x plane (H wide, Z high); any other Axe shows a
// one-pixel plane of value 0. Plan is clamped into the volume.

/// @{
/// Form H: the plane into one buffer plane IM, plain scaler, no colour table.
/// @param VOL the volume
/// @param IM the buffer plane, (re)sized to WB / fact x HB / fact
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param Plan index of the plane along the axis, clamped into the volume
/// @param Axe 0 the z plane, 1 the y plane, 2 the x plane; other values a one-pixel plane of value 0
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param s zoom in both directions, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @return true
bool F3UCPourAffichage(const F3DTModel<uchar>& VOL, F2DTModel<uchar>& IM, int WB, int HB, int Plan, int Axe,
                       int decalX, int decalY, double s, int fact);
/// As above, keeping its temporaries in the caller's scratch.
/// @param VOL the volume
/// @param IM the buffer plane, (re)sized to WB / fact x HB / fact
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param Plan index of the plane along the axis, clamped into the volume
/// @param Axe 0 the z plane, 1 the y plane, 2 the x plane; other values a one-pixel plane of value 0
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param s zoom in both directions, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @param scratch the caller's temporaries, kept between redraws
/// @return true
bool F3UCPourAffichage(const F3DTModel<uchar>& VOL, F2DTModel<uchar>& IM, int WB, int HB, int Plan, int Axe,
                       int decalX, int decalY, double s, int fact, DisplayScratch& scratch);
/// @}
/// @{
/// Form I: as H with separate zooms; reduction scaler only when
/// superqualityreduction and fact <= 1.
/// @param VOL the volume
/// @param IM the buffer plane, (re)sized to WB / fact x HB / fact
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param Plan index of the plane along the axis, clamped into the volume
/// @param Axe 0 the z plane, 1 the y plane, 2 the x plane; other values a one-pixel plane of value 0
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param sw horizontal zoom, screen pixels per image pixel
/// @param sh vertical zoom, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @param superqualityreduction true: the reduction scaler when fact <= 1
/// @return true
bool F3UCPourAffichage(const F3DTModel<uchar>& VOL, F2DTModel<uchar>& IM, int WB, int HB, int Plan, int Axe,
                       int decalX, int decalY, double sw, double sh, int fact, bool superqualityreduction);
/// As above, keeping its temporaries in the caller's scratch.
/// @param VOL the volume
/// @param IM the buffer plane, (re)sized to WB / fact x HB / fact
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param Plan index of the plane along the axis, clamped into the volume
/// @param Axe 0 the z plane, 1 the y plane, 2 the x plane; other values a one-pixel plane of value 0
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param sw horizontal zoom, screen pixels per image pixel
/// @param sh vertical zoom, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @param superqualityreduction true: the reduction scaler when fact <= 1
/// @param scratch the caller's temporaries, kept between redraws
/// @return true
bool F3UCPourAffichage(const F3DTModel<uchar>& VOL, F2DTModel<uchar>& IM, int WB, int HB, int Plan, int Axe,
                       int decalX, int decalY, double sw, double sh, int fact, bool superqualityreduction,
                       DisplayScratch& scratch);
/// @}
/// @{
/// Form J: as H into IMR, then copied into IMG and IMB.
/// @param VOL the volume
/// @param IMR red buffer plane, (re)sized to WB / fact x HB / fact
/// @param IMG green buffer plane, a copy of IMR
/// @param IMB blue buffer plane, a copy of IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param Plan index of the plane along the axis, clamped into the volume
/// @param Axe 0 the z plane, 1 the y plane, 2 the x plane; other values a one-pixel plane of value 0
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param s zoom in both directions, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @return true
bool F3UCPourAffichage(const F3DTModel<uchar>& VOL, F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG,
                       F2DTModel<uchar>& IMB, int WB, int HB, int Plan, int Axe, int decalX, int decalY, double s,
                       int fact);
/// As above, keeping its temporaries in the caller's scratch.
/// @param VOL the volume
/// @param IMR red buffer plane, (re)sized to WB / fact x HB / fact
/// @param IMG green buffer plane, a copy of IMR
/// @param IMB blue buffer plane, a copy of IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param Plan index of the plane along the axis, clamped into the volume
/// @param Axe 0 the z plane, 1 the y plane, 2 the x plane; other values a one-pixel plane of value 0
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param s zoom in both directions, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @param scratch the caller's temporaries, kept between redraws
/// @return true
bool F3UCPourAffichage(const F3DTModel<uchar>& VOL, F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG,
                       F2DTModel<uchar>& IMB, int WB, int HB, int Plan, int Axe, int decalX, int decalY, double s,
                       int fact, DisplayScratch& scratch);
/// @}
/// @{
/// Form K: as I into IMR, then copied into IMG and IMB.
/// @param VOL the volume
/// @param IMR red buffer plane, (re)sized to WB / fact x HB / fact
/// @param IMG green buffer plane, a copy of IMR
/// @param IMB blue buffer plane, a copy of IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param Plan index of the plane along the axis, clamped into the volume
/// @param Axe 0 the z plane, 1 the y plane, 2 the x plane; other values a one-pixel plane of value 0
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param sw horizontal zoom, screen pixels per image pixel
/// @param sh vertical zoom, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @param superqualityreduction true: the reduction scaler when fact <= 1
/// @return true
bool F3UCPourAffichage(const F3DTModel<uchar>& VOL, F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG,
                       F2DTModel<uchar>& IMB, int WB, int HB, int Plan, int Axe, int decalX, int decalY, double sw,
                       double sh, int fact, bool superqualityreduction);
/// As above, keeping its temporaries in the caller's scratch.
/// @param VOL the volume
/// @param IMR red buffer plane, (re)sized to WB / fact x HB / fact
/// @param IMG green buffer plane, a copy of IMR
/// @param IMB blue buffer plane, a copy of IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param Plan index of the plane along the axis, clamped into the volume
/// @param Axe 0 the z plane, 1 the y plane, 2 the x plane; other values a one-pixel plane of value 0
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param sw horizontal zoom, screen pixels per image pixel
/// @param sh vertical zoom, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @param superqualityreduction true: the reduction scaler when fact <= 1
/// @param scratch the caller's temporaries, kept between redraws
/// @return true
bool F3UCPourAffichage(const F3DTModel<uchar>& VOL, F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG,
                       F2DTModel<uchar>& IMB, int WB, int HB, int Plan, int Axe, int decalX, int decalY, double sw,
                       double sh, int fact, bool superqualityreduction, DisplayScratch& scratch);
/// @}
/// @{
/// Form L: Type 310 shows VOLR, VOLG, VOLB into IMR, IMG, IMB (form H each); any
/// other Type shows VOL (form J). Then the colour table.
/// @param Type 310 shows VOLR, VOLG, VOLB in their own planes; any other value shows VOL in all three
/// @param CLUT colour table applied to the buffer planes
/// @param VOL the volume shown for any Type other than 310
/// @param VOLR red volume, shown when Type is 310
/// @param VOLG green volume, shown when Type is 310
/// @param VOLB blue volume, shown when Type is 310
/// @param IMR red buffer plane, (re)sized to WB / fAcc x HB / fAcc
/// @param IMG green buffer plane, (re)sized as IMR
/// @param IMB blue buffer plane, (re)sized as IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param Plan3D index of the plane along the axis, clamped into the volume
/// @param Axe3D 0 the z plane, 1 the y plane, 2 the x plane; other values a one-pixel plane of value 0
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param scale zoom in both directions, screen pixels per plane pixel
/// @param fAcc reduction factor from screen to buffer pixels; below 1 taken as 1
/// @return true
bool F3UCPourAffichage(int Type, const cLUT& CLUT, const F3DTModel<uchar>& VOL, const F3DTModel<uchar>& VOLR,
                       const F3DTModel<uchar>& VOLG, const F3DTModel<uchar>& VOLB, F2DTModel<uchar>& IMR,
                       F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB, int Plan3D, int Axe3D,
                       int decalX, int decalY, double scale, int fAcc);
/// As above, keeping its temporaries in the caller's scratch.
/// @param Type 310 shows VOLR, VOLG, VOLB in their own planes; any other value shows VOL in all three
/// @param CLUT colour table applied to the buffer planes
/// @param VOL the volume shown for any Type other than 310
/// @param VOLR red volume, shown when Type is 310
/// @param VOLG green volume, shown when Type is 310
/// @param VOLB blue volume, shown when Type is 310
/// @param IMR red buffer plane, (re)sized to WB / fAcc x HB / fAcc
/// @param IMG green buffer plane, (re)sized as IMR
/// @param IMB blue buffer plane, (re)sized as IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param Plan3D index of the plane along the axis, clamped into the volume
/// @param Axe3D 0 the z plane, 1 the y plane, 2 the x plane; other values a one-pixel plane of value 0
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param scale zoom in both directions, screen pixels per plane pixel
/// @param fAcc reduction factor from screen to buffer pixels; below 1 taken as 1
/// @param scratch the caller's temporaries, kept between redraws
/// @return true
bool F3UCPourAffichage(int Type, const cLUT& CLUT, const F3DTModel<uchar>& VOL, const F3DTModel<uchar>& VOLR,
                       const F3DTModel<uchar>& VOLG, const F3DTModel<uchar>& VOLB, F2DTModel<uchar>& IMR,
                       F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB, int Plan3D, int Axe3D,
                       int decalX, int decalY, double scale, int fAcc, DisplayScratch& scratch);
/// @}
/// @{
/// Form M: as L with separate zooms (forms I and K).
/// @param Type 310 shows VOLR, VOLG, VOLB in their own planes; any other value shows VOL in all three
/// @param CLUT colour table applied to the buffer planes
/// @param VOL the volume shown for any Type other than 310
/// @param VOLR red volume, shown when Type is 310
/// @param VOLG green volume, shown when Type is 310
/// @param VOLB blue volume, shown when Type is 310
/// @param IMR red buffer plane, (re)sized to WB / fAcc x HB / fAcc
/// @param IMG green buffer plane, (re)sized as IMR
/// @param IMB blue buffer plane, (re)sized as IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param Plan3D index of the plane along the axis, clamped into the volume
/// @param Axe3D 0 the z plane, 1 the y plane, 2 the x plane; other values a one-pixel plane of value 0
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param scalew horizontal zoom, screen pixels per plane pixel
/// @param scaleh vertical zoom, screen pixels per plane pixel
/// @param fAcc reduction factor from screen to buffer pixels; below 1 taken as 1
/// @param superqualityreduction true: the reduction scaler when fAcc <= 1
/// @return true
bool F3UCPourAffichage(int Type, const cLUT& CLUT, const F3DTModel<uchar>& VOL, const F3DTModel<uchar>& VOLR,
                       const F3DTModel<uchar>& VOLG, const F3DTModel<uchar>& VOLB, F2DTModel<uchar>& IMR,
                       F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB, int Plan3D, int Axe3D,
                       int decalX, int decalY, double scalew, double scaleh, int fAcc, bool superqualityreduction);
/// As above, keeping its temporaries in the caller's scratch.
/// @param Type 310 shows VOLR, VOLG, VOLB in their own planes; any other value shows VOL in all three
/// @param CLUT colour table applied to the buffer planes
/// @param VOL the volume shown for any Type other than 310
/// @param VOLR red volume, shown when Type is 310
/// @param VOLG green volume, shown when Type is 310
/// @param VOLB blue volume, shown when Type is 310
/// @param IMR red buffer plane, (re)sized to WB / fAcc x HB / fAcc
/// @param IMG green buffer plane, (re)sized as IMR
/// @param IMB blue buffer plane, (re)sized as IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param Plan3D index of the plane along the axis, clamped into the volume
/// @param Axe3D 0 the z plane, 1 the y plane, 2 the x plane; other values a one-pixel plane of value 0
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param scalew horizontal zoom, screen pixels per plane pixel
/// @param scaleh vertical zoom, screen pixels per plane pixel
/// @param fAcc reduction factor from screen to buffer pixels; below 1 taken as 1
/// @param superqualityreduction true: the reduction scaler when fAcc <= 1
/// @param scratch the caller's temporaries, kept between redraws
/// @return true
bool F3UCPourAffichage(int Type, const cLUT& CLUT, const F3DTModel<uchar>& VOL, const F3DTModel<uchar>& VOLR,
                       const F3DTModel<uchar>& VOLG, const F3DTModel<uchar>& VOLB, F2DTModel<uchar>& IMR,
                       F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB, int Plan3D, int Axe3D,
                       int decalX, int decalY, double scalew, double scaleh, int fAcc, bool superqualityreduction,
                       DisplayScratch& scratch);
/// @}
/// @{
/// Form N: as M without reduction scaler and without colour table.
/// @param Type 310 shows VOLR, VOLG, VOLB in their own planes; any other value shows VOL in all three
/// @param VOL the volume shown for any Type other than 310
/// @param VOLR red volume, shown when Type is 310
/// @param VOLG green volume, shown when Type is 310
/// @param VOLB blue volume, shown when Type is 310
/// @param IMR red buffer plane, (re)sized to WB / fAcc x HB / fAcc
/// @param IMG green buffer plane, (re)sized as IMR
/// @param IMB blue buffer plane, (re)sized as IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param Plan3D index of the plane along the axis, clamped into the volume
/// @param Axe3D 0 the z plane, 1 the y plane, 2 the x plane; other values a one-pixel plane of value 0
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param scalew horizontal zoom, screen pixels per plane pixel
/// @param scaleh vertical zoom, screen pixels per plane pixel
/// @param fAcc reduction factor from screen to buffer pixels; below 1 taken as 1
/// @return true
bool F3UCPourAffichage(int Type, const F3DTModel<uchar>& VOL, const F3DTModel<uchar>& VOLR,
                       const F3DTModel<uchar>& VOLG, const F3DTModel<uchar>& VOLB, F2DTModel<uchar>& IMR,
                       F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB, int Plan3D, int Axe3D,
                       int decalX, int decalY, double scalew, double scaleh, int fAcc);
/// As above, keeping its temporaries in the caller's scratch.
/// @param Type 310 shows VOLR, VOLG, VOLB in their own planes; any other value shows VOL in all three
/// @param VOL the volume shown for any Type other than 310
/// @param VOLR red volume, shown when Type is 310
/// @param VOLG green volume, shown when Type is 310
/// @param VOLB blue volume, shown when Type is 310
/// @param IMR red buffer plane, (re)sized to WB / fAcc x HB / fAcc
/// @param IMG green buffer plane, (re)sized as IMR
/// @param IMB blue buffer plane, (re)sized as IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param Plan3D index of the plane along the axis, clamped into the volume
/// @param Axe3D 0 the z plane, 1 the y plane, 2 the x plane; other values a one-pixel plane of value 0
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param scalew horizontal zoom, screen pixels per plane pixel
/// @param scaleh vertical zoom, screen pixels per plane pixel
/// @param fAcc reduction factor from screen to buffer pixels; below 1 taken as 1
/// @param scratch the caller's temporaries, kept between redraws
/// @return true
bool F3UCPourAffichage(int Type, const F3DTModel<uchar>& VOL, const F3DTModel<uchar>& VOLR,
                       const F3DTModel<uchar>& VOLG, const F3DTModel<uchar>& VOLB, F2DTModel<uchar>& IMR,
                       F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB, int Plan3D, int Axe3D,
                       int decalX, int decalY, double scalew, double scaleh, int fAcc, DisplayScratch& scratch);
/// @}
/// @{
/// Form O: dispatch on Type. Type <= 0 or !AdaptLocal: form M. Otherwise the plane
/// of the volume(s) that Type names (310 VOLR, VOLG, VOLB; 300 VOL; 301 VOLI;
/// 302 VOLF; 303 VOLD; 304 VOLCX) is shown by the adaptive form G with the
/// matching 2-D code; any other Type shows the background alone.
/// @param Type the array shown when AdaptLocal and Type > 0 (310, 300 … 304, see above); otherwise as form M
/// @param CLUT colour table applied to the buffer planes
/// @param VOL 8-bit volume: form M's for any Type other than 310, the adaptive display's for 300
/// @param VOLR red volume, for Type 310
/// @param VOLG green volume, for Type 310
/// @param VOLB blue volume, for Type 310
/// @param VOLI int volume of Type 301, adaptive display only
/// @param VOLF float volume of Type 302, adaptive display only
/// @param VOLD double volume of Type 303, adaptive display only
/// @param VOLCX complex volume of Type 304 (its real part shown), adaptive display only
/// @param IMR red buffer plane, (re)sized to WB / fAcc x HB / fAcc
/// @param IMG green buffer plane, (re)sized as IMR
/// @param IMB blue buffer plane, (re)sized as IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param Plan index of the plane along the axis, clamped into the volume
/// @param Axe 0 the z plane, 1 the y plane, 2 the x plane; other values a one-pixel plane of value 0
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param scalew horizontal zoom, screen pixels per plane pixel
/// @param scaleh vertical zoom, screen pixels per plane pixel
/// @param fAcc reduction factor from screen to buffer pixels; below 1 taken as 1
/// @param superqualityreduction true: the reduction scaler (without AdaptLocal only when fAcc <= 1)
/// @param AdaptLocal false: form M whatever Type
/// @param PourcAdaptLocal fraction of the visible pixels clipped at each end of the adaptive window (<= 0: none)
/// @return true
bool F3UCPourAffichage(int Type, const cLUT& CLUT, const F3DTModel<uchar>& VOL, const F3DTModel<uchar>& VOLR,
                       const F3DTModel<uchar>& VOLG, const F3DTModel<uchar>& VOLB, const F3DTModel<int>& VOLI,
                       const F3DTModel<float>& VOLF, const F3DTModel<double>& VOLD, const F3DTModel<CompX>& VOLCX,
                       F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB, int Plan,
                       int Axe, int decalX, int decalY, double scalew, double scaleh, int fAcc,
                       bool superqualityreduction, bool AdaptLocal, double PourcAdaptLocal);
/// As above, keeping its temporaries in the caller's scratch.
/// @param Type the array shown when AdaptLocal and Type > 0 (310, 300 … 304, see above); otherwise as form M
/// @param CLUT colour table applied to the buffer planes
/// @param VOL 8-bit volume: form M's for any Type other than 310, the adaptive display's for 300
/// @param VOLR red volume, for Type 310
/// @param VOLG green volume, for Type 310
/// @param VOLB blue volume, for Type 310
/// @param VOLI int volume of Type 301, adaptive display only
/// @param VOLF float volume of Type 302, adaptive display only
/// @param VOLD double volume of Type 303, adaptive display only
/// @param VOLCX complex volume of Type 304 (its real part shown), adaptive display only
/// @param IMR red buffer plane, (re)sized to WB / fAcc x HB / fAcc
/// @param IMG green buffer plane, (re)sized as IMR
/// @param IMB blue buffer plane, (re)sized as IMR
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param Plan index of the plane along the axis, clamped into the volume
/// @param Axe 0 the z plane, 1 the y plane, 2 the x plane; other values a one-pixel plane of value 0
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param scalew horizontal zoom, screen pixels per plane pixel
/// @param scaleh vertical zoom, screen pixels per plane pixel
/// @param fAcc reduction factor from screen to buffer pixels; below 1 taken as 1
/// @param superqualityreduction true: the reduction scaler (without AdaptLocal only when fAcc <= 1)
/// @param AdaptLocal false: form M whatever Type
/// @param PourcAdaptLocal fraction of the visible pixels clipped at each end of the adaptive window (<= 0: none)
/// @param scratch the caller's temporaries, kept between redraws
/// @return true
bool F3UCPourAffichage(int Type, const cLUT& CLUT, const F3DTModel<uchar>& VOL, const F3DTModel<uchar>& VOLR,
                       const F3DTModel<uchar>& VOLG, const F3DTModel<uchar>& VOLB, const F3DTModel<int>& VOLI,
                       const F3DTModel<float>& VOLF, const F3DTModel<double>& VOLD, const F3DTModel<CompX>& VOLCX,
                       F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB, int Plan,
                       int Axe, int decalX, int decalY, double scalew, double scaleh, int fAcc,
                       bool superqualityreduction, bool AdaptLocal, double PourcAdaptLocal, DisplayScratch& scratch);
/// @}

// ------------------------------------------------------------------ other forms

/// @{
/// Paints the source planes over the existing buffer planes with
/// MiseAEchelleWithoutInit, footprint from IM0R's size: the buffer is neither
/// resized nor cleared, pixels outside the footprint keep their values, no
/// background, no bump, no colour table. WB and HB are not used. True.
/// @param IM0R red source plane; its size sets the footprint
/// @param IM0G green source plane, drawn with IM0R's footprint
/// @param IM0B blue source plane, drawn with IM0R's footprint
/// @param IMR red buffer plane, painted over in place
/// @param IMG green buffer plane, painted over in place
/// @param IMB blue buffer plane, painted over in place
/// @param WB not used
/// @param HB not used
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param s zoom in both directions, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @return true
bool F2UCAddPourAffichage(const F2DTModel<uchar>& IM0R, const F2DTModel<uchar>& IM0G, const F2DTModel<uchar>& IM0B,
                          F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB,
                          int decalX, int decalY, double s, int fact);
/// As above with separate zooms.
/// @param IM0R red source plane; its size sets the footprint
/// @param IM0G green source plane, drawn with IM0R's footprint
/// @param IM0B blue source plane, drawn with IM0R's footprint
/// @param IMR red buffer plane, painted over in place
/// @param IMG green buffer plane, painted over in place
/// @param IMB blue buffer plane, painted over in place
/// @param WB not used
/// @param HB not used
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param sw horizontal zoom, screen pixels per image pixel
/// @param sh vertical zoom, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @return true
bool F2UCAddPourAffichage(const F2DTModel<uchar>& IM0R, const F2DTModel<uchar>& IM0G, const F2DTModel<uchar>& IM0B,
                          F2DTModel<uchar>& IMR, F2DTModel<uchar>& IMG, F2DTModel<uchar>& IMB, int WB, int HB,
                          int decalX, int decalY, double sw, double sh, int fact);
/// @}

/// @{
/// The buffer of form C (no colour table) as a 32-bit colour bitmap
/// (F2UCToBmp: IM0R's plane in the first byte of each pixel).
/// @param IM0R red source plane; its size sets the footprint
/// @param IM0G green source plane, drawn with IM0R's footprint
/// @param IM0B blue source plane, drawn with IM0R's footprint
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param s zoom in both directions, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @return the buffer as a bitmap; 1 x 1 black when the buffer is empty
Bitmap BitmapPourAffichage(const F2DTModel<uchar>& IM0R, const F2DTModel<uchar>& IM0G, const F2DTModel<uchar>& IM0B,
                           int WB, int HB, int decalX, int decalY, double s, int fact);
/// As above with separate zooms.
/// @param IM0R red source plane; its size sets the footprint
/// @param IM0G green source plane, drawn with IM0R's footprint
/// @param IM0B blue source plane, drawn with IM0R's footprint
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param sw horizontal zoom, screen pixels per image pixel
/// @param sh vertical zoom, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @return the buffer as a bitmap; 1 x 1 black when the buffer is empty
Bitmap BitmapPourAffichage(const F2DTModel<uchar>& IM0R, const F2DTModel<uchar>& IM0G, const F2DTModel<uchar>& IM0B,
                           int WB, int HB, int decalX, int decalY, double sw, double sh, int fact);
/// As above, keeping its planes in the caller's scratch.
/// @param IM0R red source plane; its size sets the footprint
/// @param IM0G green source plane, drawn with IM0R's footprint
/// @param IM0B blue source plane, drawn with IM0R's footprint
/// @param WB display width in screen pixels
/// @param HB display height in screen pixels
/// @param decalX screen x of the image's top-left corner (negative: left of the display)
/// @param decalY screen y of the image's top-left corner (negative: above the display)
/// @param sw horizontal zoom, screen pixels per image pixel
/// @param sh vertical zoom, screen pixels per image pixel
/// @param fact reduction factor from screen to buffer pixels; below 1 taken as 1
/// @param scratch the caller's temporaries, kept between redraws
/// @return the buffer as a bitmap; 1 x 1 black when the buffer is empty
Bitmap BitmapPourAffichage(const F2DTModel<uchar>& IM0R, const F2DTModel<uchar>& IM0G, const F2DTModel<uchar>& IM0B,
                           int WB, int HB, int decalX, int decalY, double sw, double sh, int fact,
                           DisplayScratch& scratch);
/// @}

} // namespace lumen
