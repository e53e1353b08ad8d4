/// @file
/// @brief Curve files: plain-text records of curves (points with a width and an RGBA colour), cross markers, text labels, a title, axis legends and lone values.
///
/// Records are written in UTF-8 without byte-order mark, lines ending in CR LF.
/// Doubles use the general format with at most 15 significant digits; the
/// SauvegardeCUR family writes them with the current locale's decimal
/// separator, the SauvegardeForceDotCUR family and SauvegardeCSV with a decimal
/// point (the text size of a label is written in the current format by both).
/// File-name forms append when `notnew` is true and create or replace the file
/// otherwise; a file that cannot be created or opened throws std::system_error.
/// Stream forms write one record into `sw`, whatever locale it is imbued with.
///
/// Wide-string texts are reduced to the 8-bit code page, which here is UTF-8 and
/// holds every character: only values that are no Unicode character become "?".
///
/// Readers accept any line end and a byte-order mark. While they read they hold
/// the file open for reading and writing with a record lock over its length, so
/// a file that cannot be opened that way (no write permission, locked by another
/// process) is not read.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/nested_vectors.hpp"

namespace lumen {

// ---------------------------------------------------------------- writers, current decimal separator

/// @{
/// A curve: "NEW", width (0 written as 1), red, green, blue, alpha, then one
/// "x y" line per point when the two lists have the same length.
void SauvegardeCUR(std::ostream& sw, const VD& tabMinute, const VD& tabIntensity, int _tt, uchar tR, uchar tG,
                   uchar tB, uchar tA);
void SauvegardeCUR(const std::string& fn, const VD& tabMinute, const VD& tabIntensity, int _tt, uchar tR,
                   uchar tG, uchar tB, uchar tA, bool notnew);
/// @}
/// @{
/// Width 2, colour (0, 0, 0, 255).
void SauvegardeCUR(std::ostream& sw, const VD& tabMinute, const VD& tabIntensity);
void SauvegardeCUR(const std::string& fn, const VD& tabMinute, const VD& tabIntensity, bool notnew);
/// @}
/// @{
/// A cross of size `crosssize` in both directions centred on (Minute, Intensity).
void SauvegardeCUR(std::ostream& sw, double crosssize, double Minute, double Intensity, int _tt, uchar tR, uchar tG,
                   uchar tB, uchar tA);
void SauvegardeCUR(const std::string& fn, double crosssize, double Minute, double Intensity, int _tt, uchar tR,
                   uchar tG, uchar tB, uchar tA, bool notnew);
/// @}
/// @{
/// A cross with separate horizontal and vertical sizes.
void SauvegardeCUR(std::ostream& sw, double crosssizeX, double crosssizeY, double Minute, double Intensity, int _tt,
                   uchar tR, uchar tG, uchar tB, uchar tA);
void SauvegardeCUR(const std::string& fn, double crosssizeX, double crosssizeY, double Minute, double Intensity,
                   int _tt, uchar tR, uchar tG, uchar tB, uchar tA, bool notnew);
/// @}
/// @{
/// A text label: "NEWTEXT", size (6 or less written as 6), red, green, blue,
/// alpha, type, "posX posY", the text.
void SauvegardeCUR(std::ostream& sw, const std::string& TX, double _tt, uchar tR, uchar tG, uchar tB, uchar tA,
                   int type, double posX, double posY);
void SauvegardeCUR(const std::string& fn, const std::string& TX, double _tt, uchar tR, uchar tG, uchar tB, uchar tA,
                   int type, double posX, double posY, bool notnew);
/// @}
/// @{
/// The title: "NEWTITRE", the title.
void SauvegardeCUR(std::ostream& sw, const std::string& titre);
void SauvegardeCUR(std::ostream& sw, const std::wstring& titre);
void SauvegardeCUR(const std::string& fn, const std::string& titre, bool notnew);
void SauvegardeCUR(const std::string& fn, const std::wstring& titre, bool notnew);
/// @}
/// @{
/// A value line: one number on its own line.
void SauvegardeCUR(std::ostream& sw, double val);
void SauvegardeCUR(const std::string& fn, double val, bool notnew);
/// @}

/// @{
/// Axis legends: "NEWLEGENDX" or "NEWLEGENDXCENTER" (and the Y forms), the legend.
void SauvegardeCURXLegend(std::ostream& sw, const std::string& legendx, bool center);
void SauvegardeCURXLegend(std::ostream& sw, const std::wstring& legendx, bool center);
void SauvegardeCURXLegend(const std::string& fn, const std::string& legendx, bool notnew, bool center);
void SauvegardeCURXLegend(const std::string& fn, const std::wstring& legendx, bool notnew, bool center);
void SauvegardeCURYLegend(std::ostream& sw, const std::string& legendy, bool center);
void SauvegardeCURYLegend(std::ostream& sw, const std::wstring& legendy, bool center);
void SauvegardeCURYLegend(const std::string& fn, const std::string& legendy, bool notnew, bool center);
void SauvegardeCURYLegend(const std::string& fn, const std::wstring& legendy, bool notnew, bool center);
/// @}

// ---------------------------------------------------------------- writers, decimal point

/// @{
/// As SauvegardeCUR, with a decimal point in points, positions and values. The
/// stream curve form writes any width of 0 or less as 1.
void SauvegardeForceDotCUR(std::ostream& sw, const VD& tabMinute, const VD& tabIntensity, int _tt, uchar tR,
                           uchar tG, uchar tB, uchar tA);
void SauvegardeForceDotCUR(const std::string& fn, const VD& tabMinute, const VD& tabIntensity, int _tt, uchar tR,
                           uchar tG, uchar tB, uchar tA, bool notnew);
void SauvegardeForceDotCUR(std::ostream& sw, const VD& tabMinute, const VD& tabIntensity);
void SauvegardeForceDotCUR(const std::string& fn, const VD& tabMinute, const VD& tabIntensity, bool notnew);
void SauvegardeForceDotCUR(std::ostream& sw, double crosssize, double Minute, double Intensity, int _tt, uchar tR,
                           uchar tG, uchar tB, uchar tA);
void SauvegardeForceDotCUR(const std::string& fn, double crosssize, double Minute, double Intensity, int _tt,
                           uchar tR, uchar tG, uchar tB, uchar tA, bool notnew);
void SauvegardeForceDotCUR(std::ostream& sw, double crosssizeX, double crosssizeY, double Minute, double Intensity,
                           int _tt, uchar tR, uchar tG, uchar tB, uchar tA);
void SauvegardeForceDotCUR(const std::string& fn, double crosssizeX, double crosssizeY, double Minute,
                           double Intensity, int _tt, uchar tR, uchar tG, uchar tB, uchar tA, bool notnew);
void SauvegardeForceDotCUR(std::ostream& sw, const std::string& TX, double _tt, uchar tR, uchar tG, uchar tB,
                           uchar tA, int type, double posX, double posY);
void SauvegardeForceDotCUR(const std::string& fn, const std::string& TX, double _tt, uchar tR, uchar tG, uchar tB,
                           uchar tA, int type, double posX, double posY, bool notnew);
void SauvegardeForceDotCUR(std::ostream& sw, double val);
void SauvegardeForceDotCUR(const std::string& fn, double val, bool notnew);
/// @}

/// One "x,y" line per point with decimal points, no header; nothing when the
/// lengths differ.
void SauvegardeCSV(std::ostream& sw, const VD& tabMinute, const VD& tabIntensity);

// ---------------------------------------------------------------- readers

/// @{
/// Every curve with at least one x value (points before the first "NEW" form a
/// curve of their own), and one width and colour per "NEW" record. A missing
/// file empties the outputs and gives true; false, with the outputs unchanged,
/// when the file cannot be opened or ends inside the five header lines of a
/// curve record.
bool LectureCUR(const std::string& fn, V2D& _tabx, V2D& _taby, VI& _tabt, VUC& _tabR, VUC& _tabG, VUC& _tabB,
                VUC& _tabA);
bool LectureCUR(const std::string& fn, V2D& _tabx, V2D& _taby);
/// @}
/// The first curve, cut to its shorter list; false when there is no curve.
bool LectureCUR(const std::string& fn, VD& tabx, VD& taby);

/// Text labels, appended to the outputs (an absent text for a label whose text
/// line is missing at the end of the file); returns the title.
std::string LectureTEXTCUR(const std::string& fn, std::vector<std::optional<std::string>>& tabTTX, VD& tabTposX,
                           VD& tabTposY, VI& tabTtype, VD& tabTt, VUC& tabTR, VUC& tabTG, VUC& tabTB, VUC& tabTA);
/// The same with plain strings: a missing text line gives an empty string.
std::string LectureTEXTCUR(const std::string& fn, std::vector<std::string>& tabTTX, VD& tabTposX, VD& tabTposY,
                           VI& tabTtype, VD& tabTt, VUC& tabTR, VUC& tabTG, VUC& tabTB, VUC& tabTA);
/// The same with C strings allocated with new[] that the caller owns (delete[]);
/// a missing text line gives a null pointer.
std::string LectureTEXTCUR(const std::string& fn, std::vector<char*>& tabTTX, VD& tabTposX, VD& tabTposY,
                           VI& tabTtype, VD& tabTt, VUC& tabTR, VUC& tabTG, VUC& tabTB, VUC& tabTA);
/// The line after the first "NEWTITRE"; "" when there is none or no readable file.
std::string LectureTITRECUR(const std::string& fn);
/// The last title and legends of the file; outputs without a record keep their
/// values. Always true.
bool LectureXYLEGENDTITRECUR(const std::string& fn, std::string& Titre, std::string& XLegend, std::string& YLegend,
                             bool& xcenter, bool& ycenter);

} // namespace lumen
