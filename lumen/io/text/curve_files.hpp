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
/// @param sw the stream written to
/// @param tabMinute x values of the points
/// @param tabIntensity y values of the points, as many as x values
/// @param _tt line width; 0 written as 1
/// @param tR red, 0 … 255
/// @param tG green, 0 … 255
/// @param tB blue, 0 … 255
/// @param tA alpha, 0 … 255 (255 opaque)
void SauvegardeCUR(std::ostream& sw, const VD& tabMinute, const VD& tabIntensity, int _tt, uchar tR, uchar tG,
                   uchar tB, uchar tA);
/// The same record, written to the file fn.
/// @param fn file name
/// @param tabMinute x values of the points
/// @param tabIntensity y values of the points, as many as x values
/// @param _tt line width; 0 written as 1
/// @param tR red, 0 … 255
/// @param tG green, 0 … 255
/// @param tB blue, 0 … 255
/// @param tA alpha, 0 … 255 (255 opaque)
/// @param notnew true to append to the file, false to create or replace it
void SauvegardeCUR(const std::string& fn, const VD& tabMinute, const VD& tabIntensity, int _tt, uchar tR,
                   uchar tG, uchar tB, uchar tA, bool notnew);
/// @}
/// @{
/// Width 2, colour (0, 0, 0, 255).
/// @param sw the stream written to
/// @param tabMinute x values of the points
/// @param tabIntensity y values of the points, as many as x values
void SauvegardeCUR(std::ostream& sw, const VD& tabMinute, const VD& tabIntensity);
/// The same record, written to the file fn.
/// @param fn file name
/// @param tabMinute x values of the points
/// @param tabIntensity y values of the points, as many as x values
/// @param notnew true to append to the file, false to create or replace it
void SauvegardeCUR(const std::string& fn, const VD& tabMinute, const VD& tabIntensity, bool notnew);
/// @}
/// @{
/// A cross of size `crosssize` in both directions centred on (Minute, Intensity).
/// @param sw the stream written to
/// @param crosssize length of both bars of the cross
/// @param Minute x of the centre
/// @param Intensity y of the centre
/// @param _tt line width; 0 written as 1
/// @param tR red, 0 … 255
/// @param tG green, 0 … 255
/// @param tB blue, 0 … 255
/// @param tA alpha, 0 … 255 (255 opaque)
void SauvegardeCUR(std::ostream& sw, double crosssize, double Minute, double Intensity, int _tt, uchar tR, uchar tG,
                   uchar tB, uchar tA);
/// The same record, written to the file fn.
/// @param fn file name
/// @param crosssize length of both bars of the cross
/// @param Minute x of the centre
/// @param Intensity y of the centre
/// @param _tt line width; 0 written as 1
/// @param tR red, 0 … 255
/// @param tG green, 0 … 255
/// @param tB blue, 0 … 255
/// @param tA alpha, 0 … 255 (255 opaque)
/// @param notnew true to append to the file, false to create or replace it
void SauvegardeCUR(const std::string& fn, double crosssize, double Minute, double Intensity, int _tt, uchar tR,
                   uchar tG, uchar tB, uchar tA, bool notnew);
/// @}
/// @{
/// A cross with separate horizontal and vertical sizes.
/// @param sw the stream written to
/// @param crosssizeX length of the horizontal bar
/// @param crosssizeY length of the vertical bar
/// @param Minute x of the centre
/// @param Intensity y of the centre
/// @param _tt line width; 0 written as 1
/// @param tR red, 0 … 255
/// @param tG green, 0 … 255
/// @param tB blue, 0 … 255
/// @param tA alpha, 0 … 255 (255 opaque)
void SauvegardeCUR(std::ostream& sw, double crosssizeX, double crosssizeY, double Minute, double Intensity, int _tt,
                   uchar tR, uchar tG, uchar tB, uchar tA);
/// The same record, written to the file fn.
/// @param fn file name
/// @param crosssizeX length of the horizontal bar
/// @param crosssizeY length of the vertical bar
/// @param Minute x of the centre
/// @param Intensity y of the centre
/// @param _tt line width; 0 written as 1
/// @param tR red, 0 … 255
/// @param tG green, 0 … 255
/// @param tB blue, 0 … 255
/// @param tA alpha, 0 … 255 (255 opaque)
/// @param notnew true to append to the file, false to create or replace it
void SauvegardeCUR(const std::string& fn, double crosssizeX, double crosssizeY, double Minute, double Intensity,
                   int _tt, uchar tR, uchar tG, uchar tB, uchar tA, bool notnew);
