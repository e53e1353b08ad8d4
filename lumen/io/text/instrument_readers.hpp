/// @file
/// @brief Readers of laboratory instrument exports and column text files, and the semicolon export writer.
///
/// Files are read as UTF-8 (a byte-order mark is dropped) with any line end.
/// Numbers are read by one of three rules:
///  A: the current locale's format, then a French and then an English format
///     (the last two in the lenient style: signs before or after, parentheses,
///     currency symbol); a field that fails all three gives no value;
///  B: the French, then the English attempt of rule A;
///  C: the current locale's format only; a failure gives 0.
/// A missing file is not an error for most readers (see each one). A file that
/// exists but cannot be opened or read gives the failure result of the reader
/// (false, or its error text), never success.
#pragma once

#include <string>

#include "lumen/arrays/nested_vectors.hpp"

namespace lumen {

/// Semicolon export, optionally headed by a "SampleName" block: times and
/// intensities (replaced). Returns the sample name, "NameError" when there is
/// none, or "SizeError" when fewer than half of the data lines gave a time.
std::string LectureARW(const std::string& fn, VD& _tabMinute, VD& _tabIntensity);
/// One "time;intensity" line per sample in the general number format with the
/// current decimal separator, CR LF line ends; an empty file when the lengths
/// differ. A file that cannot be created throws std::system_error.
void SauvegardeARW(const std::string& fn, const VD& tabMinute, const VD& tabIntensity);

/// Columns `colonneX` and `colonneY` (0-based) of the lines after the first line
/// containing `StartTag` (from line 1 when it is empty), split by `sep`, read with
/// rule A. X and Y are emptied first. false when the start tag is missing.
bool LectureColonneFromFile(const std::string& fn, int colonneX, VD& X, int colonneY, VD& Y,
                            const std::string& StartTag, char sep);
/// The last two columns from the first line with a digit before its last
/// character, kept from the first x not below `timestart` (rule B). Writes
/// `timestart` and every kept x to "taille.txt" in the current directory, one
/// "%f " line each with a decimal point.
bool LectureColonneFromFile_format2(const std::string& fn, VD& X, VD& Y, const std::string& StartTag, char sep,
                                    double timestart);

/// @{
/// Thermogravimetry exports: initial mass M0 and the x, mass and derivative
/// columns. X is emptied first; Y and DY are appended to. false when a keyword
/// is missing or the mass line has too few fields.
bool LectureThermoGravitometrieFORMAT1(const std::string& fn, double& M0, VD& X, VD& Y, VD& DY);
bool LectureThermoGravitometrieFORMAT2(const std::string& fn, double& M0, VD& X, VD& Y, VD& DY);
bool LectureThermoGravitometrieFORMAT3(const std::string& fn, double& M0, VD& X, VD& Y, VD& DY, int nbCol);
/// @}

/// Acquisition export with a tab-separated header (sampling rate, data point
/// count, axis multipliers). X is emptied first; Y is appended to.
bool LectureASC(const std::string& fn, VD& X, VD& Y);

/// Tab-separated chromatography export: first column time, third intensity.
bool LectureTXTCHROMELEONEXPORT(const std::string& fn, VD& _tabMinute, VD& _tabIntensity);

/// A matrix of numbers: one row per data line, appended to X. Prints the first
/// data line as "The string is: <line>" on standard output.
bool LectureMaskFromTXTFile(const std::string& fn, V2D& X, const std::string& StartTag, char sep);

/// Temperature-programmed desorption export: first and last column (emptied
/// first). Returns the temperature range text, "T Range not defined", or ""
/// when the file or its keyword is missing.
std::string LectureTXTTPDEXPORT(const std::string& fn, VD& X, VD& Y);

/// Two comma-separated channels after the line "CH1, CH2", with the sample index as x.
bool LecturePVA(const std::string& fn, VD& tabX, VD& tabY, VD& tabY2);

} // namespace lumen