/// @}
/// @{
/// A text label: "NEWTEXT", size (6 or less written as 6), red, green, blue,
/// alpha, type, "posX posY", the text.
/// @param sw the stream written to
/// @param TX the text, on one line
/// @param _tt text size; 6 or less written as 6
/// @param tR red, 0 … 255
/// @param tG green, 0 … 255
/// @param tB blue, 0 … 255
/// @param tA alpha, 0 … 255 (255 opaque)
/// @param type label type, written as it is
/// @param posX x of the label
/// @param posY y of the label
void SauvegardeCUR(std::ostream& sw, const std::string& TX, double _tt, uchar tR, uchar tG, uchar tB, uchar tA,
                   int type, double posX, double posY);
/// The same record, written to the file fn.
/// @param fn file name
/// @param TX the text, on one line
/// @param _tt text size; 6 or less written as 6
/// @param tR red, 0 … 255
/// @param tG green, 0 … 255
/// @param tB blue, 0 … 255
/// @param tA alpha, 0 … 255 (255 opaque)
/// @param type label type, written as it is
/// @param posX x of the label
/// @param posY y of the label
/// @param notnew true to append to the file, false to create or replace it
void SauvegardeCUR(const std::string& fn, const std::string& TX, double _tt, uchar tR, uchar tG, uchar tB, uchar tA,
                   int type, double posX, double posY, bool notnew);
/// @}
/// @{
/// The title: "NEWTITRE", the title.
/// @param sw the stream written to
/// @param titre the title, on one line
void SauvegardeCUR(std::ostream& sw, const std::string& titre);
/// The same record from a wide string, written to the stream.
/// @param sw the stream written to
/// @param titre the title, on one line
void SauvegardeCUR(std::ostream& sw, const std::wstring& titre);
/// The same record, written to the file fn.
/// @param fn file name
/// @param titre the title, on one line
/// @param notnew true to append to the file, false to create or replace it
void SauvegardeCUR(const std::string& fn, const std::string& titre, bool notnew);
/// The same record from a wide string, written to the file fn.
/// @param fn file name
/// @param titre the title, on one line
/// @param notnew true to append to the file, false to create or replace it
void SauvegardeCUR(const std::string& fn, const std::wstring& titre, bool notnew);
/// @}
/// @{
/// A value line: one number on its own line.
/// @param sw the stream written to
/// @param val the value
void SauvegardeCUR(std::ostream& sw, double val);
/// The same record, written to the file fn.
/// @param fn file name
/// @param val the value
/// @param notnew true to append to the file, false to create or replace it
void SauvegardeCUR(const std::string& fn, double val, bool notnew);
/// @}

/// @{
/// Axis legends: "NEWLEGENDX" or "NEWLEGENDXCENTER" (and the Y forms), the legend.
/// @param sw the stream written to
/// @param legendx the legend, on one line
/// @param center true for the centred form of the record
void SauvegardeCURXLegend(std::ostream& sw, const std::string& legendx, bool center);
/// The x-axis legend from a wide string, written to the stream.
/// @param sw the stream written to
/// @param legendx the legend, on one line
/// @param center true for the centred form of the record
void SauvegardeCURXLegend(std::ostream& sw, const std::wstring& legendx, bool center);
/// The x-axis legend, written to the file fn.
/// @param fn file name
/// @param legendx the legend, on one line
/// @param notnew true to append to the file, false to create or replace it
/// @param center true for the centred form of the record
void SauvegardeCURXLegend(const std::string& fn, const std::string& legendx, bool notnew, bool center);
/// The x-axis legend from a wide string, written to the file fn.
/// @param fn file name
/// @param legendx the legend, on one line
/// @param notnew true to append to the file, false to create or replace it
/// @param center true for the centred form of the record
void SauvegardeCURXLegend(const std::string& fn, const std::wstring& legendx, bool notnew, bool center);
/// The y-axis legend, written to the stream.
/// @param sw the stream written to
/// @param legendy the legend, on one line
/// @param center true for the centred form of the record
void SauvegardeCURYLegend(std::ostream& sw, const std::string& legendy, bool center);
/// The y-axis legend from a wide string, written to the stream.
/// @param sw the stream written to
/// @param legendy the legend, on one line
/// @param center true for the centred form of the record
void SauvegardeCURYLegend(std::ostream& sw, const std::wstring& legendy, bool center);
/// The y-axis legend, written to the file fn.
/// @param fn file name
/// @param legendy the legend, on one line
/// @param notnew true to append to the file, false to create or replace it
/// @param center true for the centred form of the record
void SauvegardeCURYLegend(const std::string& fn, const std::string& legendy, bool notnew, bool center);
/// The y-axis legend from a wide string, written to the file fn.
/// @param fn file name
/// @param legendy the legend, on one line
/// @param notnew true to append to the file, false to create or replace it
/// @param center true for the centred form of the record
void SauvegardeCURYLegend(const std::string& fn, const std::wstring& legendy, bool notnew, bool center);
/// @}

// ---------------------------------------------------------------- writers, decimal point

/// @{
/// As SauvegardeCUR, with a decimal point in points, positions and values. The
/// stream curve form writes any width of 0 or less as 1.
/// @param sw the stream written to
/// @param tabMinute x values of the points
/// @param tabIntensity y values of the points, as many as x values
/// @param _tt line width; 0 or less written as 1
/// @param tR red, 0 … 255
/// @param tG green, 0 … 255
/// @param tB blue, 0 … 255
/// @param tA alpha, 0 … 255 (255 opaque)
void SauvegardeForceDotCUR(std::ostream& sw, const VD& tabMinute, const VD& tabIntensity, int _tt, uchar tR,
                           uchar tG, uchar tB, uchar tA);
/// The curve record of SauvegardeCUR with a decimal point, written to the file fn.
/// @param fn file name
/// @param tabMinute x values of the points
/// @param tabIntensity y values of the points, as many as x values
/// @param _tt line width; 0 written as 1
/// @param tR red, 0 … 255
/// @param tG green, 0 … 255
/// @param tB blue, 0 … 255
/// @param tA alpha, 0 … 255 (255 opaque)
/// @param notnew true to append to the file, false to create or replace it
void SauvegardeForceDotCUR(const std::string& fn, const VD& tabMinute, const VD& tabIntensity, int _tt, uchar tR,
                           uchar tG, uchar tB, uchar tA, bool notnew);
/// The curve record of SauvegardeCUR with width 2 and colour (0, 0, 0, 255), with a decimal point.
/// @param sw the stream written to
/// @param tabMinute x values of the points
/// @param tabIntensity y values of the points, as many as x values
void SauvegardeForceDotCUR(std::ostream& sw, const VD& tabMinute, const VD& tabIntensity);
/// The curve record of SauvegardeCUR with width 2 and colour (0, 0, 0, 255), with a decimal point, written to
/// the file fn.
/// @param fn file name
/// @param tabMinute x values of the points
/// @param tabIntensity y values of the points, as many as x values
/// @param notnew true to append to the file, false to create or replace it
void SauvegardeForceDotCUR(const std::string& fn, const VD& tabMinute, const VD& tabIntensity, bool notnew);
/// The cross record of SauvegardeCUR with one size for both bars, with a decimal point.
/// @param sw the stream written to
/// @param crosssize length of both bars of the cross
/// @param Minute x of the centre
/// @param Intensity y of the centre
/// @param _tt line width; 0 written as 1
/// @param tR red, 0 … 255
/// @param tG green, 0 … 255
/// @param tB blue, 0 … 255
/// @param tA alpha, 0 … 255 (255 opaque)
void SauvegardeForceDotCUR(std::ostream& sw, double crosssize, double Minute, double Intensity, int _tt, uchar tR,
                           uchar tG, uchar tB, uchar tA);
/// The cross record of SauvegardeCUR with one size for both bars, with a decimal point, written to the file fn.
/// @param fn file name
/// @param crosssize length of both bars of the cross
/// @param Minute x of the centre
/// @param Intensity y of the centre
/// @param _tt line width; 0 written as 1
/// @param tR red, 0 … 255
/// @param tG green, 0 … 255
/// @param tB blue, 0 … 255
/// @param tA alpha, 0 … 255 (255 opaque)
/// @param notnew true to append to the file, false to create or replace it
void SauvegardeForceDotCUR(const std::string& fn, double crosssize, double Minute, double Intensity, int _tt,
                           uchar tR, uchar tG, uchar tB, uchar tA, bool notnew);
/// The cross record of SauvegardeCUR with separate sizes, with a decimal point.
/// @param sw the stream written to
/// @param crosssizeX length of the horizontal bar
/// @param crosssizeY length of the vertical bar
/// @param Minute x of the centre
/// @param Intensity y of the centre
/// @param _tt line width; 0 written as 1
/// @param tR red, 0 … 255
/// @param tG green, 0 … 255
/// @param tB blue, 0 … 255
/// @param tA alpha, 0 … 255 (255 opaque)
void SauvegardeForceDotCUR(std::ostream& sw, double crosssizeX, double crosssizeY, double Minute, double Intensity,
                           int _tt, uchar tR, uchar tG, uchar tB, uchar tA);
/// The cross record of SauvegardeCUR with separate sizes, with a decimal point, written to the file fn.
/// @param fn file name
/// @param crosssizeX length of the horizontal bar
/// @param crosssizeY length of the vertical bar
/// @param Minute x of the centre
/// @param Intensity y of the centre
/// @param _tt line width; 0 written as 1
/// @param tR red, 0 … 255
/// @param tG green, 0 … 255
/// @param tB blue, 0 … 255
/// @param tA alpha, 0 … 255 (255 opaque)
/// @param notnew true to append to the file, false to create or replace it
void SauvegardeForceDotCUR(const std::string& fn, double crosssizeX, double crosssizeY, double Minute,
                           double Intensity, int _tt, uchar tR, uchar tG, uchar tB, uchar tA, bool notnew);
/// The label record of SauvegardeCUR with a decimal point.
/// @param sw the stream written to
/// @param TX the text, on one line
/// @param _tt text size; 6 or less written as 6
/// @param tR red, 0 … 255
/// @param tG green, 0 … 255
/// @param tB blue, 0 … 255
/// @param tA alpha, 0 … 255 (255 opaque)
/// @param type label type, written as it is
/// @param posX x of the label
/// @param posY y of the label
void SauvegardeForceDotCUR(std::ostream& sw, const std::string& TX, double _tt, uchar tR, uchar tG, uchar tB,
                           uchar tA, int type, double posX, double posY);
/// The label record of SauvegardeCUR with a decimal point, written to the file fn.
/// @param fn file name
/// @param TX the text, on one line
/// @param _tt text size; 6 or less written as 6
/// @param tR red, 0 … 255
/// @param tG green, 0 … 255
/// @param tB blue, 0 … 255
/// @param tA alpha, 0 … 255 (255 opaque)
/// @param type label type, written as it is
/// @param posX x of the label
/// @param posY y of the label
/// @param notnew true to append to the file, false to create or replace it
void SauvegardeForceDotCUR(const std::string& fn, const std::string& TX, double _tt, uchar tR, uchar tG, uchar tB,
                           uchar tA, int type, double posX, double posY, bool notnew);
/// The value record of SauvegardeCUR with a decimal point.
/// @param sw the stream written to
/// @param val the value
void SauvegardeForceDotCUR(std::ostream& sw, double val);
/// The value record of SauvegardeCUR with a decimal point, written to the file fn.
/// @param fn file name
/// @param val the value
/// @param notnew true to append to the file, false to create or replace it
void SauvegardeForceDotCUR(const std::string& fn, double val, bool notnew);
/// @}

/// One "x,y" line per point with decimal points, no header; nothing when the
/// lengths differ.
/// @param sw the stream written to
/// @param tabMinute x values of the points
/// @param tabIntensity y values of the points, as many as x values
void SauvegardeCSV(std::ostream& sw, const VD& tabMinute, const VD& tabIntensity);

// ---------------------------------------------------------------- readers

/// @{
/// Every curve with at least one x value (points before the first "NEW" form a
/// curve of their own), and one width and colour per "NEW" record. A missing
/// file empties the outputs and gives true; false, with the outputs unchanged,
/// when the file cannot be opened or ends inside the five header lines of a
/// curve record.
/// @param fn file name
/// @param _tabx the x values of each curve, replaced
/// @param _taby the y values of each curve, replaced; past the shorter of the two lists the longer holds 0
/// @param _tabt the width of each "NEW" record, replaced
/// @param _tabR the red of each "NEW" record, replaced
/// @param _tabG the green of each "NEW" record, replaced
/// @param _tabB the blue of each "NEW" record, replaced
/// @param _tabA the alpha of each "NEW" record, replaced
/// @return true when read (or the file is missing); false as above
bool LectureCUR(const std::string& fn, V2D& _tabx, V2D& _taby, VI& _tabt, VUC& _tabR, VUC& _tabG, VUC& _tabB,
                VUC& _tabA);
/// The points alone.
/// @param fn file name
/// @param _tabx the x values of each curve, replaced
/// @param _taby the y values of each curve, replaced
/// @return true when read (or the file is missing); false as above
bool LectureCUR(const std::string& fn, V2D& _tabx, V2D& _taby);
/// @}
/// The first curve, cut to its shorter list; false when there is no curve.
/// @param fn file name
/// @param tabx receives the x values (unchanged when the curve has no y value)
/// @param taby receives the y values (unchanged when the curve has no y value)
/// @return true when the file holds a curve; false otherwise
bool LectureCUR(const std::string& fn, VD& tabx, VD& taby);

/// Text labels, appended to the outputs (an absent text for a label whose text
/// line is missing at the end of the file); returns the title.
/// @param fn file name
/// @param tabTTX the text of each label
/// @param tabTposX x of each label
/// @param tabTposY y of each label
/// @param tabTtype type of each label
/// @param tabTt text size of each label
/// @param tabTR red of each label
/// @param tabTG green of each label
/// @param tabTB blue of each label
/// @param tabTA alpha of each label
/// @return the line after the last "NEWTITRE"; "" when there is none or the file cannot be read
std::string LectureTEXTCUR(const std::string& fn, std::vector<std::optional<std::string>>& tabTTX, VD& tabTposX,
                           VD& tabTposY, VI& tabTtype, VD& tabTt, VUC& tabTR, VUC& tabTG, VUC& tabTB, VUC& tabTA);
/// The same with plain strings: a missing text line gives an empty string.
/// @param fn file name
/// @param tabTTX the text of each label
/// @param tabTposX x of each label
/// @param tabTposY y of each label
/// @param tabTtype type of each label
/// @param tabTt text size of each label
/// @param tabTR red of each label
/// @param tabTG green of each label
/// @param tabTB blue of each label
/// @param tabTA alpha of each label
/// @return the line after the last "NEWTITRE"; "" when there is none or the file cannot be read
std::string LectureTEXTCUR(const std::string& fn, std::vector<std::string>& tabTTX, VD& tabTposX, VD& tabTposY,
                           VI& tabTtype, VD& tabTt, VUC& tabTR, VUC& tabTG, VUC& tabTB, VUC& tabTA);
/// The same with C strings allocated with new[] that the caller owns (delete[]);
/// a missing text line gives a null pointer.
/// @param fn file name
/// @param tabTTX the text of each label, owned by the caller
/// @param tabTposX x of each label
/// @param tabTposY y of each label
/// @param tabTtype type of each label
/// @param tabTt text size of each label
/// @param tabTR red of each label
/// @param tabTG green of each label
/// @param tabTB blue of each label
/// @param tabTA alpha of each label
/// @return the line after the last "NEWTITRE"; "" when there is none or the file cannot be read
std::string LectureTEXTCUR(const std::string& fn, std::vector<char*>& tabTTX, VD& tabTposX, VD& tabTposY,
                           VI& tabTtype, VD& tabTt, VUC& tabTR, VUC& tabTG, VUC& tabTB, VUC& tabTA);
/// The line after the first "NEWTITRE"; "" when there is none or no readable file.
/// @param fn file name
/// @return the title; "" as above
std::string LectureTITRECUR(const std::string& fn);
/// The last title and legends of the file; outputs without a record keep their
/// values. Always true.
/// @param fn file name
/// @param Titre receives the last title
/// @param XLegend receives the last x-axis legend
/// @param YLegend receives the last y-axis legend
/// @param xcenter receives whether that x-axis legend is centred
/// @param ycenter receives whether that y-axis legend is centred
/// @return true
bool LectureXYLEGENDTITRECUR(const std::string& fn, std::string& Titre, std::string& XLegend, std::string& YLegend,
                             bool& xcenter, bool& ycenter);

} // namespace lumen
